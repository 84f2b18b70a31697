// SPDX-License-Identifier: MIT
// The demo aircraft's flight: autopilot steering, speed, climb and descent, landing and roll-out.
#include "host/demo/flight_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace panel::demo {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kFeetPerMetre = 3.28083;
constexpr double kMetresPerSecondPerKnot = 0.514444;
constexpr double kFeetPerMinutePerMetrePerSecond = 60.0 * kFeetPerMetre;
constexpr double kGravity = 9.81;
constexpr double kGravityKnotsPerSecond = kGravity / kMetresPerSecondPerKnot;
constexpr double kGearHeightFeet = 6.0;  // the altimeter's reference above the wheels
constexpr double kFullThrottle = 16383.0;

constexpr double kMaxBank = 25.0;
constexpr double kRollRateLimit = 5.0;         // degrees per second
constexpr double kVerticalAcceleration = 1.2;  // metres per second squared
constexpr double kLeverRate = 0.12;            // fraction of full travel per second
constexpr double kCaptureWindow = 80.0;        // deviation at which a beam is captured
// The slowest the aircraft flies: with too little thrust it keeps this speed and gives up height
// instead, a glide (a stall is not modelled).
constexpr double kMinimumAirspeed = 110.0;

double WrapSigned(double degrees) {
  double d = std::fmod(degrees, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d < -180.0) d += 360.0;
  return d;
}

double WrapHeading(double degrees) {
  double d = std::fmod(degrees, 360.0);
  return d < 0.0 ? d + 360.0 : d;
}

double MoveToward(double value, double target, double maxStep) {
  return value + std::clamp(target - value, -maxStep, maxStep);
}

double TrueAirspeedKnots(double indicated, double heightMetres) {
  return indicated * (1.0 + 0.017 * heightMetres * kFeetPerMetre / 1000.0);
}

// Accelerations in knots per second: what the engines give at a lever fraction, what the airframe
// loses to drag (clean at speed, flaps and gear down as it slows), on the wheels braking as well.
double Thrust(double leverFraction, bool onGround) {
  if (leverFraction >= 0.0) return 4.0 * leverFraction;
  return onGround ? 8.0 * leverFraction : 0.0;
}

double AirborneDrag(double airspeed) {
  const double v = std::max(airspeed, 60.0);
  return 1.3 * (v / 250.0) * (v / 250.0) + 1.1 * (140.0 / v) * (140.0 / v);
}

// The speed brakes that the autothrottle's crew puts out when idle alone cannot slow down enough.
constexpr double kSpeedBrakeDrag = 1.5;
constexpr double kSpeedBrakeMargin = 10.0;  // knots above the selected airspeed

double GroundDrag(double airspeed) {
  return airspeed <= 0.0 ? 0.0 : 2.0 * (airspeed / 250.0) * (airspeed / 250.0) + 1.6;
}

// Angle of attack in level trim: small at cruise speed, about three degrees on the approach.
double AngleOfAttack(double airspeed) {
  const double v = std::max(airspeed, 80.0);
  return 0.5 + 2.5 * (140.0 / v) * (140.0 / v);
}

double LeverFraction(const std::array<double, 4>& levers) {
  double sum = 0.0;
  for (double lever : levers) sum += lever;
  return sum / (4.0 * kFullThrottle);
}

// A setting that is not a number counts as not set: the selection falls back to what the aircraft
// does now, so no NaN or infinity ever reaches the flight.
ModelInputs Sanitized(ModelInputs inputs, const AircraftState& state, double course) {
  auto orElse = [](double& value, double fallback) {
    if (!std::isfinite(value)) value = fallback;
  };
  orElse(inputs.selectedHeading, state.heading);
  orElse(inputs.selectedAltitude, state.height * kFeetPerMetre);
  orElse(inputs.selectedAirspeed, 0.0);
  orElse(inputs.selectedVerticalSpeed, 0.0);
  orElse(inputs.selectedCourse, course);
  for (double& lever : inputs.throttles) {
    orElse(lever, 0.0);
    lever = std::clamp(lever, -4096.0, kFullThrottle);
  }
  return inputs;
}

}  // namespace

