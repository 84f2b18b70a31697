// SPDX-License-Identifier: MIT
// The attitude director's Windows module under Wine with what only a Windows run has: the block
// "KBX57" shared by two Wine processes, its name taken by another kind of object, and the click
// through Wine's own DirectSound.
#include <algorithm>

#include "tests/wine/wine_fixture.h"

namespace wine_test {
namespace {

using InstrumentTest = WineTest;

TEST_F(InstrumentTest, TwoWineProcessesShareTheBlockBothWays) {
  // The first toggles the director on and holds the block open; the second, a sibling instrument
  // in its own process, sees it on, turns it off and selects the altitude readout; the first sees
  // both at its next evaluation.
  const std::filesystem::path first =
      WriteScript("first.panel",
                  "load Vexo_EADI\n"
                  "pass\n"
                  "expect Vexo_EADI FdRollBar hidden\n"
                  "click Vexo_EADI FdOnSwitchArea\n"
                  "expect Vexo_EADI FdRollBar shown\n"
                  "signal first.ready\n"
                  "await second.done 30\n"
                  "set 73 1000\n"
                  "set 74 3500\n"
                  "pass\n"
                  "expect Vexo_EADI FdRollBar hidden\n"
                  "expect Vexo_EADI SpeedAltitudeReadout \" 3500\"\n");
  const std::filesystem::path second = WriteScript("second.panel",
                                                   "await first.ready 30\n"
                                                   "load Vexo_EADI\n"
                                                   "pass\n"
                                                   "expect block fdOn 1\n"
                                                   "expect Vexo_EADI FdRollBar shown\n"
                                                   "click Vexo_EADI FdOnSwitchArea\n"
                                                   "click Vexo_EADI AltitudeReadoutSwitchArea\n"
                                                   "expect Vexo_EADI FdRollBar hidden\n"
                                                   "signal second.done\n");
  WineProcess firstProcess("first", {WINDOWS_HOST, "run", first.string(), "--json"}, Work());
  WineProcess secondProcess("second", {WINDOWS_HOST, "run", second.string(), "--json"}, Work());
  const Finished secondRun = secondProcess.Wait(60);
  const Finished firstRun = firstProcess.Wait(60);
  ASSERT_EQ(firstRun.exitCode, 0) << firstRun.Describe();
  ASSERT_EQ(secondRun.exitCode, 0) << secondRun.Describe();
  const auto firstState = nlohmann::ordered_json::parse(firstRun.out);
  EXPECT_EQ(firstState["block"]["fdOn"], 0);
  EXPECT_EQ(firstState["block"]["altitudeReadoutSelect"], 1);
}

// The name belongs to a mutex, so no mapping can have it: the host goes on without a block, and
// the instrument shows its box and keeps its switches to itself.
TEST_F(InstrumentTest, NameTakenByAMutexLeavesTheInstrumentItsPrivateBlock) {
  const std::filesystem::path script =
      WriteScript("taken.panel",
                  "load Vexo_EADI\n"
                  "pass\n"
                  "expect Vexo_EADI FdRollBar hidden\n"
                  "click Vexo_EADI FdOnSwitchArea\n"
                  "expect Vexo_EADI FdRollBar shown\n"
                  "click Vexo_EADI AltitudeReadoutSwitchArea\n"
                  "set 73 1000\n"
                  "set 74 3500\n"
                  "pass\n"
                  "expect Vexo_EADI SpeedAltitudeReadout \" 3500\"\n");
  // The holder starts panelhost.exe itself, by its Windows path on Wine's drive for "/".
  std::string host = std::string("Z:") + WINDOWS_HOST;
  std::replace(host.begin(), host.end(), '/', '\\');
  const Finished run = RunWine(
      "taken", {WINDOWS_NAME_HOLDER, "KBX57", host, "run", script.string(), "--json"}, Work());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  EXPECT_NE(run.err.find("panelhost.exe run: cannot open the shared block \"KBX57\""),
            std::string::npos)
      << run.Describe();
  const auto state = nlohmann::ordered_json::parse(run.out);
  EXPECT_FALSE(state.contains("block")) << "the host has no block either";
  const auto expected = nlohmann::ordered_json::array(
      {{{"caption", "SharedMemInit Fehler"},
        {"text", "No Switch-Sharing possible\n-> Switches work in this instrument only"},
        {"style", 0x10}}});
  EXPECT_EQ(state["messages"], expected);
}

TEST_F(InstrumentTest, ClickPlaysThroughDirectSoundAndAClickWhilePlayingRewinds) {
  // The click lasts 25 ms; clicks one pass apart meet it playing, a click after half a second
  // finds it ended by itself.
  const std::filesystem::path script = WriteScript("clicks.panel",
                                                   "load Vexo_EADI\n"
                                                   "click Vexo_EADI UpClickArea\n"
                                                   "click Vexo_EADI DownClickArea\n"
                                                   "sleep 0.5\n"
                                                   "click Vexo_EADI FdOnSwitchArea\n"
                                                   "sleep 0.5\n"
                                                   "click Vexo_EADI FdOnSwitchArea\n");
  const nlohmann::ordered_json state = WindowsState(script);
  ASSERT_FALSE(state.empty());
  EXPECT_EQ(state["messages"].size(), 0u) << "the sound was made: " << state["messages"].dump();
  EXPECT_EQ(Plays(state), 3);
  EXPECT_EQ(Rewinds(state), 1);
  EXPECT_EQ(state["block"]["fdOn"], 0);
}

}  // namespace
}  // namespace wine_test
