// SPDX-License-Identifier: MIT
// The flight mode annunciator: the lateral and vertical displays, the glide-slope overlay and the
// autopilot master gate.
#include <limits>
#include <map>
#include <string>

#include "tests/eadi/hosted_fixture.h"

namespace eadi_test {
namespace {

using Variables = std::map<uint32_t, double>;

// Stands in for a selected heading in one lateral row, which expects it to act as 0: with the
// heading at 359 that is one degree across north, inside the narrow window, so the text is HDG
// without a star.
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
// C++ leaves the conversion of an infinite double to an integer undefined, and headings are
// compared in whole degrees. The rows that use it fix the result: an infinite heading stays
// outside the window (HDG as selected), and an infinite deviation leaves NAV armed.
constexpr double Infinity = std::numeric_limits<double>::infinity();

class AnnunciatorTest : public HostedEadiTest {
 protected:
  // The variables with the autopilot master on. Two passes: the vertical logic compares the
  // altitude that was read in the pass before.
  void Show(const Variables& variables, double master = 1.0) {
    // The rows of a table run one after another on the same fixture, so without this a hold
    // switched on by one row would still be engaged in the next.
    Panel().ClearVariables();
    // Set before the row's own values, so a row that listed 103 would override the argument. No
    // table here does.
    Panel().Set(103, master);
    for (const auto& [id, value] : variables) Panel().Set(id, value);
    // This pass may still judge the altitude read for the previous row. It takes in the new one,
    // so the next pass decides with the row's own altitude in both places.
    Panel().Pass();
    Panel().Pass();
  }
};

// Texts are compared with their padding. A blank active text is three spaces here, while a radio
// mode fills four characters: "VOR*" while capturing, "VOR " once captured. Trimming the literals
// would break the comparison.
struct LateralCase {
  const char* name;
  // Holds only what matters to the row. Ids left out stay as ClearVariables leaves them.
  Variables variables;
  // Filled while heading hold is on but the heading is still outside the capture window. It can
  // stand beside an armed radio mode.
  const char* selected;
  const char* active;
  const char* armed;
};

// 106 heading hold, 105 NAV hold, 112 approach hold, 113 back-course hold, 107 selected heading,
// 81 heading, 40 lateral deviation.
const LateralCase LateralCases[] = {
    {"nothing engaged", {}, "   ", "   ", "   "},
    {"heading 15 whole degrees away", {{106, 1}, {107, 345}, {81, 330}}, "HDG", "   ", "   "},
    {"heading 14 away: capturing", {{106, 1}, {107, 345}, {81, 331}}, "   ", "HDG*", "   "},
    {"heading 359.9 counts as 359", {{106, 1}, {107, 345}, {81, 359.9}}, "   ", "HDG*", "   "},
    {"heading 3 away is still capturing", {{106, 1}, {107, 100}, {81, 97}}, "   ", "HDG*", "   "},
    {"heading 2 away: captured", {{106, 1}, {107, 357}, {81, 359}}, "   ", "HDG", "   "},
    {"captured across north", {{106, 1}, {107, 0}, {81, 359.5}}, "   ", "HDG", "   "},
    {"capturing across north the other way", {{106, 1}, {107, 355}, {81, 4}}, "   ", "HDG*", "   "},
    {"selection 360 behaves as 0", {{106, 1}, {107, 360}, {81, 2}}, "   ", "HDG", "   "},
    // The window's edges: open at both ends, and whole around its selection from a selection of
    // exactly the half-width (15 or 3) to 360 less it.
    {"heading exactly 15 above the selection",
     {{106, 1}, {107, 100}, {81, 115}},
     "HDG",
     "   ",
     "   "},
    {"heading exactly 3 above the selection",
     {{106, 1}, {107, 100}, {81, 103}},
     "   ",
     "HDG*",
     "   "},
    {"heading exactly 3 below the selection",
     {{106, 1}, {107, 100}, {81, 97.5}},
     "   ",
     "HDG*",
     "   "},
    {"selection 15, heading far off", {{106, 1}, {107, 15}, {81, 200}}, "HDG", "   ", "   "},
    {"selection 15, heading 0 at the window's lower end",
     {{106, 1}, {107, 15}, {81, 0}},
     "HDG",
     "   ",
     "   "},
    {"selection 15, heading 29", {{106, 1}, {107, 15}, {81, 29}}, "   ", "HDG*", "   "},
    {"selection 3, heading far off", {{106, 1}, {107, 3}, {81, 200}}, "HDG", "   ", "   "},
    {"selection 3, heading 5", {{106, 1}, {107, 3}, {81, 5}}, "   ", "HDG", "   "},
    {"selection 357, heading far off", {{106, 1}, {107, 357}, {81, 200}}, "HDG", "   ", "   "},
    {"selection 5, heading at the lower end across north",
     {{106, 1}, {107, 5}, {81, 350}},
     "HDG",
     "   ",
     "   "},
    {"selection 5, heading just inside across north",
     {{106, 1}, {107, 5}, {81, 351}},
     "   ",
     "HDG*",
     "   "},
    {"selection 5, heading at the upper end", {{106, 1}, {107, 5}, {81, 20}}, "HDG", "   ", "   "},
    {"selection 355, heading at the upper end across north",
     {{106, 1}, {107, 355}, {81, 10}},
     "HDG",
     "   ",
     "   "},
    {"selection 1, heading at the narrow window's lower end across north",
     {{106, 1}, {107, 1}, {81, 358}},
     "   ",
     "HDG*",
     "   "},
    {"selection 359, heading at the narrow window's upper end across north",
     {{106, 1}, {107, 359}, {81, 2}},
     "   ",
     "HDG*",
     "   "},
    {"whole degrees 10 and 25 are 15 apart",
     {{106, 1}, {107, 10.9}, {81, 25.5}},
     "HDG",
     "   ",
     "   "},
    {"NAV at 80 is armed", {{105, 1}, {40, 80}}, "   ", "   ", "NAV"},
    {"NAV at 79.9 is capturing", {{105, 1}, {40, 79.9}}, "   ", "VOR*", "   "},
    {"NAV at -15 is capturing", {{105, 1}, {40, -15}}, "   ", "VOR*", "   "},
    {"NAV at 14.9 is captured", {{105, 1}, {40, 14.9}}, "   ", "VOR ", "   "},
    {"radio result written after the heading result",
     {{106, 1}, {107, 90}, {81, 91}, {105, 1}, {40, 10}},
     "   ",
     "VOR ",
     "   "},
    {"white HDG stays beside an armed NAV",
     {{106, 1}, {107, 90}, {81, 200}, {105, 1}, {40, 100}},
     "HDG",
     "   ",
     "NAV"},
    {"capturing heading beside an armed back course",
     {{106, 1}, {107, 90}, {81, 80}, {113, 1}, {40, -30}},
     "   ",
     "HDG*",
     "BC "},
    {"APR at -80 is armed", {{112, 1}, {40, -80}}, "   ", "   ", "APR"},
    {"APR at 50 is capturing", {{112, 1}, {40, 50}}, "   ", "LOC*", "   "},
    {"APR at -10 is captured", {{112, 1}, {40, -10}}, "   ", "LOC ", "   "},
    {"NAV wins over APR", {{105, 1}, {112, 1}, {40, 50}}, "   ", "VOR*", "   "},
    {"NAV wins over APR when armed too", {{105, 1}, {112, 1}, {40, 90}}, "   ", "   ", "NAV"},
    {"BC at 30 is armed", {{113, 1}, {40, 30}}, "   ", "   ", "BC "},
    {"BC at -29.5 is capturing", {{113, 1}, {40, -29.5}}, "   ", "BC *", "   "},
    {"BC at 5 is capturing", {{113, 1}, {40, 5}}, "   ", "BC *", "   "},
    {"BC at -4.9 is captured", {{113, 1}, {40, -4.9}}, "   ", "BC  ", "   "},
    {"APR wins over BC", {{112, 1}, {113, 1}, {40, 20}}, "   ", "LOC*", "   "},
    {"a selection that is not a number counts as 0",
     {{106, 1}, {107, Nan}, {81, 359}},
     "   ",
     "HDG",
     "   "},
    {"an infinite heading is far from any selection",
     {{106, 1}, {107, 90}, {81, Infinity}},
     "HDG",
     "   ",
     "   "},
    {"an infinite deviation is beyond any window",
     {{105, 1}, {40, -Infinity}},
     "   ",
     "   ",
     "NAV"},
};

TEST_F(AnnunciatorTest, LateralTextsShowEngagedCapturingAndCapturedModes) {
  for (const LateralCase& row : LateralCases) {
    SCOPED_TRACE(row.name);
    Show(row.variables);
    // All three texts are checked in every row because a mode may fill one and must leave the
    // others alone: a captured VOR replaces an active HDG, but an armed NAV leaves HDG where it
    // was.
    EXPECT_EQ(Panel().Text("FmaLateralSelected"), row.selected);
    EXPECT_EQ(Panel().Text("FmaLateralActive"), row.active);
    EXPECT_EQ(Panel().Text("FmaLateralArmed"), row.armed);
  }
}

// Has no armed text, since only approach hold fills that one and no row here switches it on.
struct VerticalCase {
  const char* name;
  Variables variables;
  const char* selected;
  const char* active;
};

// 108 altitude hold, 115 airspeed hold, 109 selected altitude, 74 altitude, 120 selected vertical
// speed, 116 selected airspeed, 61 airspeed.
const VerticalCase VerticalCases[] = {
    {"nothing engaged", {}, "   ", "   "},
    {"altitude hold far off, no rate", {{108, 1}, {109, 5000}, {74, 3000}}, "ALT", "   "},
    {"altitude hold far off, climbing toward it",
     {{108, 1}, {109, 5000}, {74, 3000}, {120, 500}},
     "ALT",
     "VSP"},
    {"2000 ft below, descending away",
     {{108, 1}, {109, 5000}, {74, 3000}, {120, -500}},
     "   ",
     "VSP"},
    {"2000 ft above, climbing away", {{108, 1}, {109, 5000}, {74, 7000}, {120, 500}}, "   ", "VSP"},
    {"exactly 700 ft off is not capturing", {{108, 1}, {109, 5000}, {74, 4300}}, "ALT", "   "},
    {"699 ft off is capturing", {{108, 1}, {109, 5000}, {74, 5699}}, "   ", "ALT*"},
    {"capturing although steered away",
     {{108, 1}, {109, 5000}, {74, 4500}, {120, -500}},
     "   ",
     "ALT*"},
    {"exactly 100 ft off is capturing", {{108, 1}, {109, 5000}, {74, 4900}}, "   ", "ALT*"},
    {"50 ft below, no rate: captured", {{108, 1}, {109, 5000}, {74, 4950}}, "   ", "ALT "},
    {"at the selected altitude with a rate: captured",
     {{108, 1}, {109, 5000}, {74, 5000}, {120, 500}},
     "   ",
     "ALT "},
    {"altitude hold wins over airspeed hold",
     {{108, 1}, {115, 1}, {109, 5000}, {74, 3000}, {116, 250}, {61, 250}},
     "ALT",
     "   "},
    {"airspeed hold with no selected airspeed", {{115, 1}, {116, 0}, {61, 3}}, "IAS", "   "},
    {"airspeed 10 kt off", {{115, 1}, {116, 250}, {61, 240}}, "IAS", "   "},
    {"airspeed 9 kt off is capturing", {{115, 1}, {116, 250}, {61, 259}}, "   ", "IAS*"},
    {"airspeed exactly 2 kt off is capturing", {{115, 1}, {116, 250}, {61, 252}}, "   ", "IAS*"},
    {"airspeed 1.5 kt off is captured", {{115, 1}, {116, 250}, {61, 248.5}}, "   ", "IAS "},
};

// Altitude hold captures below 700 ft and is captured below 100: 4300 against 5000 shows ALT as
// selected, 5699 shows ALT*, 4950 shows "ALT ". Outside 700 ft a vertical speed adds VSP, and ALT
// stays only if the rate leads toward the selection. Airspeed hold uses 10 and 2 kt, but a
// selected airspeed of 0 never captures in the row that tries it: 3 against 0 would be within 10,
// yet IAS stays selected.
TEST_F(AnnunciatorTest, VerticalTextsShowAltitudeAndAirspeedModes) {
  for (const VerticalCase& row : VerticalCases) {
    SCOPED_TRACE(row.name);
    Show(row.variables);
    EXPECT_EQ(Panel().Text("FmaVerticalSelected"), row.selected);
    EXPECT_EQ(Panel().Text("FmaVerticalActive"), row.active);
    EXPECT_EQ(Panel().Text("FmaVerticalArmed"), "  ") << "approach hold is off";
  }
}

// The expected texts are what remains after the glide slope is laid over the altitude or airspeed
// result, so a row may carry the variables of those holds as well.
struct GlideSlopeCase {
  const char* name;
  Variables variables;
  const char* verticalSelected;
  const char* verticalActive;
  const char* verticalArmed;
};

// Approach hold (112) on in every row; 41 is the glide-slope deviation.
const GlideSlopeCase GlideSlopeCases[] = {
    {"far from the slope: armed, shown as its first two characters",
     {{41, 80}},
     "   ",
     "   ",
     "GS"},
    {"armed below the slope, active text untouched",
     {{41, -120}, {115, 1}, {116, 250}, {61, 241}},
     "   ",
     "IAS*",
     "GS"},
    {"79.9 is capturing", {{41, 79.9}}, "   ", "GS* ", "  "},
    {"exactly 25 is capturing", {{41, -25}}, "   ", "GS* ", "  "},
    {"24.9 is captured", {{41, 24.9}}, "   ", "GS  ", "  "},
    {"replaces a captured altitude",
     {{41, 30}, {108, 1}, {109, 3000}, {74, 2950}},
     "   ",
     "GS* ",
     "  "},
    {"replaces VSP, white ALT kept",
     {{41, 0}, {108, 1}, {109, 3000}, {74, 1000}, {120, 700}},
     "ALT",
     "GS  ",
     "  "},
};

// From a deviation of 80 the slope is only armed and the active text survives: at -120, an
// airspeed 9 kt off still shows IAS*. Below 80 it takes over the active text, with a star down to
// 25, but not the selected one: 1000 ft climbing toward 3000 gives ALT and VSP, and GS then
// replaces only VSP.
TEST_F(AnnunciatorTest, ApproachHoldLaysTheGlideSlopeOverEitherDisplay) {
  for (const GlideSlopeCase& row : GlideSlopeCases) {
    SCOPED_TRACE(row.name);
    // A copy, because the table is const and approach hold has to be added to the row.
    Variables variables = row.variables;
    variables[112] = 1;
    Show(variables);
    EXPECT_EQ(Panel().Text("FmaVerticalSelected"), row.verticalSelected);
    EXPECT_EQ(Panel().Text("FmaVerticalActive"), row.verticalActive);
    EXPECT_EQ(Panel().Text("FmaVerticalArmed"), row.verticalArmed);
  }
}

// The values around 1 rule out a test for nonzero (2.0, -1.0) and one that rounds (0.9999).
TEST_F(AnnunciatorTest, MasterSwitchOtherThanExactlyOneBlanksEveryText) {
  for (double master : {2.0, 0.9999, 0.0, -1.0}) {
    SCOPED_TRACE(master);
    // Arm something first: a switched-off autopilot must not go on showing it.
    Show({{106, 1}, {107, 90}, {81, 200}, {105, 1}, {40, 100}, {112, 1}, {41, 100}, {108, 1}});
    // An assertion, not an expectation: if nothing were armed beforehand, the blank texts below
    // would prove nothing about the switch. NAV appears although approach hold is on too, because
    // NAV wins.
    ASSERT_EQ(Panel().Text("FmaLateralArmed"), "NAV");
    ASSERT_EQ(Panel().Text("FmaVerticalArmed"), "GS");

    // The same variables again with only the master changed, so the blanks can come from nothing
    // else.
    Show({{106, 1}, {107, 90}, {81, 200}, {105, 1}, {40, 100}, {112, 1}, {41, 100}, {108, 1}},
         master);
    EXPECT_EQ(Panel().Text("FmaLateralSelected"), "   ");
    // Four spaces, unlike the three of a blank active text while the master is on.
    EXPECT_EQ(Panel().Text("FmaLateralActive"), "    ");
    EXPECT_EQ(Panel().Text("FmaVerticalSelected"), "   ");
    EXPECT_EQ(Panel().Text("FmaVerticalActive"), "    ");
    EXPECT_EQ(Panel().Text("FmaLateralArmed"), "   ");
    EXPECT_EQ(Panel().Text("FmaVerticalArmed"), "  ");
  }
}

TEST_F(AnnunciatorTest, AwayTestUsesTheAltitudeReadInThePassBefore) {
  // Descending with altitude hold, 2000 ft below the selection: away.
  Show({{108, 1}, {109, 5000}, {74, 3000}, {120, -500}});
  // Confirms the starting point: Show has left 3000 ft as the altitude held for the next decision.
  ASSERT_EQ(Panel().Text("FmaVerticalSelected"), "   ");
  // Now 2000 ft above: on the first pass the decision still sees 3000 ft, below the selection,
  // and the capture check reads the new altitude.
  Panel().Set(74, 7000);
  // A single pass, not Show, whose second pass would hide the delay under test.
  Panel().Pass();
  // Judged at 7000 ft, the descent would lead toward 5000 and ALT would be shown. The blank proves
  // that 3000 was used.
  EXPECT_EQ(Panel().Text("FmaVerticalSelected"), "   ");
  EXPECT_EQ(Panel().Text("FmaVerticalActive"), "VSP");
  // Rate and altitude change together, so old and new altitude again disagree: a climb leads away
  // from 5000 at the held 7000, but toward it at 3000.
  Panel().Set(120, 500);
  Panel().Set(74, 3000);
  Panel().Pass();
  // Held 7000 above 5000 with a climb: away, although the aircraft is now below.
  EXPECT_EQ(Panel().Text("FmaVerticalSelected"), "   ");
  // Nothing was set in between. This pass merely catches up with 3000 ft, where the climb leads
  // toward the selection, so ALT returns.
  Panel().Pass();
  EXPECT_EQ(Panel().Text("FmaVerticalSelected"), "ALT");
}

}  // namespace
}  // namespace eadi_test