AircraftState FlightModel::ApproachStart() {
  AircraftState start;
  start.position = {-45000.0, 24000.0};
  start.height = 7000.0 / kFeetPerMetre;
  start.heading = 120.0;
  start.airspeed = 250.3;  // reads 250 kt: the levers sit at the trim for it
  const double trim = AirborneDrag(start.airspeed) / Thrust(1.0, false) * kFullThrottle;
  start.throttles.fill(std::round(trim));
  start.noseUpPitch = AngleOfAttack(start.airspeed);
  return start;
}

FlightModel::FlightModel(const AircraftState& start) : state_(start) {
  radios_ = Receive(state_.position, state_.height, tuning_, 0.0);
}

double FlightModel::RadioAltitudeFeet() const {
  const double above = (state_.height - GroundElevation(state_.position)) * kFeetPerMetre;
  return std::max(0.0, above - kGearHeightFeet);
}

double FlightModel::LateralBankTarget(const ModelInputs& inputs) {
  const bool autopilot = inputs.autopilotMaster;
  const bool radioArmed = autopilot && (inputs.navHold || inputs.approachHold);
  if (!radioArmed || !radios_.lateralReceived) modes_.course = false;
  if (radioArmed && radios_.lateralReceived &&
      std::abs(radios_.lateralDeviation) < kCaptureWindow) {
    modes_.course = true;
  }
  if (!autopilot) return 0.0;  // the crew holds the wings level
  if (modes_.course) {
    // Intercept at up to 30 degrees, the angle shrinking as the course line comes near; the
    // heading follows twice as briskly as in heading hold, so the turn onto the course ends on it
    // instead of beyond it.
    const double intercept = std::clamp(radios_.crossTrackMetres * 0.025, -30.0, 30.0);
    const double error = WrapSigned(radios_.courseDegrees + intercept - state_.heading);
    return std::clamp(2.0 * error, -kMaxBank, kMaxBank);
  }
  if (inputs.headingHold) {
    // One degree of bank per degree of heading error: the command that centres the roll bar.
    return std::clamp(WrapSigned(inputs.selectedHeading - state_.heading), -kMaxBank, kMaxBank);
  }
  return 0.0;
}

double FlightModel::VerticalSpeedTarget(const ModelInputs& inputs) {
  const bool autopilot = inputs.autopilotMaster;
  const bool glideSlopeUsable = autopilot && inputs.approachHold && modes_.course &&
                                tuning_ == NavTuning::Localizer && radios_.glideSlopeReceived;
  if (!(autopilot && inputs.approachHold)) modes_.glideSlope = false;
  if (glideSlopeUsable && std::abs(radios_.glideSlopeDeviation) < kCaptureWindow) {
    modes_.glideSlope = true;
  }
  const double trueSpeed =
      TrueAirspeedKnots(state_.airspeed, state_.height) * kMetresPerSecondPerKnot;
  if (modes_.glideSlope) {
    const double radioAltitude = RadioAltitudeFeet();
    if (radioAltitude < 50.0) {
      // The flare: the sink rate shrinks with the height left.
      return -(100.0 + 10.0 * radioAltitude) / kFeetPerMinutePerMetrePerSecond;
    }
    const double pathSink = trueSpeed * std::tan(field::kGlideSlopeAngle * kDegree);
    // Below the path the aircraft waits level for the beam; it never climbs to meet it.
    return std::clamp(-pathSink - radios_.glidePathErrorMetres / 10.0, -2.0 * pathSink, 0.0);
  }
  if (!autopilot) return 0.0;
  if (!inputs.altitudeHold) {
    modes_.altitude = false;
    return 0.0;  // the autopilot holds the level it has
  }
  const double toGo = inputs.selectedAltitude - state_.height * kFeetPerMetre;
  if (modes_.altitude && modes_.capturedAltitude != inputs.selectedAltitude)
    modes_.altitude = false;
  if (std::abs(toGo) < 20.0) {
    modes_.altitude = true;
    modes_.capturedAltitude = inputs.selectedAltitude;
  }
  const double selected = modes_.altitude ? 0.0 : inputs.selectedVerticalSpeed;
  if (selected != 0.0 && toGo * selected < 0.0) {
    // A selected rate pointing away from the level is flown as set.
    return selected / kFeetPerMinutePerMetrePerSecond;
  }
  // The selected rate far from the level, shrinking in proportion to the height left inside
  // 1500 ft of it: the rate at which the pitch command bar stays centred. Without a selected
  // rate the bar stays centred anyway, and the autopilot holds its level briskly. The last few
  // feet are closed at a steady 100 ft/min, so a capture ends on the level instead of creeping
  // up to it.
  const double magnitude = selected == 0.0 ? 1000.0 : std::abs(selected);
  const double perMinute = selected == 0.0 ? 3.0 : magnitude / 1500.0;
  const double left = std::abs(toGo);
  const double feetPerMinute =
      std::copysign(std::min(magnitude, left * perMinute + std::min(100.0, 20.0 * left)), toGo);
  return feetPerMinute / kFeetPerMinutePerMetrePerSecond;
}

