// SPDX-License-Identifier: MIT
// Radio altitude with its label, decision height and alert, marker letter, top readout and the
// rising runway.
#include <cmath>
#include <limits>
#include <string>

#include "tests/eadi/hosted_fixture.h"

namespace eadi_test {
namespace {

// Aircraft altitudes in metres (host variable 73, ground elevation 0) that give these radio
// altitudes exactly: (metres × 3.28083) − 6 ft.
constexpr double Just250Above = 78.02903533557058;  // 250.00000000000006 ft
// The two values lie on either side of 250 by about the last bit of a double. Reordering the
// altitude arithmetic in the instrument can therefore flip the alert rows that use them.
constexpr double Just250Below = 78.02903533557057;  // 249.99999999999997 ft
// A literal is used because MetresFor rounds, and its result need not convert back to exactly
// 2500.
constexpr double Exactly2500 = 763.8311037146088;
constexpr double Feet2499_9 = 763.8006236226809;
// Inverse of the formula above: 100.5 ft gives 106.5 / 3.28083, about 32.46 m. Many callers pass a
// half foot so that rounding cannot push the truncated reading to the next whole number.
double MetresFor(double feet) { return (feet + 6) / 3.28083; }

class ReadoutsTest : public HostedEadiTest {
 protected:
  // The pass runs at the end, so other variables and switch words must be set before the call to
  // count in it. Leaving out the ground elevation writes 0, which also clears the value of an
  // earlier step.
  void FlyAt(double metres, double groundElevation = 0) {
    Panel().Set(73, metres);
    Panel().Set(2, groundElevation);
    Panel().Pass();
  }
  double AlertState() { return Panel().DrawnOf("DecisionHeightAlert").state; }
};

// The texts have a fixed width: the height is right-aligned in four characters and the label takes
// two. A blanked text is therefore spaces, not an empty string.
struct RadioAltitudeStep {
  const char* name;
  double metres;
  double groundElevation;
  const char* text;
  const char* label;
  bool runwayHidden;
  double alertState;
};

// One flight, step after step: what each text keeps depends on the steps before.
const RadioAltitudeStep RadioAltitudeSteps[] = {
    {"on the ground: below the antenna offset", 1.0, 256.0, "   0", "RA", false, 1},
    {"just above the decision height: alert off", Just250Above, 0, " 250", "RA", false, 0},
    {"just below the decision height: alert on", Just250Below, 0, " 249", "RA", false, 1},
    {"249.99 ft: alert on", MetresFor(249.99), 0, " 249", "RA", false, 1},
    {"exactly 2500: texts and alert keep their last state", Exactly2500, 0, " 249", "RA", true, 1},
    {"straight on to 3000 ft with the alert lit: it goes out with the texts", MetresFor(3000), 0,
     "    ", "  ", true, 0},
    {"back below the decision height", Just250Below, 0, " 249", "RA", false, 1},
    {"2499.9 shows 2499", Feet2499_9, 0, "2499", "RA", false, 0},
    {"straight to 3000 ft: blank, however high", MetresFor(3000), 0, "    ", "  ", true, 0},
    {"back in range", Feet2499_9, 0, "2499", "RA", false, 0},
    {"2550 ft: blank", MetresFor(2550), 0, "    ", "  ", true, 0},
    {"exactly 2500 keeps the blanks", Exactly2500, 0, "    ", "  ", true, 0},
    {"1000.5 ft", MetresFor(1000.5), 0, "1000", "RA", false, 0},
    {"ground elevation counts in 1/256 metre", MetresFor(1000.5) + 100, 100 * 256, "1000", "RA",
     false, 0},
    {"2620 ft and above: blank", MetresFor(2620), 0, "    ", "  ", true, 0},
    {"30000 ft: blank", MetresFor(30000), 0, "    ", "  ", true, 0},
    {"back to 1000 ft", MetresFor(1000.5), 0, "1000", "RA", false, 0},
    {"jump from 1000 ft to 5000 ft: both blank", MetresFor(5000), 0, "    ", "  ", true, 0},
    {"back to 100 ft: alert on", MetresFor(100.5), 0, " 100", "RA", false, 1},
    {"jump to 5000 ft with the alert lit: it goes out", MetresFor(5000), 0, "    ", "  ", true, 0},
};

TEST_F(ReadoutsTest, RadioAltitudeLabelRunwayAndAlertFollowTheHeight) {
  // The rows cannot be reordered or run singly. Exactly 2500 ft appears twice with different
  // texts: it keeps \" 249\" when reached from below and the blanks when reached from above,
  // though the runway is hidden both times.
  for (const RadioAltitudeStep& step : RadioAltitudeSteps) {
    SCOPED_TRACE(step.name);
    // In the first row an elevation of 256 is 1 metre, so the height is 0 m and the formula gives
    // -6 ft, which is shown as 0.
    FlyAt(step.metres, step.groundElevation);
    EXPECT_EQ(Panel().Text("RadioAltitudeText"), step.text);
    EXPECT_EQ(Panel().Text("RadioAltitudeLabel"), step.label);
    EXPECT_EQ(Panel().Hidden("RisingRunway"), step.runwayHidden);
    EXPECT_EQ(AlertState(), step.alertState);
  }
}

TEST_F(ReadoutsTest, FirstEvaluationAboveTheRangeBlanksBothTexts) {
  // No lower pass comes before this one, so the blanks cannot be left over from a transition as in
  // the flight above.
  FlyAt(MetresFor(3000));
  EXPECT_EQ(Panel().Text("RadioAltitudeText"), "    ");
  EXPECT_EQ(Panel().Text("RadioAltitudeLabel"), "  ");
  EXPECT_TRUE(Panel().Hidden("RisingRunway"));
  EXPECT_EQ(AlertState(), 0);
}

// Each row sets all the inputs of the readout, so unlike the radio altitude steps the rows do not
// depend on one another. The altitude needs both a nonzero switch word and a radio altitude of at
// least 2500 ft; otherwise the airspeed is shown.
struct TopReadoutCase {
  const char* name;
  int32_t altitudeReadoutSelect;
  double radioAltitudeMetres;
  double airspeed;
  double altitudeFeet;
  const char* text;
};

const TopReadoutCase TopReadoutCases[] = {
    {"airspeed when the switch is off", 0, MetresFor(3000), 250.7, 3456.8, "  250"},
    {"airspeed in range although the switch is on", 1, MetresFor(1000), 250.7, 3456.8, "  250"},
    {"altitude above the range with the switch on", 1, MetresFor(3000), 250.7, 3456.8, " 3456"},
    {"altitude from exactly 2500 ft on", 1, Exactly2500, 250.7, 3456.8, " 3456"},
    {"another instrument's 2 counts as on", 2, MetresFor(3000), 250.7, 3456.8, " 3456"},
    {"-0.5 truncates to 0", 0, 0, -0.5, 0, "    0"},
    {"negative values keep their sign", 0, 0, -12.9, 0, "  -12"},
    {"a longer number shows its first five characters", 1, MetresFor(3000), 0, 123456.7, "12345"},
    {"not a number shows 0", 0, 0, std::numeric_limits<double>::quiet_NaN(), 0, "    0"},
    {"beyond the 32-bit range saturates", 0, 0, 1e300, 0, "21474"},
    {"minus infinity saturates", 0, 0, -std::numeric_limits<double>::infinity(), 0, "-2147"},
};

TEST_F(ReadoutsTest, TopReadoutShowsAirspeedOrAboveTheRangeTheAltitude) {
  for (const TopReadoutCase& row : TopReadoutCases) {
    SCOPED_TRACE(row.name);
    // The switch word is written through the shared block, the way another instrument would change
    // it.
    Block().SetWord(AltitudeReadoutSelectWord, row.altitudeReadoutSelect);
    Panel().Set(61, row.airspeed);
    Panel().Set(74, row.altitudeFeet);
    FlyAt(row.radioAltitudeMetres);
    // Values are cut to a 32-bit integer, right-aligned in five characters and then shortened from
    // the right. So 1e300 becomes 2147483647 and shows \"21474\", and minus infinity becomes
    // -2147483648 and shows \"-2147\".
    EXPECT_EQ(Panel().Text("SpeedAltitudeReadout"), row.text);
  }
}

TEST_F(ReadoutsTest, DecisionHeightShowsTheInstalledHeight) {
  // Variable 1 gets a value far from 250 to show that it changes neither the text nor the alert.
  // Were 7.5 the limit, the alert at 249 ft would be out.
  Panel().Set(1, 7.5);
  FlyAt(MetresFor(100));
  EXPECT_EQ(Panel().Text("DecisionHeightText"), "250");
  EXPECT_EQ(Panel().Text("DecisionHeightLabel"), "DH");
  // 250 ft is the height the alert compares with: 249 ft is below it.
  FlyAt(MetresFor(249));
  EXPECT_EQ(AlertState(), 1);
}

// Marker beacon values in turn, and the letter each leaves.
const struct MarkerStep {
  double beacon;
  const char* letter;
} MarkerSteps[] = {{2, "M"}, {4, "M"},   {0, " "},  {1, "O"},
                   {3, "I"}, {2.5, "I"}, {-1, "I"}, {0, " "}};

TEST_F(ReadoutsTest, MarkerLetterFollowsTheBeaconAndKeepsItsLetterForOtherValues) {
  for (const MarkerStep& step : MarkerSteps) {
    SCOPED_TRACE(step.beacon);
    Panel().Set(354, step.beacon);
    Panel().Pass();
    EXPECT_EQ(Panel().Text("MarkerText"), step.letter);
  }
}

// What a text's callback returns is drawn nowhere and the state does not carry it: the recording
// test host keeps it.
class ReadoutResultTest : public PlacedEadiTest {};

TEST_F(ReadoutResultTest, TextCallbacksReturnTheirSource) {
  Panel().Set(1, 7.5);
  Panel().Set(73, MetresFor(100));
  Panel().Pass();
  EXPECT_EQ(Panel().DrawnOf("DecisionHeightText").value, 7.5);
  // The radio altitude text returns variable 1 as well, not the height it shows, so the 100 ft set
  // above does not appear here.
  EXPECT_EQ(Panel().DrawnOf("RadioAltitudeText").value, 7.5);
  for (const MarkerStep& step : MarkerSteps) {
    SCOPED_TRACE(step.beacon);
    Panel().Set(354, step.beacon);
    Panel().Pass();
    // The raw beacon value is returned even where the letter is kept, such as 4 or -1.
    EXPECT_EQ(Panel().DrawnOf("MarkerText").value, step.beacon);
  }
}

TEST_F(ReadoutsTest, RisingRunwayDeviationIsLimitedInItsOwnRecordAndStandsLow) {
  const struct {
    double deviation;
    double drawn;
  } cases[] = {{-60, -44}, {30, 30}, {44, 44}, {-44, -44}, {44.1, 44}, {127, 44}};
  const auto& runway = *reinterpret_cast<const SliderElement*>(Panel().Element("RisingRunway"));
  // The callback overwrites the value in the record with the limited one, so each row sets the
  // variable afresh: -60 is stored as -44, and 127 as 44.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.deviation);
    Panel().Set(40, row.deviation);
    Panel().Pass();
    EXPECT_EQ(Panel().DrawnOf("RisingRunway").x, row.drawn);
    EXPECT_EQ(VariableNumber(runway.xSource), row.drawn) << "the limited value is written back";
    EXPECT_EQ(Panel().DrawnOf("RisingRunway").y, 200);
  }
}

}  // namespace
}  // namespace eadi_test
