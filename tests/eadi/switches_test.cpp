// SPDX-License-Identifier: MIT
// The switch block as a fresh panel finds it, the switch and click areas, and a sibling's toggle:
// on the host core, clicked through its mouse dispatch, read back from the JSON state.
#include <cstdint>
#include <string>

#include "tests/eadi/hosted_fixture.h"

namespace eadi_test {
namespace {

class SwitchesTest : public HostedEadiTest {};

TEST_F(SwitchesTest, FreshBlockStartsWithTheDirectorOffAndAirspeedOnTop) {
  Panel().Set(61, 180.2);
  Panel().Set(73, 3000);
  Panel().Pass();
  EXPECT_TRUE(Panel().Hidden("FdRollBar"));
  EXPECT_TRUE(Panel().Hidden("FdPitchBar"));
  EXPECT_EQ(Panel().Text("FdModeText"), "   ");
  EXPECT_EQ(Panel().Text("SpeedAltitudeReadout"), "  180");
  for (int offset = 0; offset < 36; offset += 4) EXPECT_EQ(Block().Word(offset), 0) << offset;
}

TEST_F(SwitchesTest, SwitchAreasToggleTheLowestBitThenClick) {
  const struct {
    const char* area;
    int offset;
  } switches[] = {{"FdOnSwitchArea", FdOnWord},
                  {"FdHeadingSelectSwitchArea", FdHeadingSelectWord},
                  {"AltitudeReadoutSwitchArea", AltitudeReadoutSelectWord}};
  const struct {
    int32_t before;
    int32_t after;
  } toggles[] = {{0, 1}, {1, 0}, {2, 1}, {3, 0}, {-1, 0}, {-2, 1}};
  for (const auto& control : switches) {
    for (const auto& toggle : toggles) {
      SCOPED_TRACE(std::string(control.area) + " from " + std::to_string(toggle.before));
      Block().SetWord(control.offset, toggle.before);
      const uint64_t clicksBefore = Panel().Clicks();
      Panel().Click(control.area);
      EXPECT_EQ(Block().Word(control.offset), toggle.after) << "a sibling sees it at once";
      EXPECT_EQ(Panel().Clicks(), clicksBefore + 1);
    }
  }
}

TEST_F(SwitchesTest, ClickAreasOnlyClickAndSiblingWordsAreNeverTouched) {
  for (int offset = 0; offset < 36; offset += 4) Block().SetWord(offset, 0x5A5A0000 + offset);
  for (const char* area : {"UpClickArea", "DownClickArea"}) {
    const uint64_t clicksBefore = Panel().Clicks();
    Panel().Click(area);
    EXPECT_EQ(Panel().Clicks(), clicksBefore + 1) << area;
  }
  for (int offset = 0; offset < 36; offset += 4)
    EXPECT_EQ(Block().Word(offset), 0x5A5A0000 + offset) << offset;

  // Passes with the director on and every switch clicked leave the siblings' words alone.
  Block().SetWord(FdOnWord, 1);
  Panel().Set(40, 127);
  for (const char* area : {"FdHeadingSelectSwitchArea", "AltitudeReadoutSwitchArea"})
    Panel().Click(area);
  Panel().Pass();
  for (int offset : {0, 4, 8, 12, 16, 32})
    EXPECT_EQ(Block().Word(offset), 0x5A5A0000 + offset) << offset;
}

TEST_F(SwitchesTest, ToggleBySiblingShowsAtTheNextPass) {
  Panel().Pass();
  ASSERT_TRUE(Panel().Hidden("FdRollBar"));
  SiblingBlock sibling;
  sibling.SetWord(FdOnWord, 1);
  Panel().Pass();
  EXPECT_FALSE(Panel().Hidden("FdRollBar"));
  EXPECT_EQ(Panel().Text("FdModeText"), "NAV");

  // A heading selection while the deviation is inside its stops does not last.
  Panel().Set(40, 126);
  Panel().Click("FdHeadingSelectSwitchArea");
  EXPECT_EQ(Block().Word(FdHeadingSelectWord), 1);
  Panel().Pass();
  EXPECT_EQ(Block().Word(FdHeadingSelectWord), 0);
  EXPECT_EQ(Panel().Text("FdModeText"), "NAV");
}

}  // namespace
}  // namespace eadi_test