void FlightModel::FlyThrottles(const ModelInputs& inputs, double seconds) {
  modes_.autothrottle = inputs.autopilotMaster && inputs.airspeedHold &&
                        inputs.selectedAirspeed > 0.0 && !state_.onGround;
  if (!modes_.autothrottle) {
    state_.throttles = inputs.throttles;
    return;
  }
  const double trueSpeed =
      TrueAirspeedKnots(state_.airspeed, state_.height) * kMetresPerSecondPerKnot;
  const double climb =
      std::asin(std::clamp(state_.verticalSpeed / std::max(trueSpeed, 1.0), -1.0, 1.0));
  const double needed =
      AirborneDrag(inputs.selectedAirspeed) + kGravityKnotsPerSecond * std::sin(climb);
  double fraction =
      needed / Thrust(1.0, false) + 0.08 * (inputs.selectedAirspeed - state_.airspeed);
  if (modes_.glideSlope && RadioAltitudeFeet() < 30.0) fraction = 0.0;  // retard for touchdown
  fraction = std::clamp(fraction, 0.0, 1.0);
  // The levers start from where the crew left them and move at a lever's pace.
  for (size_t i = 0; i < state_.throttles.size(); ++i) {
    state_.throttles[i] = MoveToward(inputs.throttles[i], fraction * kFullThrottle,
                                     kLeverRate * kFullThrottle * seconds);
  }
}

void FlightModel::FlyAirborne(const ModelInputs& inputs, double seconds) {
  const double bankTarget = LateralBankTarget(inputs);
  const double previousBank = state_.rightBank;
  state_.rightBank =
      MoveToward(state_.rightBank, std::clamp(bankTarget, -kMaxBank, kMaxBank),
                 std::min(kRollRateLimit, std::abs(bankTarget - state_.rightBank) / 1.0) * seconds);
  state_.rollRate = (state_.rightBank - previousBank) / seconds;

  const double trueSpeed =
      TrueAirspeedKnots(state_.airspeed, state_.height) * kMetresPerSecondPerKnot;
  // A coordinated turn: the rate that bank gives at this speed.
  state_.turnRate = kGravity * std::tan(state_.rightBank * kDegree) / trueSpeed / kDegree;
  state_.heading = WrapHeading(state_.heading + state_.turnRate * seconds);

  double sinkTarget = VerticalSpeedTarget(inputs);
  if (state_.airspeed <= kMinimumAirspeed + 1.0) {
    const double excess =
        Thrust(LeverFraction(state_.throttles), false) - AirborneDrag(state_.airspeed);
    if (excess < 0.0)
      sinkTarget = std::min(sinkTarget, trueSpeed * excess / kGravityKnotsPerSecond);
  }
  const double verticalChange = std::clamp((sinkTarget - state_.verticalSpeed) / 1.5,
                                           -kVerticalAcceleration, kVerticalAcceleration);
  state_.verticalSpeed += verticalChange * seconds;

  FlyThrottles(inputs, seconds);
  const double climb = std::asin(std::clamp(state_.verticalSpeed / trueSpeed, -1.0, 1.0));
  const bool speedBrakes = modes_.autothrottle &&
                           state_.airspeed > inputs.selectedAirspeed + kSpeedBrakeMargin &&
                           LeverFraction(state_.throttles) <= 0.0;
  const double acceleration =
      Thrust(LeverFraction(state_.throttles), false) - AirborneDrag(state_.airspeed) -
      (speedBrakes ? kSpeedBrakeDrag : 0.0) - kGravityKnotsPerSecond * std::sin(climb);
  state_.airspeed = std::max(kMinimumAirspeed - 5.0, state_.airspeed + acceleration * seconds);

  const double pitchTarget = AngleOfAttack(state_.airspeed) + climb / kDegree;
  state_.noseUpPitch += (pitchTarget - state_.noseUpPitch) * std::min(1.0, seconds / 1.0);

  const double travelled = trueSpeed * std::cos(climb) * seconds;
  state_.position.x += travelled * std::sin(state_.heading * kDegree);
  state_.position.y += travelled * std::cos(state_.heading * kDegree);
  state_.height += state_.verticalSpeed * seconds;

  const double wheels = GroundElevation(state_.position) + kGearHeightFeet / kFeetPerMetre;
  if (state_.height <= wheels) {
    state_.height = wheels;
    state_.verticalSpeed = 0.0;
    state_.onGround = true;
  }
}

