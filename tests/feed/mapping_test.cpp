// SPDX-License-Identifier: MIT
// FlightGear's properties into host variables: the signs and units that DESIGN fixes, the
// navigation flags and hold words derived from the receiver and the autopilot's locks, the
// marker latch, and records refused whole.
#include "host/feed/mapping.h"

#include <gtest/gtest.h>

#include <map>

#include "feed_support.h"
#include "host/feed/protocol.h"
#include "host/feed/record_parser.h"

namespace panel::feed {
namespace {

using enum Property;

// A record of our protocol with the given properties; every other number 0, every lock empty.
class OurRecord {
 public:
  OurRecord() : protocol_(LoadProtocol(test::kOurProtocol)), mapping_(protocol_.output) {}

  std::map<uint32_t, double> Convert(const std::map<Property, std::string>& values,
                                     double time = 0.0) {
    std::string line;
    for (const Chunk& chunk : protocol_.output.chunks) {
      if (!line.empty()) line += ",";
      const auto found = values.find(*PropertyOf(chunk.node));
      if (found != values.end())
        line += found->second;
      else if (chunk.type != ChunkType::String)
        line += "0";
    }
    const ParsedRecord parsed = ParseRecord(protocol_.output, line);
    EXPECT_TRUE(parsed.Ok()) << parsed.problem << " in " << line;
    std::map<uint32_t, double> host;
    for (const HostValue& value : mapping_.Convert(parsed, time)) host[value.id] = value.value;
    return host;
  }

