// SPDX-License-Identifier: MIT
// The flight director's command bars: visibility, lateral mode and both commands.
#include <map>
#include <string>
#include <utility>

#include "tests/eadi/hosted_fixture.h"

namespace eadi_test {
namespace {

// Vertical speed in 1/256 m/s for a rate in ft/min, as the pitch command converts it back.
double VerticalSpeedUnits(double feetPerMinute) { return feetPerMinute / (60 * 3.2808) * 256; }

// One row of switches and variables, followed by what a single pass must make of them.
struct DirectorCase {
  const char* name;
  // The rows show the bars for 1; both 0 and 2 hide them.
  int32_t fdOn;
  int32_t fdHeadingSelect;
  // Goes to variable 46 as an integer, apart from the map below, which holds doubles.
  int32_t navigationFlags;
  // Ids that a row leaves out read 0, so a row names just the variables that matter to it.
  std::map<uint32_t, double> variables;
  // Expected:
  bool barsHidden;
  // Three blanks when the bars are hidden, not an empty string.
  const char* modeText;
  double roll;
  double pitch;
  // The instrument can write this word itself: with 126.9 in variable 40 a selection of 1 must
  // read back as 0 after the pass.
  int32_t fdHeadingSelectAfter;
};

// Several rows fix the order of the steps. A heading of 10 against 350 gives 10 - 350 = -340,
// which wraps to 20. A heading error of 60 with bank 350 gives 25 - 10 = 15; limiting the sum
// alone would give 25. On the glide slope -135 gives +15, so -45 gives 5, and pitch 10 brings it
// to exactly 15. A deviation of 300 would give -33.3, is limited to -15, and pitch 20 makes 5.
const DirectorCase DirectorCases[] = {
    {"switch word 2 counts as off", 2, 0, 0x40, {{41, -90}, {107, 90}}, true, "   ", 0, 0, 0},
    {"switch word 0 is off, selection kept", 0, 1, 0, {{107, 90}}, true, "   ", 0, 0, 1},
    {"heading error across north",
     1,
     1,
     0,
     {{40, 127}, {107, 10}, {81, 350}},
     false,
     "HDG",
     20,
     0,
     1},
    {"heading error back across north",
     1,
     1,
     0,
     {{40, 127}, {107, 350}, {81, 10}},
     false,
     "HDG",
     -20,
     0,
     1},
    {"bank 350 counts as -10", 1, 1, 0, {{40, -127}, {79, 350}}, false, "HDG", -10, 0, 1},
    {"bank 180 stays +180", 1, 1, 0, {{40, 127}, {79, 180}}, false, "HDG", 25, 0, 1},
    {"heading error limited before the bank is added",
     1,
     1,
     0,
     {{40, 127}, {107, 60}, {79, 350}},
     false,
     "HDG",
     15,
     0,
     1},
    {"deviation off its stop clears the selection in the same call",
     1,
     1,
     0,
     {{40, 126.9}},
     false,
     "NAV",
     25,
     0,
     0},
    {"flag 0x08 forces heading mode", 1, 0, 0x08, {{107, 10}, {79, 5}}, false, "HDG", 15, 0, 0},
    {"heading command exactly 25 passes",
     1,
     1,
     0,
     {{40, 127}, {107, 20}, {79, 5}},
     false,
     "HDG",
     25,
     0,
     1},
    {"heading command 25.0001 becomes 25",
     1,
     1,
     0,
     {{40, 127}, {107, 20}, {79, 5.0001}},
     false,
     "HDG",
     25,
     0,
     1},
    {"navigation: deviation term limited to 25", 1, 0, 0, {{40, 10}}, false, "NAV", 25, 0, 0},
    {"navigation: bank, deviation and course terms",
     1,
     0,
     0,
     {{40, 2}, {79, 358}, {45, 100}, {81, 90}},
     false,
     "NAV",
     7.5,
     0,
     0},
    {"navigation: course error across north",
     1,
     0,
     0,
     {{45, 10}, {81, 350}},
     false,
     "NAV",
     15,
     0,
     0},
    {"navigation: command limited to -25", 1, 0, 0, {{79, 340}}, false, "NAV", -25, 0, 0},
    {"glide slope: -135 with level pitch gives +15",
     1,
     0,
     0x40,
     {{41, -135}},
     false,
     "NAV",
     0,
     15,
     0},
    {"glide slope: exactly 15 passes", 1, 0, 0x40, {{41, -45}, {77, 10}}, false, "NAV", 0, 15, 0},
    {"glide slope: 15.0001 becomes 15",
     1,
     0,
     0x40,
     {{41, -45}, {77, 10.0001}},
     false,
     "NAV",
     0,
     15,
     0},
    {"glide slope: the term alone is limited",
     1,
     0,
     0x40,
     {{41, 300}, {77, 20}},
     false,
     "NAV",
     0,
     5,
     0},
    {"glide slope ignored under a heading selection",
     1,
     1,
     0x40,
     {{40, 127}, {41, -135}, {120, 0}},
     false,
     "HDG",
     0,
     0,
     1},
    {"glide slope followed while flag 0x08 holds heading mode",
     1,
     0,
     0x48,
     {{41, 90}},
     false,
     "HDG",
     0,
     -10,
     0},
    {"no selected vertical speed: bar centred",
     1,
     0,
     0,
     {{109, 9000}, {74, 1000}},
     false,
     "NAV",
     0,
     0,
     0},
    {"descending at the selected rate far above the selection",
     1,
     0,
     0,
     {{120, -1000}, {109, 3000}, {74, 5000}, {65, VerticalSpeedUnits(-1000)}},
     false,
     "NAV",
     0,
     0,
     0},
    {"positive selected rate near the selection",
     1,
     0,
     0,
     {{120, 500}, {109, 3100}, {74, 3000}, {65, VerticalSpeedUnits(250)}},
     false,
     "NAV",
     0,
     -6.5,
     0},
    {"negative selected rate does not flip the bar",
     1,
     0,
     0,
     {{120, -500}, {109, 3100}, {74, 3000}, {65, VerticalSpeedUnits(250)}},
     false,
     "NAV",
     0,
     -6.5,
     0},
    {"altitude term limited before the rate is taken off",
     1,
     0,
     0,
     {{120, 1000}, {109, 9000}, {74, 1000}, {65, VerticalSpeedUnits(1000)}},
     false,
     "NAV",
     0,
     0,
     0},
};

// Panel and Block are the hosted versions here, so settings pass through scripts and results
// through the JSON state.
class FlightDirectorTest : public HostedEadiTest {};

// The rows share one placed gauge, so whatever the instrument keeps between passes carries over
// from row to row. Inputs are therefore set afresh each time, and the expected results must appear
// after one pass.
TEST_F(FlightDirectorTest, BarsModeAndCommandsFollowTheSwitchesAndVariables) {
  for (const DirectorCase& row : DirectorCases) {
    SCOPED_TRACE(row.name);
    // Without this the 90 that the first row puts in variable 107 would still be there in a later
    // row that does not name it.
    Panel().ClearVariables();
    for (const auto& [id, value] : row.variables) Panel().Set(id, value);
    // Has to follow the clearing, which puts the flag word back to 0 with the other variables.
    Panel().SetFlags(46, row.navigationFlags);
    Block().SetWord(FdOnWord, row.fdOn);
    Block().SetWord(FdHeadingSelectWord, row.fdHeadingSelect);

    Panel().Pass();

    EXPECT_EQ(Panel().Hidden("FdRollBar"), row.barsHidden);
    EXPECT_EQ(Panel().Hidden("FdPitchBar"), row.barsHidden);
    EXPECT_EQ(Panel().Text("FdModeText"), row.modeText);
    EXPECT_NEAR(Panel().DrawnOf("FdRollBar").x, row.roll, 1e-9);
    // The wider tolerance leaves room for rounding in the vertical speed rows, where ft/min is
    // converted to 1/256 m/s and back: 250 ft/min becomes about 325.12 units.
    EXPECT_NEAR(Panel().DrawnOf("FdPitchBar").y, row.pitch, 1e-6);
    EXPECT_EQ(Block().Word(FdHeadingSelectWord), row.fdHeadingSelectAfter);
  }
}

TEST_F(FlightDirectorTest, BarsHideAgainWhenTheDirectorGoesOffLeavingOtherFlagsAlone) {
  Block().SetWord(FdOnWord, 1);
  Panel().Pass();
  // Shows that the bars were visible first; without it the checks below would also pass for bars
  // that are hidden all the time.
  ASSERT_FALSE(Panel().Hidden("FdRollBar"));
  Block().SetWord(FdOnWord, 0);
  Panel().Pass();
  EXPECT_TRUE(Panel().Hidden("FdRollBar"));
  EXPECT_TRUE(Panel().Hidden("FdPitchBar"));
  // The flags are read from the module's own records, since the state reports just the hidden bit.
  // With that bit masked out the rest must equal what the layout test expects of a fresh element.
  for (const char* bar : {"FdRollBar", "FdPitchBar"})
    EXPECT_EQ(Panel().Element(bar)->flags & ~static_cast<uint32_t>(Hidden),
              static_cast<uint32_t>(Transparent | Erase | Bright))
        << bar;
}

TEST_F(FlightDirectorTest, AltitudeReadWhileTheDirectorIsOffIsTheOneTheAnnunciatorCompares) {
  // Director off, autopilot master off: only the pitch bar reads the altitude.
  Panel().Set(74, 7000);
  // Drops the calls recorded while the gauge was placed, so the count covers this one pass.
  Panel().Core().ClearServiceCalls();
  Panel().Pass();
  int altitudeReads = 0;
  for (const panel::ServiceCall& call : Panel().Core().ServiceCalls())
    altitudeReads += call.service == "ReadVariable" && call.detail == "id 74";
  // A second read in the same pass could give the annunciator a newer altitude than the one the
  // pitch bar used.
  EXPECT_EQ(altitudeReads, 1);

  // Altitude hold climbing at 5000 ft selected: the first pass decides on the 7000 ft read above
  // (steered away, no white ALT) before the capture check reads the new 3000 ft.
  for (const auto& [id, value] :
       {std::pair<uint32_t, double>{103, 1}, {108, 1}, {109, 5000}, {120, 500}, {74, 3000}})
    Panel().Set(id, value);
  Panel().Pass();
  // The blanks prove which altitude was used: climbing at 500 ft/min leads away from 5000 when
  // starting at 7000, but toward it from 3000.
  EXPECT_EQ(Panel().Text("FmaVerticalSelected"), "   ");
  EXPECT_EQ(Panel().Text("FmaVerticalActive"), "VSP");
}

// The altitude's own record, as the recording test host sees the module's registrations.
class FlightDirectorRecordTest : public PlacedEadiTest {};

// Uses the recording host because it counts reads by record address, while the host core's call
// list names just the variable id.
TEST_F(FlightDirectorRecordTest, AltitudeIsReadEvenWhileTheDirectorIsOff) {
  // The annunciator compares the altitude that the pitch bar last read.
  const HostVariable* altitudeRecord = Panel().Registered().at(18);
  // The index 18 is a place in the registration order; this stops the test if that order changes
  // and another variable sits there.
  ASSERT_EQ(altitudeRecord->id, 74u);
  // Any value but 0 will do, as an unset variable also reads 0 and would hide a record that was
  // not refreshed.
  Panel().Set(74, 4321);
  Panel().Pass();
  EXPECT_GE(Panel().ReadsOf(altitudeRecord), 1);
  EXPECT_EQ(VariableNumber(*altitudeRecord), 4321);
}

}  // namespace
}  // namespace eadi_test