void FlightModel::RollOnGround(double seconds) {
  const double previousBank = state_.rightBank;
  state_.rightBank = MoveToward(state_.rightBank, 0.0, kRollRateLimit * seconds);
  state_.rollRate = (state_.rightBank - previousBank) / seconds;
  state_.turnRate = 0.0;
  state_.noseUpPitch = MoveToward(state_.noseUpPitch, 0.0, 1.5 * seconds);  // the nose comes down
  const double acceleration =
      Thrust(LeverFraction(state_.throttles), true) - GroundDrag(state_.airspeed);
  state_.airspeed = std::max(0.0, state_.airspeed + acceleration * seconds);
  const double travelled = state_.airspeed * kMetresPerSecondPerKnot * seconds;
  state_.position.x += travelled * std::sin(state_.heading * kDegree);
  state_.position.y += travelled * std::cos(state_.heading * kDegree);
  state_.height = GroundElevation(state_.position) + kGearHeightFeet / kFeetPerMetre;
}

void FlightModel::Step(const ModelInputs& crew, double seconds) {
  if (!(seconds > 0.0) || !std::isfinite(seconds)) return;
  const ModelInputs inputs = Sanitized(crew, state_, radios_.courseDegrees);
  const NavTuning tuning =
      inputs.approachHold || inputs.backCourseHold ? NavTuning::Localizer : NavTuning::Vor;
  if (tuning != tuning_) modes_ = {};
  tuning_ = tuning;
  radios_ = Receive(state_.position, state_.height, tuning_, inputs.selectedCourse);
  if (state_.onGround) {
    modes_ = {};
    state_.throttles = inputs.throttles;
    RollOnGround(seconds);
  } else {
    FlyAirborne(inputs, seconds);
  }
  radios_ = Receive(state_.position, state_.height, tuning_, inputs.selectedCourse);
}

std::vector<DrivenValue> FlightModel::Values() const {
  const double leftBank = -state_.rightBank;
  int32_t flags = 0;
  if (radios_.glideSlopeReceived) flags |= kGlideSlopeReceivedFlag;
  if (!radios_.lateralReceived) flags |= kNoCourseFlag;
  const double heightFeet = state_.height * kFeetPerMetre;
  std::vector<DrivenValue> values{
      {variable::kGroundElevation, GroundElevation(state_.position) * 256.0},
      {variable::kLateralDeviation, radios_.lateralDeviation},
      {variable::kGlideSlopeDeviation, radios_.glideSlopeDeviation},
      {variable::kNavFlags, static_cast<double>(flags)},
      {variable::kAirspeed, state_.airspeed},
      {variable::kVerticalSpeed, state_.verticalSpeed * 256.0},
      // Adverse yaw lags each roll, so the ball swings toward the wing going down.
      {variable::kSideslip, state_.rollRate * 6.0},
      {variable::kTurnRate, state_.turnRate * 40.0},
      {variable::kAltitudeMetres, state_.height},
      {variable::kAltitudeFeet, heightFeet},
      {variable::kPitchNoseDown, -state_.noseUpPitch},
      {variable::kPitchNoseUp, state_.noseUpPitch},
      {variable::kBankLeft360, leftBank < 0.0 ? leftBank + 360.0 : leftBank},
      {variable::kBankLeft, leftBank},
      {variable::kHeading, state_.heading},
      {variable::kMarker, static_cast<double>(radios_.marker)},
  };
  if (modes_.autothrottle) {
    for (size_t i = 0; i < variable::kThrottles.size(); ++i) {
      values.push_back({variable::kThrottles[i], std::round(state_.throttles[i])});
    }
  }
  return values;
}

}  // namespace panel::demo