 private:
  GenericProtocol protocol_;
  FeedMapping mapping_;
};

struct Conversion {
  Property property;
  const char* value;  // as FlightGear prints it
  uint32_t variable;
  double expected;
};

class SignsAndUnits : public testing::TestWithParam<Conversion> {};

TEST_P(SignsAndUnits, FollowTheGaugesFormulas) {
  const Conversion& row = GetParam();
  OurRecord record;
  const std::map<uint32_t, double> host = record.Convert({{row.property, row.value}});
  ASSERT_TRUE(host.contains(row.variable));
  EXPECT_NEAR(host.at(row.variable), row.expected, 1e-9)
      << NodeOf(row.property) << " = " << row.value << " into " << row.variable;
}

INSTANTIATE_TEST_SUITE_P(
    Mapping, SignsAndUnits,
    testing::Values(
        // FlightGear banks positive right; the sphere and pointer count left bank positive.
        Conversion{RollDeg, "10", 80, -10}, Conversion{RollDeg, "-10", 80, 10},
        // and the flight director takes the bank in the 0..360 form: 10° right is 350.
        Conversion{RollDeg, "10", 79, 350}, Conversion{RollDeg, "-10", 79, 10},
        Conversion{RollDeg, "0", 79, 0},
        // Pitch up is positive for the sphere and negative for the flight director.
        Conversion{PitchDeg, "5", 78, 5}, Conversion{PitchDeg, "5", 77, -5},
        Conversion{MagneticHeadingDeg, "-5", 81, 355},
        Conversion{MagneticHeadingDeg, "370", 81, 10}, Conversion{HeadingBugDeg, "360", 107, 0},
        Conversion{NavSelectedCourseDeg, "-90", 45, 270},
        // Needles: FlightGear's fly right is our course to the right; its fly up (the slope
        // above) is our negative; full scale ±10 and ±3.5 become ±127.
        Conversion{NavDeflection, "10", 40, 127}, Conversion{NavDeflection, "-5", 40, -63.5},
        Conversion{GlideSlopeDeflection, "3.5", 41, -127},
        Conversion{GlideSlopeDeflection, "-1.75", 41, 63.5},
        Conversion{VerticalSpeedFps, "10", 65, 10 * 0.3048 * 256},
        Conversion{VerticalSpeedFps, "-10", 65, -10 * 0.3048 * 256},
        Conversion{AltitudeFt, "1000", 74, 1000}, Conversion{AltitudeFt, "1000", 73, 304.8},
        Conversion{GroundElevationM, "100", 2, 25600},
        Conversion{IndicatedSpeedKt, "122.5", 61, 122.5},
        Conversion{TargetSpeedKt, "120", 116, 120}, Conversion{TargetAltitudeFt, "3000", 109, 3000},
        Conversion{Throttle1, "1", 128, 16383}, Conversion{Throttle3, "0.5", 198, 8191.5},
        // FlightGear's ball reads positive when the side force pushes right, so the ball lies
        // left; the ±1.62 of its c172p's tube are the ±127 of ours, and the unbounded values
        // of a stall stop there. Its turn rate counts standard-rate turns, right positive.
        Conversion{SlipSkidBall, "0.81", 69, -63.5}, Conversion{SlipSkidBall, "-1.62", 69, 127},
        Conversion{SlipSkidBall, "5", 69, -127}, Conversion{SlipSkidBall, "-21", 69, 127},
        Conversion{TurnRateStandard, "1", 70, 120}, Conversion{TurnRateStandard, "-0.5", 70, -60}));

TEST(Mapping, GroundElevationFromHeightAboveGroundGivesTheRadioAltitudeBack) {
  // The recordings carry the height above ground instead of the elevation.
  const GenericProtocol protocol = LoadProtocol(test::kFixtureProtocol);
  FeedMapping mapping(protocol.output);
  const ParsedRecord parsed = ParseRecord(
      protocol.output, "0.1,0.2,90.0,100.00,1600.00,1500.00,0.0,0.0,0.0,0,0,0,100.00,1600.0,0.000");
  ASSERT_TRUE(parsed.Ok()) << parsed.problem;
  std::map<uint32_t, double> host;
  for (const HostValue& value : mapping.Convert(parsed, 0)) host[value.id] = value.value;
  const double radioAltitude = (host[73] - host[2] / 256) * 3.28083 - 6;
  EXPECT_NEAR(radioAltitude, 1500 - 6, 0.01);
}

struct Receiver {
  const char* inRange;
  const char* hasGs;
  const char* localizer;
  double flags;
};

class NavigationFlags : public testing::TestWithParam<Receiver> {};

TEST_P(NavigationFlags, FollowTheReceiver) {
  const Receiver& row = GetParam();
  OurRecord record;
  const auto host = record.Convert(
      {{NavInRange, row.inRange}, {NavHasGlideSlope, row.hasGs}, {NavIsLocalizer, row.localizer}});
  EXPECT_EQ(host.at(46), row.flags);
}

INSTANTIATE_TEST_SUITE_P(Mapping, NavigationFlags,
                         testing::Values(Receiver{"1", "1", "1", 0x40},  // localizer, slope
                                         Receiver{"1", "0", "1", 0},     // localizer only
                                         Receiver{"1", "1", "0", 0},     // a VOR
                                         Receiver{"0", "1", "1", 0x08},  // nothing received
                                         Receiver{"0", "0", "0", 0x08}));

struct Autopilot {
  const char* heading;
  const char* altitude;
  const char* speed;
  const char* localizer;
  const char* backCourse;
  // 103 master, 105 NAV, 106 heading, 108 altitude, 112 approach, 113 back course, 115 airspeed
  std::array<double, 7> holds;
  double selectedVerticalSpeed;  // 120, with the setting at 500 ft/min
};

class HoldWords : public testing::TestWithParam<Autopilot> {};

TEST_P(HoldWords, FollowTheAutopilotsLocks) {
  const Autopilot& row = GetParam();
  OurRecord record;
  const auto host = record.Convert({{HeadingLock, row.heading},
                                    {AltitudeLock, row.altitude},
                                    {SpeedLock, row.speed},
                                    {NavIsLocalizer, row.localizer},
                                    {NavBackCourse, row.backCourse},
                                    {TargetVerticalSpeedFpm, "500"}});
  const uint32_t ids[7] = {103, 105, 106, 108, 112, 113, 115};
  for (size_t i = 0; i < 7; ++i)
    EXPECT_EQ(host.at(ids[i]), row.holds[i])
        << "host variable " << ids[i] << " for locks \"" << row.heading << "\" \"" << row.altitude
        << "\" \"" << row.speed << "\"";
  EXPECT_EQ(host.at(120), row.selectedVerticalSpeed);
}

INSTANTIATE_TEST_SUITE_P(
    Mapping, HoldWords,
    testing::Values(
        Autopilot{"", "", "", "0", "0", {0, 0, 0, 0, 0, 0, 0}, 0},
        Autopilot{"dg-heading-hold", "", "", "0", "0", {1, 0, 1, 0, 0, 0, 0}, 0},
        Autopilot{"true-heading-hold", "", "", "0", "0", {1, 0, 1, 0, 0, 0, 0}, 0},
        Autopilot{"nav1-hold", "", "", "0", "0", {1, 1, 0, 0, 0, 0, 0}, 0},
        Autopilot{"nav1-hold", "", "", "1", "0", {1, 0, 0, 0, 1, 0, 0}, 0},
        Autopilot{"nav1-hold", "", "", "1", "1", {1, 0, 0, 0, 0, 1, 0}, 0},
        Autopilot{"nav1-hold", "gs1-hold", "", "1", "0", {1, 0, 0, 0, 1, 0, 0}, 0},
        // The glide slope held while the heading lock steers the bug: no approach.
        Autopilot{"dg-heading-hold", "gs1-hold", "", "1", "0", {1, 0, 1, 0, 0, 0, 0}, 0},
        Autopilot{"", "gs1-hold", "", "1", "0", {1, 0, 0, 0, 0, 0, 0}, 0},
        Autopilot{"", "altitude-hold", "", "0", "0", {1, 0, 0, 1, 0, 0, 0}, 0},
        Autopilot{"", "vertical-speed-hold", "", "0", "0", {1, 0, 0, 1, 0, 0, 0}, 500},
        Autopilot{"", "", "speed-with-throttle", "0", "0", {1, 0, 0, 0, 0, 0, 1}, 0},
        Autopilot{"wing-leveler", "pitch-hold", "", "0", "0", {1, 0, 0, 0, 0, 0, 0}, 0}));

TEST(MarkerLatch, HoldsTheLetterThroughTheBlinkAndLetsGoAfterTheBeacon) {
  struct Step {
    double time;
    bool outer, middle, inner;
    int expected;
  };
  const Step steps[] = {
      {0.0, false, false, false, 0},  {1.0, true, false, false, 1}, {1.4, false, false, false, 1},
      {1.68, false, false, false, 1},  // a dark phase of 0.28 s, the longest measured
      {1.7, true, false, false, 1},   {2.1, true, false, false, 1}, {2.84, false, false, false, 1},
      {2.86, false, false, false, 0},                                // 0.76 s dark: past the beacon
      {5.0, false, true, false, 2},   {5.1, true, false, false, 1},  // a new light shows at once
      {6.0, true, false, true, 3},                                   // inner before outer
  };
  MarkerLatch latch;
  for (const Step& step : steps)
    EXPECT_EQ(latch.Update(step.outer, step.middle, step.inner, step.time), step.expected)
        << "at " << step.time;
}

struct BadRecord {
  const char* what;
  const char* line;
  const char* problem;
};

class RefusedRecord : public testing::TestWithParam<BadRecord> {};

TEST_P(RefusedRecord, IsRefusedWholeWithTheFieldNamed) {
  const GenericProtocol protocol = LoadProtocol(test::kFixtureProtocol);
  const ParsedRecord parsed = ParseRecord(protocol.output, GetParam().line);
  EXPECT_FALSE(parsed.Ok());
  EXPECT_TRUE(parsed.fields.empty());
  EXPECT_NE(parsed.problem.find(GetParam().problem), std::string::npos) << parsed.problem;
}

INSTANTIATE_TEST_SUITE_P(
    Mapping, RefusedRecord,
    testing::Values(
        BadRecord{"a field short", "0.4,0.0,89.9,0.00,1600.00,0.00,0.0,0.0,0.0,0,0,0,100.00,1600.0",
                  "14 fields where the protocol has 15 chunks"},
        BadRecord{"a field too many",
                  "0.4,0.0,89.9,0.00,1600.00,0.00,0.0,0.0,0.0,0,0,0,100.00,1600.0,0.0,1",
                  "16 fields"},
        BadRecord{"garbage in the middle",
                  "0.4,0.0,89.9,0.00,16x0.00,0.00,0.0,0.0,0.0,0,0,0,100.00,1600.0,0.000",
                  "field 5 (alt_ft) \"16x0.00\" is not a finite number"},
        BadRecord{"an empty field",
                  "0.4,,89.9,0.00,1600.00,0.00,0.0,0.0,0.0,0,0,0,100.00,1600.0,0.000",
                  "field 2 (roll_deg)"},
        BadRecord{"not a number",
                  "nan,0.0,89.9,0.00,1600.00,0.00,0.0,0.0,0.0,0,0,0,100.00,1600.0,0.000",
                  "field 1 (pitch_deg) \"nan\" is not a finite number"},
        BadRecord{"infinite", "0.4,0.0,89.9,inf,1600.00,0.00,0.0,0.0,0.0,0,0,0,100.00,1600.0,0.0",
                  "field 4 (ias_kt)"},
        BadRecord{"out of range",
                  "0.4,0.0,89.9,1e999,1600.00,0.00,0.0,0.0,0.0,0,0,0,100.00,1600.0,0.0",
                  "field 4 (ias_kt)"}));

TEST(Mapping, FactorAndOffsetOfAChunkAreUndoneAndStringsKeptAsSent) {
  const GenericProtocol protocol = ParseProtocol(R"(<PropertyList><generic><output>
  <var_separator>;</var_separator>
  <chunk><name>mach</name><type>float</type><format>M%.2f</format>
    <node>/orientation/pitch-deg</node><factor>10</factor><offset>5</offset></chunk>
  <chunk><name>lock</name><type>string</type><format>%s</format>
    <node>/autopilot/locks/heading</node></chunk>
  <chunk><name>loc</name><type>bool</type><format>%d</format>
    <node>/instrumentation/nav/nav-loc</node></chunk>
</output></generic></PropertyList>)",
                                                 "inline.xml");
  const ParsedRecord parsed = ParseRecord(protocol.output, "M25.00; nav1-hold;true");
  ASSERT_TRUE(parsed.Ok()) << parsed.problem;
  EXPECT_DOUBLE_EQ(parsed.fields[0].number, 2.0);
  EXPECT_EQ(parsed.fields[1].text, " nav1-hold");
  EXPECT_EQ(parsed.fields[2].number, 1.0);
  EXPECT_FALSE(ParseRecord(protocol.output, "25.00;x;1").Ok());  // the literal M is missing
}

}  // namespace
}  // namespace panel::feed
