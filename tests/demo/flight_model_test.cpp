// SPDX-License-Identifier: MIT
// The approach flight model on its own: signs of every variable the gauges read, the radio aids'
// geometry, the autopilot's captures and the landing.
#include "host/demo/flight_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "host/demo/approach_field.h"

namespace panel::demo {
namespace {

// Eighteen passes make one second, so a loop of 18 * 90 passes flies ninety seconds.
constexpr double kPass = 1.0 / 18.0;
// Has to be the model's own factor: the check of metres against feet allows 1e-6 ft, and at 7000
// ft a change in the fifth decimal already shifts the result by about 0.02 ft.
constexpr double kFeetPerMetre = 3.28083;

// A snapshot keyed by variable id. A variable the model does not drive is missing from the map, so
// at() throws and fails the test, while count() can check that it is absent. The map does not
// follow later steps; take a new one after each flight.
std::map<uint32_t, double> ValuesOf(const FlightModel& model) {
  std::map<uint32_t, double> values;
  for (const DrivenValue& value : model.Values()) values[value.id] = value.value;
  return values;
}

// The inputs stay fixed for the whole flight, levers included, so a test that must carry the
// model's own levers forward runs its own loop. Rounding in the summed time can add one pass; the
// checks after it leave room for that.
void Fly(FlightModel& model, const ModelInputs& inputs, double seconds) {
  for (double t = 0; t < seconds; t += kPass) model.Step(inputs, kPass);
}

// Takes the levers from the model's present state, so the first pass starts from matching
// positions. The tests then switch on the holds they need.
ModelInputs AutopilotOn(const FlightModel& model) {
  ModelInputs inputs;
  inputs.autopilotMaster = true;
  inputs.throttles = model.State().throttles;
  return inputs;
}

// Only these four fields are replaced; the rest of the state stays as ApproachStart gives it.
// Height is kept in metres, so 7000 ft goes in as about 2133.6.
AircraftState Level(GroundPoint where, double heading, double feet, double knots) {
  AircraftState state = FlightModel::ApproachStart();
  state.position = where;
  state.heading = heading;
  state.height = feet / kFeetPerMetre;
  state.airspeed = knots;
  return state;
}

// Starting at 180 with a change of 40 degrees keeps the heading far from north, so a plain
// subtraction gives the turn without any wrap.
TEST(FlightModelSigns, TurnsShowOnBankHeadingAndTurnRateWithTheGaugesSigns) {
  struct Case {
    const char* name;
    double headingChange;
    double bankSign;  // of 80, left bank positive
    double turnSign;  // of 70 and of the heading's change
  };
  const Case cases[] = {{"right turn", +40.0, -1.0, +1.0}, {"left turn", -40.0, +1.0, -1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlightModel model(Level({-60000, 30000}, 180.0, 7000, 250));
    // Eight seconds into a 40-degree change the aircraft should still be banked; a longer flight
    // would roll level and leave no signs to check.
    ModelInputs inputs = AutopilotOn(model);
    inputs.headingHold = true;
    inputs.selectedHeading = 180.0 + c.headingChange;
    Fly(model, inputs, 8.0);
    const auto values = ValuesOf(model);
    // Multiplying by the expected sign lets one comparison serve both turns: a right bank of 20
    // reads -20, and -20 * -1 is 20.
    EXPECT_GT(values.at(variable::kBankLeft) * c.bankSign, 10.0);
    // The 0..360 form of the same bank: a right bank of b reads 360 - b.
    const double bank360 = values.at(variable::kBankLeft360);
    EXPECT_NEAR(bank360,
                values.at(variable::kBankLeft) < 0 ? values.at(variable::kBankLeft) + 360
                                                   : values.at(variable::kBankLeft),
                1e-9);
    // Only a right bank lands in the upper half, for example -20 as 340; a left bank reads the
    // same in both forms.
    if (c.bankSign < 0) {
      EXPECT_GT(bank360, 180.0);
    }
    EXPECT_GT(values.at(variable::kTurnRate) * c.turnSign, 0.0);
    EXPECT_GT((values.at(variable::kHeading) - 180.0) * c.turnSign, 3.0);
  }
}

// The short way from 350 to 20 is 30 degrees right; a difference taken without wrapping would be
// -330 and turn the aircraft left. Ninety seconds leave time to roll out, so bank and turn rate
// must be back at zero as well.
TEST(FlightModelSigns, HeadingHoldEndsWingsLevelOnTheSelectedHeadingAcrossNorth) {
  FlightModel model(Level({-60000, 30000}, 350.0, 7000, 250));
  ModelInputs inputs = AutopilotOn(model);
  inputs.headingHold = true;
  inputs.selectedHeading = 20.0;  // 30 degrees to the right, through north
  Fly(model, inputs, 90.0);
  const auto values = ValuesOf(model);
  EXPECT_NEAR(values.at(variable::kHeading), 20.0, 0.5);
  EXPECT_NEAR(values.at(variable::kBankLeft), 0.0, 0.5);
  EXPECT_NEAR(values.at(variable::kTurnRate), 0.0, 1.0);
}

// At 2000 ft per minute, 20 seconds cover at most about 670 of the 2000 ft to the selected
// altitude, so the aircraft is still at its rate and not yet levelling off when the values are
// read.
TEST(FlightModelSigns, ClimbAndDescentShowOnPitchAndVerticalSpeed) {
  struct Case {
    const char* name;
    double selectedAltitude;
    double selectedRate;
    double sign;  // of 65 and 78
  };
  const Case cases[] = {{"descent", 5000, -2000, -1.0}, {"climb", 9000, 2000, +1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlightModel model(Level({-60000, 30000}, 90.0, 7000, 250));
    ModelInputs inputs = AutopilotOn(model);
    inputs.altitudeHold = true;
    inputs.selectedAltitude = c.selectedAltitude;
    inputs.selectedVerticalSpeed = c.selectedRate;
    Fly(model, inputs, 20.0);
    const auto values = ValuesOf(model);
    // 65 in 1/256 metre per second, climbing positive; near the selected rate.
    const double feetPerMinute = values.at(variable::kVerticalSpeed) / 256.0 * 60.0 * 3.2808;
    // A climb of 2000 ft per minute is 10.16 m/s, which the variable carries as about 2601.
    EXPECT_NEAR(feetPerMinute, c.selectedRate, 60.0);
    EXPECT_GT(values.at(variable::kPitchNoseUp) * c.sign, 0.5);
    EXPECT_DOUBLE_EQ(values.at(variable::kPitchNoseDown), -values.at(variable::kPitchNoseUp));
    EXPECT_NEAR(values.at(variable::kAltitudeMetres) * kFeetPerMetre,
                values.at(variable::kAltitudeFeet), 1e-6);
  }
}

// Two thousand feet at the selected rate take about a minute; the 240 seconds also give the case
// with a rate of zero time to get down, where the autopilot has to descend without a selected
// rate.
TEST(FlightModelAutopilot, AltitudeHoldLevelsOffAtTheSelectedAltitudeAndStaysThere) {
  struct Case {
    const char* name;
    double selectedRate;
  };
  // Once level, the selected rate (still set, now pointing away) must not take it off again.
  const Case cases[] = {{"descending", -2000}, {"without a rate", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlightModel model(Level({-60000, 30000}, 90.0, 7000, 250));
    ModelInputs inputs = AutopilotOn(model);
    inputs.altitudeHold = true;
    inputs.selectedAltitude = 5000;
    inputs.selectedVerticalSpeed = c.selectedRate;
    Fly(model, inputs, 240.0);
    // Six looks 30 seconds apart cover three more minutes, so a slow drift or a second departure
    // shows up and not just the first arrival. The rate limit is 0.05 m/s, about 10 ft per minute.
    for (int check = 0; check < 6; ++check) {
      Fly(model, inputs, 30.0);
      const auto values = ValuesOf(model);
      EXPECT_NEAR(values.at(variable::kAltitudeFeet), 5000.0, 2.0);
      EXPECT_NEAR(values.at(variable::kVerticalSpeed), 0.0, 0.05 * 256.0);
    }
  }
}

TEST(FlightModelAutopilot, AirspeedHoldMovesTheLeversAndHoldsTheSpeed) {
  FlightModel model(Level({-60000, 30000}, 90.0, 5000, 250));
  ModelInputs inputs = AutopilotOn(model);
  inputs.airspeedHold = true;
  inputs.selectedAirspeed = 210;
  // One pass is enough to see who drives the levers and which way they first move.
  model.Step(inputs, kPass);
  auto values = ValuesOf(model);
  // Stops the test here if the levers are missing, because the at() below would throw.
  ASSERT_TRUE(values.count(variable::kThrottles[0])) << "the autothrottle drives the levers";
  // The levers start from where the crew left them and come back towards idle.
  EXPECT_LT(values.at(variable::kThrottles[0]), inputs.throttles[0]);
  // Ninety seconds flown by hand instead of with Fly, since the levers change in each pass and
  // have to be fed back.
  for (int i = 0; i < 18 * 90; ++i) {
    inputs.throttles = model.State().throttles;  // as the host's variables carry them
    model.Step(inputs, kPass);
  }
  values = ValuesOf(model);
  EXPECT_NEAR(values.at(variable::kAirspeed), 210.0, 1.0);
  // Looks at the last lever, where the checks above looked at the first, and expects it off idle
  // once the lower speed is held.
  EXPECT_GT(values.at(variable::kThrottles[3]), 0.0);

  // Only airspeed hold changes; the autopilot master stays on, so the missing lever variable
  // depends on the hold alone.
  inputs.airspeedHold = false;
  model.Step(inputs, kPass);
  EXPECT_EQ(ValuesOf(model).count(variable::kThrottles[0]), 0u)
      << "without airspeed hold the levers are the crew's";
}

TEST(FlightModelRadios, LocalizerDeviationPointsToTheCourseAndFullScaleIsTwoAndAHalfDegrees) {
  // x east, y north of the threshold; the runway runs east, so north of it the course lies right.
  const double toAntenna = field::kLocalizerAntennaAlong + 10000.0;
  // The sideways distance in metres at which the needle reaches full scale, measured at the
  // antenna beyond the threshold and not at the threshold itself.
  const double halfWidth = std::tan(field::kLocalizerHalfWidth * M_PI / 180.0) * toAntenna;
  struct Case {
    double north;
    double deviation;
  };
  const Case cases[] = {{0.0, 0.0},
                        {halfWidth / 2, 63.5},
                        {-halfWidth / 2, -63.5},
                        {halfWidth * 3, 127.0},
                        {-halfWidth * 3, -127.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.north);
    // The selected course is 0 although the runway runs 090, and the expected values are still
    // those about the runway: on a localizer the course setting plays no part.
    const RadioReception r = Receive({-10000.0, c.north}, 600.0, NavTuning::Localizer, 0.0);
    EXPECT_TRUE(r.lateralReceived);
    // Half the sideways distance is not quite half the angle, but at 2.5 degrees that is only
    // about 0.03 units. The rows at three times the half width expect the needle to stop at 127
    // while reception goes on.
    EXPECT_NEAR(r.lateralDeviation, c.deviation, 0.6);
  }
  EXPECT_FALSE(Receive({-10000.0, 12000.0}, 600.0, NavTuning::Localizer, 0.0).lateralReceived)
      << "outside the localizer's sector";
  // On the centre line the angle is zero, so only the distance can end reception here.
  EXPECT_FALSE(Receive({-40000.0, 0.0}, 600.0, NavTuning::Localizer, 0.0).lateralReceived)
      << "beyond its range";
}

TEST(FlightModelRadios, GlideSlopeDeviationAndReceptionAlongTheApproach) {
  struct Case {
    double before;  // metres before the threshold
    double aboveGlidePath;
    bool received;
    double sign;  // of 41: above the path the slope lies below, positive
  };
  const Case cases[] = {{8000, 0, true, 0},   {8000, 60, true, +1}, {8000, -60, true, -1},
                        {2000, 15, true, +1}, {20000, 0, false, 0}, {-600, 10, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    const GroundPoint where{-c.before, 0.0};
    // The height is set relative to the path at the same point, so each row's offset is exactly
    // how far the aircraft is off the slope.
    const double height = GlidePathHeight(where) + c.aboveGlidePath;
    const RadioReception r = Receive(where, height, NavTuning::Localizer, 0.0);
    EXPECT_EQ(r.glideSlopeReceived, c.received);
    // Without reception nothing is expected of the deviation: 20 km out and 600 m past the
    // threshold only the flag counts.
    if (!c.received) continue;
    if (c.sign == 0) {
      EXPECT_NEAR(r.glideSlopeDeviation, 0.0, 1.0);
    } else {
      EXPECT_GT(r.glideSlopeDeviation * c.sign, 20.0);
    }
  }
  // The path itself: three degrees from the antenna abeam the touchdown zone.
  EXPECT_NEAR(
      GlidePathHeight({-(10000.0 - field::kGlideSlopeAntennaAlong), 0.0}) - field::kElevation,
      10000.0 * std::tan(3.0 * M_PI / 180.0), 0.01);
  EXPECT_FALSE(Receive({-8000.0, 0.0}, 600.0, NavTuning::Vor, 90.0).glideSlopeReceived)
      << "no glide slope on a VOR";
}

// The rows at 7400 and 7100 m show that a beacon lights over a stretch and not at one point; the
// rows at 4000, 700 and 0 m check the dark gaps between and after the beacons.
TEST(FlightModelRadios, MarkerBeaconsLightOverTheirPlacesOnTheCentreLine) {
  struct Case {
    double before;
    int32_t marker;
  };
  const Case cases[] = {{12000, 0}, {7400, 1}, {7100, 1}, {4000, 0},
                        {1050, 2},  {700, 0},  {300, 3},  {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    const GroundPoint where{-c.before, 0.0};
    EXPECT_EQ(Receive(where, GlidePathHeight(where) + 5.0, NavTuning::Localizer, 0.0).marker,
              c.marker);
  }
  // The same distance before the threshold as a row that lights marker 1, but 5 km to the side.
  EXPECT_EQ(Receive({-7400.0, 5000.0}, 700.0, NavTuning::Localizer, 0.0).marker, 0)
      << "far abeam the beacon";
}

// The sign depends on the side of the course line and not on the side of the station, so passing
// it changes nothing. Turning the course to 270 keeps the same line but swaps left and right, so
// north of it now reads negative.
TEST(FlightModelRadios, VorDeviationFollowsTheSelectedCourseOnBothSidesOfTheStation) {
  const GroundPoint vor = field::kVor;
  struct Case {
    const char* name;
    GroundPoint where;
    double course;
    double sign;
  };
  // Course 090 through the station: north of the line the course lies right, before and after it.
  const Case cases[] = {{"before, north", {vor.x - 20000, vor.y + 2000}, 90, +1},
                        {"before, south", {vor.x - 20000, vor.y - 2000}, 90, -1},
                        {"after, north", {vor.x + 20000, vor.y + 2000}, 90, +1},
                        {"course 270, north", {vor.x - 20000, vor.y + 2000}, 270, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RadioReception r = Receive(c.where, 1500.0, NavTuning::Vor, c.course);
    EXPECT_TRUE(r.lateralReceived);
    // 2 km aside at 20 km along is about 5.7 degrees off the course.
    EXPECT_GT(r.lateralDeviation * c.sign, 50.0);
  }
}

TEST(FlightModelRadios, RadioAltitudeFollowsTheTerrainUnderTheAircraft) {
  struct Case {
    GroundPoint where;
  };
  // Open country as the reference, the ridge, the hill and the ground just before the threshold.
  // The checks below address the rows by index, so their order matters.
  const Case cases[] = {{{-60000, 0}}, {{-32000, 9000}}, {{-9000, 600}}, {{-1000, 0}}};
  double radioAltitudes[4];
  for (int i = 0; i < 4; ++i) {
    // No pass is flown: the model must give terrain and radio altitude from its starting state.
    FlightModel model(Level(cases[i].where, 90.0, 2000, 200));
    const auto values = ValuesOf(model);
    const double expected =
        (values.at(variable::kAltitudeMetres) - values.at(variable::kGroundElevation) / 256.0) *
            3.28083 -
        6.0;
    EXPECT_NEAR(model.RadioAltitudeFeet(), expected, 1e-6);
    radioAltitudes[i] = model.RadioAltitudeFeet();
  }
  EXPECT_LT(radioAltitudes[1], radioAltitudes[0] - 500.0) << "over the ridge";
  EXPECT_LT(radioAltitudes[2], radioAltitudes[0] - 100.0) << "over the hill";
  EXPECT_NEAR(radioAltitudes[3], 2000.0 - field::kElevation * 3.28083 - 6.0, 1.0);
}

// A whole approach from the localizer intercept: the deviations centre, the glide slope brings the
// aircraft down, the markers pass in order and the wheels touch the runway.
TEST(FlightModelAutopilot, ApproachHoldFollowsLocalizerAndGlideSlopeToTouchdown) {
  // From 2.5 km north of the centre line, heading 110 closes on the 090 course at 20 degrees and
  // would cross it about 15 km before the threshold.
  FlightModel model(Level({-22000, 2500}, 110.0, 2500, 160));
  ModelInputs inputs = AutopilotOn(model);
  // Heading hold flies the intercept until approach hold captures the course, and altitude hold
  // keeps 2500 ft until the glide slope takes over.
  inputs.headingHold = true;
  inputs.selectedHeading = 110;
  inputs.approachHold = true;
  inputs.altitudeHold = true;
  inputs.selectedAltitude = 2500;
  inputs.airspeedHold = true;
  inputs.selectedAirspeed = 140;
  std::vector<int32_t> markers;
  std::vector<std::pair<double, double>> deviations;  // time, 40
  double capturedAt = -1;
  double t = 0;
  // The 600-second limit ends the loop if the aircraft never lands; the assertion after it then
  // reports that.
  for (; t < 600 && !model.State().onGround; t += kPass) {
    inputs.throttles = model.State().throttles;
    model.Step(inputs, kPass);
    const auto values = ValuesOf(model);
    const int32_t marker = static_cast<int32_t>(values.at(variable::kMarker));
    // Many passes fall over one beacon, so only a change to another marker is kept. The dark
    // passes between are skipped, and 1, 1, 0, 2, 2, 0, 3 becomes 1, 2, 3.
    if (marker != 0 && (markers.empty() || markers.back() != marker)) markers.push_back(marker);
    // Keeps the time of the first capture only; -1 means there was none.
    if (model.Modes().course && capturedAt < 0) capturedAt = t;
    deviations.emplace_back(t, values.at(variable::kLateralDeviation));
    EXPECT_EQ(static_cast<int32_t>(values.at(variable::kNavFlags)) & kNoCourseFlag, 0);
  }
  ASSERT_TRUE(model.State().onGround);
  EXPECT_GE(capturedAt, 0);
  double worstLate = 0;  // over the last two minutes before touchdown
  for (const auto& [when, deviation] : deviations)
    if (when > t - 120) worstLate = std::max(worstLate, std::abs(deviation));
  EXPECT_LT(worstLate, 3.0) << "the localizer deviation goes to 0 (3 units: 3 m at the threshold)";
  EXPECT_NEAR(model.State().heading, 90.0, 0.5);
  EXPECT_EQ(markers, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_GT(model.State().position.x, 0.0) << "past the threshold";
  EXPECT_LT(model.State().position.x, 1200.0) << "in the touchdown zone";
  EXPECT_NEAR(model.State().position.y, 0.0, 5.0);
  EXPECT_NEAR(model.RadioAltitudeFeet(), 0.0, 1e-9);

  // On the wheels the crew's reverse slows it down.
  inputs.autopilotMaster = false;
  // Negative lever positions are reverse. Airspeed hold is still set in the inputs, so it is the
  // master switched off above that gives the levers back.
  inputs.throttles.fill(-2800);
  const double touchdownSpeed = model.State().airspeed;
  Fly(model, inputs, 10.0);
  EXPECT_LT(model.State().airspeed, touchdownSpeed - 30.0);
}

// Idle levers cannot keep both 7000 ft and the speed. Airspeed hold is off, so nothing moves the
// levers, and the model must give up height, at least 500 ft in four minutes, and not speed.
TEST(FlightModelAutopilot, WithTheLeversAtIdleItGlidesAtItsSlowestSpeedInsteadOfStopping) {
  FlightModel model(Level({-60000, 30000}, 90.0, 7000, 250));
  ModelInputs inputs = AutopilotOn(model);
  inputs.altitudeHold = true;
  inputs.selectedAltitude = 7000;
  inputs.throttles.fill(0.0);
  Fly(model, inputs, 240.0);
  const auto values = ValuesOf(model);
  EXPECT_GT(values.at(variable::kAirspeed), 100.0);
  EXPECT_LT(values.at(variable::kVerticalSpeed), 0.0) << "height traded for speed";
  EXPECT_LT(values.at(variable::kAltitudeFeet), 6500.0);
  for (const DrivenValue& value : model.Values())
    EXPECT_TRUE(std::isfinite(value.value)) << "variable " << value.id;
}

// A single NaN in the state would spread to the values computed from it, so the check runs over
// the whole list of driven values.
TEST(FlightModelAutopilot, AnyPassLengthAndOddSettingsKeepTheStateFinite) {
  FlightModel model;
  ModelInputs inputs = AutopilotOn(model);
  inputs.headingHold = true;
  inputs.selectedHeading = std::nan("");
  inputs.altitudeHold = true;
  // The altitude lies far above and the rate points down, so the two settings contradict each
  // other as well as being absurdly large.
  inputs.selectedAltitude = 1e300;
  inputs.selectedVerticalSpeed = -1e9;
  // Pass lengths of zero, below zero and NaN come first; the fifty normal passes after them would
  // carry any damage on into the values.
  model.Step(inputs, 0.0);
  model.Step(inputs, -1.0);
  model.Step(inputs, std::nan(""));
  for (int i = 0; i < 50; ++i) model.Step(inputs, kPass);
  for (const DrivenValue& value : model.Values()) {
    EXPECT_TRUE(std::isfinite(value.value)) << "variable " << value.id;
  }
}

}  // namespace
}  // namespace panel::demo
