// SPDX-License-Identifier: MIT
// A small airliner flying the demo approach: autopilot laws, point-mass flight, gauge variables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/demo/approach_field.h"

namespace panel::demo {

// What the crew has set, read from the host variables at each pass (ids in the comments).
struct ModelInputs {
  bool autopilotMaster = false;        // 103, exactly 1.0 is on
  bool headingHold = false;            // 106
  bool navHold = false;                // 105
  bool approachHold = false;           // 112
  bool backCourseHold = false;         // 113
  bool altitudeHold = false;           // 108
  bool airspeedHold = false;           // 115
  double selectedHeading = 0.0;        // 107, degrees
  double selectedAltitude = 0.0;       // 109, feet
  double selectedAirspeed = 0.0;       // 116, knots; 0 is none
  double selectedVerticalSpeed = 0.0;  // 120, feet per minute; 0 is none
  double selectedCourse = 0.0;         // 45, degrees
  std::array<double, 4> throttles{};   // 128, 163, 198, 233: -4096 full reverse .. 16383 full
};

struct AircraftState {
  GroundPoint position;        // metres from the runway threshold, x east, y north
  double height = 0.0;         // metres above sea level of the altimeter's reference
  double heading = 0.0;        // degrees true, 0..360; the track, since there is no wind
  double rightBank = 0.0;      // degrees, right wing down positive
  double rollRate = 0.0;       // degrees per second, rolling right positive
  double turnRate = 0.0;       // degrees per second, turning right positive
  double noseUpPitch = 0.0;    // degrees
  double verticalSpeed = 0.0;  // metres per second, climbing positive
  double airspeed = 0.0;       // knots indicated
  bool onGround = false;
  std::array<double, 4> throttles{};  // lever positions in the throttle variables' units
};

// The modes the model's autopilot has latched; what the annunciator calls captured.
struct CapturedModes {
  bool course = false;  // VOR radial or localizer
  bool glideSlope = false;
  bool autothrottle = false;      // the autothrottle moves the levers this pass
  bool altitude = false;          // level at the selected altitude, whatever rate is selected
  double capturedAltitude = 0.0;  // feet, the selection it levelled at
};

// One host variable as the model drives it; flag words carry an integer value.
struct DrivenValue {
  uint32_t id;
  double value;
};

class FlightModel {
 public:
  // The start of the demo flight: cruising at 7000 ft and 250 kt, well north-west of the field.
  static AircraftState ApproachStart();

  explicit FlightModel(const AircraftState& start = ApproachStart());

  // Advances the flight by `seconds` under the crew's settings.
  void Step(const ModelInputs& inputs, double seconds);

  const AircraftState& State() const { return state_; }
  const CapturedModes& Modes() const { return modes_; }
  const RadioReception& Radios() const { return radios_; }
  NavTuning Tuning() const { return tuning_; }
  double RadioAltitudeFeet() const;  // what the radio altimeter reads, gear on ground is 0

  // Every variable the model drives, from the current state. The throttle variables are among
  // them only while the autothrottle flies the levers.
  std::vector<DrivenValue> Values() const;

 private:
  double LateralBankTarget(const ModelInputs& inputs);
  double VerticalSpeedTarget(const ModelInputs& inputs);  // metres per second
  void FlyThrottles(const ModelInputs& inputs, double seconds);
  void FlyAirborne(const ModelInputs& inputs, double seconds);
  void RollOnGround(double seconds);

  AircraftState state_;
  CapturedModes modes_;
  NavTuning tuning_ = NavTuning::Vor;
  RadioReception radios_;
};

// Host variable ids the model reads and drives, one table for the script and the tests.
namespace variable {
constexpr uint32_t kGroundElevation = 2, kLateralDeviation = 40, kGlideSlopeDeviation = 41,
                   kSelectedCourse = 45, kNavFlags = 46, kAirspeed = 61, kVerticalSpeed = 65,
                   kSideslip = 69, kTurnRate = 70, kAltitudeMetres = 73, kAltitudeFeet = 74,
                   kPitchNoseDown = 77, kPitchNoseUp = 78, kBankLeft360 = 79, kBankLeft = 80,
                   kHeading = 81, kAutopilotMaster = 103, kNavHold = 105, kHeadingHold = 106,
                   kSelectedHeading = 107, kAltitudeHold = 108, kSelectedAltitude = 109,
                   kApproachHold = 112, kBackCourseHold = 113, kAirspeedHold = 115,
                   kSelectedAirspeed = 116, kSelectedVerticalSpeed = 120, kMarker = 354;
constexpr std::array<uint32_t, 4> kThrottles{128, 163, 198, 233};
}  // namespace variable

// Flag bits of variable 46 that the model sets.
constexpr int32_t kGlideSlopeReceivedFlag = 0x40;
constexpr int32_t kNoCourseFlag = 0x08;

// The variables that follow the flight alone: a script may not set them while the model flies.
constexpr std::array<uint32_t, 16> kFlownVariables{
    variable::kGroundElevation, variable::kLateralDeviation, variable::kGlideSlopeDeviation,
    variable::kNavFlags,        variable::kAirspeed,         variable::kVerticalSpeed,
    variable::kSideslip,        variable::kTurnRate,         variable::kAltitudeMetres,
    variable::kAltitudeFeet,    variable::kPitchNoseDown,    variable::kPitchNoseUp,
    variable::kBankLeft360,     variable::kBankLeft,         variable::kHeading,
    variable::kMarker};

// The crew's settings from the host variables, `read` giving the value of one id.
template <typename Read>
ModelInputs ReadModelInputs(Read&& read) {
  ModelInputs inputs;
  inputs.autopilotMaster = read(variable::kAutopilotMaster) == 1.0;
  inputs.headingHold = read(variable::kHeadingHold) != 0.0;
  inputs.navHold = read(variable::kNavHold) != 0.0;
  inputs.approachHold = read(variable::kApproachHold) != 0.0;
  inputs.backCourseHold = read(variable::kBackCourseHold) != 0.0;
  inputs.altitudeHold = read(variable::kAltitudeHold) != 0.0;
  inputs.airspeedHold = read(variable::kAirspeedHold) != 0.0;
  inputs.selectedHeading = read(variable::kSelectedHeading);
  inputs.selectedAltitude = read(variable::kSelectedAltitude);
  inputs.selectedAirspeed = read(variable::kSelectedAirspeed);
  inputs.selectedVerticalSpeed = read(variable::kSelectedVerticalSpeed);
  inputs.selectedCourse = read(variable::kSelectedCourse);
  for (std::size_t i = 0; i < variable::kThrottles.size(); ++i) {
    inputs.throttles[i] = read(variable::kThrottles[i]);
  }
  return inputs;
}

}  // namespace panel::demo
