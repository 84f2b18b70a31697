// SPDX-License-Identifier: MIT
// Panel scripts through panelhost: lines that do not parse or name something unknown stop the run
// before anything happens; failed expectations are reported and the run goes on; time and ramps.
#include "host/core/script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/core/error.h"
#include "host/core/state_json.h"
#include "test_support.h"

namespace panel {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The tests put panel scripts through the parser and the runner by one of two routes. Some start
// panelhost as a child and look at its exit code, output and files: 0 means a finished run without
// failures, 1 failed expectations, 2 a script that could not be run. Others call Script::Parse and
// Run on a Panel of their own, where passes, time and variables can be read directly. Parsing
// resolves names against the gauges that earlier lines load, so a wrong name surfaces before Run.
TEST(ScriptErrors, ABadLineIsOneErrorWithItsLineAndNothingRuns) {
  // The message is a substring of the error, so a case pins the telling part and not the whole
  // line. Cases that name throttle elements or areas rely on the load line that the loop puts in
  // front of them.
  struct Case {
    std::string line;
    std::string message;
  } cases[] = {
      {"frobnicate 1", "unknown command \"frobnicate\""},
      {"set 61", "usage: set VARIABLE VALUE"},
      {"set 61 fast", "a value must be a number, not \"fast\""},
      {"set 999 1", "unknown variable 999"},
      {"set 46 0x1FFFFFFFF", "a flag word 0x1FFFFFFFF is outside"},
      {"expect var 12 1", "unknown variable 12"},
      {"load NoSuchGauge", "no gauge module NoSuchGauge.gau in "},
      {"load " + test::kNotAGauge.string(), "not a gauge module: it exports no Linkage record"},
      {"click NoSuchGauge 1 2", "unknown gauge \"NoSuchGauge\": no earlier line loads it"},
      {"drag QM_tharsis.throttles NoArea", "usage: drag GAUGE X Y [X Y]..."},
      {"drag QM_tharsis.throttles 10 eighty", "y must be a whole number, not \"eighty\""},
      {"click QM_tharsis.throttles NoArea", "has no mouse area named \"NoArea\""},
      {"click QM_tharsis.throttles Lever1Column", "mouse area Lever1Column takes no left click"},
      {"expect QM_tharsis.throttles NoElement hidden", "no element named \"NoElement\""},
      {"expect QM_tharsis.throttles #9 hidden", "no element #9: the tree has 5 elements"},
      {"expect QM_tharsis.throttles Lever1 angle 3",
       "element Lever1 is a slider, and only a needle has angle"},
      {"expect QM_tharsis.throttles Lever1 \"text\"",
       "element Lever1 is a slider, and only a text has"},
      {"expect QM_tharsis.throttles Lever1 width 3", "cannot expect \"width\" of an element"},
      {"expect QM_tharsis.throttles Lever1 \"open", "a quoted text has no closing \""},
      {"wait -1", "seconds must be 0 or more"},
      {"rate 0", "a rate must be above 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    test::TempFolder folder;
    // The png before the bad line must not be written: nothing runs when a line is bad.
    const auto script = folder.Write("bad.panel",
                                     "load QM_tharsis.throttles\npass\npng before.png\n"
                                     "# a comment line\n" +
                                         c.line + "\npass\n");
    const test::ProcessResult result = test::RunPanelhost({"run", script.string()}, folder.Path());
    EXPECT_EQ(result.exitCode, 2);
    // The bad line stands fifth: load, pass, png and the comment come first, and the comment
    // counts although it does nothing.
    EXPECT_THAT(result.err, StartsWith(script.string() + ":5: "));
    EXPECT_THAT(result.err, HasSubstr(c.message));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "one line";
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "before.png"));
  }
}

TEST(ScriptErrors, AMissingScriptIsAnError) {
  test::TempFolder folder;
  const test::ProcessResult result =
      test::RunPanelhost({"run", (folder.Path() / "none.panel").string()}, folder.Path());
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, HasSubstr("none.panel: cannot read the script"));
}

TEST(ScriptErrors, BlockLinesAreRefusedWhenTheBlockCannotBeOpened) {
  if (!Panel::HasPlatformLayer()) GTEST_SKIP() << "no platform layer to fail";
  test::TempFolder folder;
  const auto script = folder.Write("block.panel", "load QM_tharsis.throttles\nblock fdOn 1\n");
  // The child inherits the fault: its first file mapping fails with access denied.
  ::setenv("PANEL_PLATFORM_FAULTS", "CreateFileMappingA=5", 1);
  const test::ProcessResult result = test::RunPanelhost({"run", script.string()}, folder.Path());
  ::unsetenv("PANEL_PLATFORM_FAULTS");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, HasSubstr("cannot open the shared block \"KBX57\" (error 5)"));
  EXPECT_THAT(result.err, HasSubstr(script.string() + ":2: no shared block"));
}

TEST(ScriptExpectations, FailuresAreReportedAndTheRunFinishes) {
  test::TempFolder folder;
  const auto script = folder.Write("expect.panel", R"(load QM_tharsis.throttles
drag QM_tharsis.throttles 10 80
expect event 0x1011C 6000
expect event 0x1011D 1
expect var 128 6143.5
expect QM_tharsis.throttles Lever1 y 6143
expect QM_tharsis.throttles #2 y 6000 100
expect QM_tharsis.throttles @3,100 hidden
png after.png
)");
  const test::ProcessResult result = test::RunPanelhost({"run", script.string()}, folder.Path());
  EXPECT_EQ(result.exitCode, 1);
  const std::string file = script.string();
  EXPECT_EQ(result.err, file + ":3: expected event 0x1011C 6000, got value 6143\n" + file +
                            ":4: expected event 0x1011D 1, got no event 0x1011D\n" + file +
                            ":5: expected var 128 6143.5, got 6143\n" + file +
                            ":7: expected QM_tharsis.throttles Lever1 y 6000, got 6143\n" + file +
                            ":8: expected QM_tharsis.throttles Lever1 hidden, got shown\n");
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "after.png"));
}

TEST(ScriptTime, WaitsAndRampsRunAPassPerFrameOfPanelTime) {
  Panel panel(test::TestOptions(true));
  const Script script = Script::Parse(R"(load QM_tharsis.throttles
wait 2.5
ramp 128 0 1800 1
rate 4
wait 0.5
)",
                                      "time.panel", panel);
  std::ostringstream failures;
  EXPECT_EQ(script.Run(panel, failures), 0);
  // At 18 passes a second, 2.5 seconds give 45 and the ramp's one second gives 18; after rate 4
  // the half second gives 2, for 65 in all.
  EXPECT_EQ(panel.Passes(), 45u + 18u + 2u);
  EXPECT_EQ(panel.Variables().Value(128), 1800);

  EXPECT_NEAR(panel.Time(), 2.5 + 1 + 0.5, 1e-9);
}

TEST(ScriptTime, ARampMovesTheVariableLinearlyOverItsPasses) {
  Panel panel(test::TestOptions());
  // Going up, 1800 over 18 passes is 100 a pass; coming down in half the time takes 9 passes of
  // 200. The expectation between the two ramps checks that the first lands on its end value before
  // the second starts.
  const Script script = Script::Parse(
      "load QM_tharsis.throttles\nramp 128 0 1800 1\nexpect var 128 1800\nramp 128 1800 0 0.5\n",
      "ramp.panel", panel);
  std::ostringstream failures;
  EXPECT_EQ(script.Run(panel, failures), 0) << failures.str();
  EXPECT_EQ(panel.Passes(), 18u + 9u);
  EXPECT_EQ(panel.Variables().Value(128), 0);
}

TEST(ScriptNames, ElementsAreFoundByNameTreeNumberOrPosition) {
  Panel panel(test::TestOptions());
  // The drag raises lever 4 to 16383, and the next three lines reach that same element by its
  // name, its tree number and its position. The last line resolves @0,0, which works here because
  // one element sits there.
  const Script script = Script::Parse(R"(load QM_tharsis.throttles
drag QM_tharsis.throttles 150 0
expect QM_tharsis.throttles Lever4 y 16383
expect QM_tharsis.throttles #5 y 16383
expect QM_tharsis.throttles @141,100 y 16383
expect QM_tharsis.throttles @0,0 shown
)",
                                      "names.panel", panel);
  std::ostringstream failures;
  EXPECT_EQ(script.Run(panel, failures), 0) << failures.str();

  Panel probe(test::TestOptions());
  try {
    // In the probe gauge Backdrop and Early share position 0,0, so the position names no single
    // element. The error has to come from Parse, since Run is not called.
    Script::Parse("load " + test::kProbeGauge.string() + "\nexpect ProbeGauge @0,0 shown\n",
                  "probe.panel", probe);
    ADD_FAILURE() << "an ambiguous position resolved";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(),
                HasSubstr("probe.panel:2: several elements at @0,0: Backdrop, Early"));
  }
}

TEST(ScriptState, TheJsonStateHasEveryKindOfElementAndTheVariables) {
  test::TempFolder folder;
  // Variable 80 at 15 drives two elements: Doubled turns it into 30 for Dial, and Ball takes it as
  // its rotation. Echo has no variable; its 42.5 is written by Readout's value function. Bar's
  // callback adds 3 to its y of 4, so red starts at row 7 and row 6 still shows the backdrop.
  const auto script = folder.Write("state.panel", "load " + test::kProbeGauge.string() + R"(
set 80 15
set 46 0x48
pass
expect ProbeGauge Echo "42.5"
expect ProbeGauge pixel 2 7 0xFF0000
expect ProbeGauge pixel 2 6 0x0A141E
)");
  const test::ProcessResult result =
      test::RunPanelhost({"run", script.string(), "--json"}, folder.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto state = nlohmann::json::parse(result.out);
  const auto& elements = state["gauges"]["ProbeGauge"]["elements"];
  EXPECT_EQ(elements["Dial"],
            nlohmann::json::parse(R"({"kind": "needle", "angle": 30.0, "hidden": false})"));
  EXPECT_EQ(elements["Echo"],
            nlohmann::json::parse(R"({"kind": "text", "text": "42.5", "hidden": false})"));
  EXPECT_EQ(elements["Lamp"],
            nlohmann::json::parse(R"({"kind": "icon", "state": 0, "hidden": false})"));
  EXPECT_EQ(elements["#11"],
            nlohmann::json::parse(
                R"({"kind": "sprite", "x": 0.0, "y": -2.5, "rotation": 15.0, "hidden": false})"));
  EXPECT_EQ(elements["Backdrop"], nlohmann::json::parse(R"({"kind": "image", "hidden": false})"));
  EXPECT_EQ(state["variables"]["46"], 72);
  EXPECT_EQ(state["variables"]["80"], 15.0);
  EXPECT_EQ(state["events"], nlohmann::json::array());
  EXPECT_EQ(state["messages"], nlohmann::json::array());
  // panelhost run opens the instruments' block as a sibling would: fresh, so all zero.
  EXPECT_EQ(
      state["block"],
      nlohmann::json::parse(R"({"fdOn": 0, "fdHeadingSelect": 0, "altitudeReadoutSelect": 0})"));
}

}  // namespace
}  // namespace panel

namespace panel {
namespace {

// What panelhost run writes on stderr: one line for each message box of the state.
std::string MessageLines(const nlohmann::json& state) {
  std::string lines;
  for (const auto& message : state["messages"]) {
    std::string text = message["text"];
    // A line break in a message becomes a backslash and an n, which keeps each box on one line.
    // The replacement is two characters long, so the search resumes just after it.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
      text.replace(at, 1, "\\n");
    lines += message["caption"].get<std::string>() + ": " + text + "\n";
  }
  return lines;
}

TEST(ScriptState, MessagesTheModulesShowAreListedOldestFirstAndPrinted) {
  if (!Panel::HasPlatformLayer() || !std::filesystem::exists(test::kGaugeDir / "Vexo_EADI.gau"))
    GTEST_SKIP() << "needs the attitude director and the platform layer";
  // A simulator folder without the Sound folder: the attitude director's click sound cannot be
  // made, and it says so.
  test::TempFolder folder;
  const auto script = folder.Write("messages.panel", "load Vexo_EADI\npass\n");
  const test::ProcessResult result = test::RunPanelhost(
      {"run", script.string(), "--json", "--sim-dir", folder.Path().string()}, folder.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto state = nlohmann::json::parse(result.out);
  ASSERT_TRUE(state["messages"].is_array());
  // With an empty list MessageLines would return an empty string, and the comparison below could
  // pass without a message having been shown.
  ASSERT_FALSE(state["messages"].empty());
  EXPECT_EQ(result.err, MessageLines(state));
  EXPECT_EQ(state["sound"], nlohmann::json::parse(R"({"plays": 0, "rewinds": 0})"));
}

TEST(ScriptState, AudioLibraryLinesReachOnlyTheAudioDebugLog) {
  if (!Panel::HasPlatformLayer() || !std::filesystem::exists(test::kGaugeDir / "Vexo_EADI.gau"))
    GTEST_SKIP() << "needs the attitude director and the platform layer";
  // With its click file the attitude director opens the audio device, the system's one (--audio)
  // as on a user's machine: on one without a sound card, libasound has its say while SDL tries.
  test::TempFolder folder;
  std::filesystem::create_directory(folder.Path() / "Sound");
  std::filesystem::copy_file(PANEL_TEST_BUILD_DIR "/Sound/Vexo_Click1.wav",
                             folder.Path() / "Sound" / "Vexo_Click1.wav");
  const auto script = folder.Write("click.panel",
                                   "load Vexo_EADI\n"
                                   "click Vexo_EADI FdOnSwitchArea\n"
                                   "expect block fdOn 1\n");
  // A bare name takes the variable out of the child's environment and NAME=value sets it, so this
  // run has neither a chosen driver nor the debug log, whatever the caller had set.
  const test::ProcessResult quiet = test::RunPanelhost(
      {"run", script.string(), "--json", "--audio", "--sim-dir", folder.Path().string()},
      folder.Path(), {"SDL_AUDIODRIVER", "PANEL_AUDIO_DEBUG"});
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  const auto state = nlohmann::json::parse(quiet.out);
  EXPECT_EQ(quiet.err, MessageLines(state)) << "stderr holds the module's boxes and nothing else";
  EXPECT_EQ(quiet.err.find("ALSA lib"), std::string::npos) << quiet.err;

  const bool noDevice = !state["messages"].empty();
  // Libasound complains when no device opens, which a message box from the module and a missing
  // /dev/snd together indicate. Otherwise the second half has nothing to look for and is skipped;
  // the checks on the quiet run have been made by then.
  if (!noDevice || std::filesystem::exists("/dev/snd"))
    GTEST_SKIP() << "a sound card answered: libasound had nothing to say";
  const test::ProcessResult logged = test::RunPanelhost(
      {"run", script.string(), "--json", "--audio", "--sim-dir", folder.Path().string()},
      folder.Path(), {"SDL_AUDIODRIVER", "PANEL_AUDIO_DEBUG=1"});
  ASSERT_EQ(logged.exitCode, 0) << logged.err;
  EXPECT_NE(logged.err.find("ALSA lib"), std::string::npos)
      << "the debug log lost libasound's lines:\n"
      << logged.err;
  EXPECT_NE(logged.err.find(MessageLines(state)), std::string::npos) << logged.err;
}

}  // namespace
}  // namespace panel

namespace panel {
namespace {

TEST(ScriptBlock, WordsAreWrittenAndExpectedByNameOrOffsetAndShownInTheState) {
  Panel panel(test::TestOptions());
  panel.AttachBlock(std::make_unique<MemoryBlock>());
  // Names and offsets address the same words: the 2 written at offset 24 is read back as
  // fdHeadingSelect. Offset 32 is not among the three named words, so its 7 is absent from the
  // state. The last line expects 6 there, which gives one failure that reports the value found.
  const Script script = Script::Parse(R"(load QM_tharsis.throttles
block fdOn 1
block 24 0x2
block 32 7
expect block fdOn 1
expect block fdHeadingSelect 2
expect block 28 0
expect block 32 6
)",
                                      "block.panel", panel);
  std::ostringstream failures;
  EXPECT_EQ(script.Run(panel, failures), 1);
  EXPECT_EQ(failures.str(), "block.panel:8: expected block 32 6, got 7\n");
  const auto state = PanelState(panel);
  EXPECT_EQ(state["block"],
            nlohmann::ordered_json::parse(
                R"({"fdOn": 1, "fdHeadingSelect": 2, "altitudeReadoutSelect": 0})"));

  // Offset 32 is accepted above, but 36 lies past the last word and 22 is not a multiple of four;
  // fdOff is no known name and -4 is negative. A block is attached, so the refusals come from the
  // offsets and names themselves.
  for (const char* line : {"block 36 1", "block 22 1", "block fdOff 1", "expect block -4 0"}) {
    try {
      Script::Parse(line, "bad.panel", panel);
      ADD_FAILURE() << line << " accepted";
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), StartsWith("bad.panel:1: ")) << line;
    }
  }
}

}  // namespace
}  // namespace panel

namespace panel {
namespace {

TEST(ShippedScripts, TheThrottleScriptRunsClean) {
  // A copy, as its users are told to make: its picture lands beside it, not where it is run from.
  test::TempFolder folder;
  std::filesystem::create_directory(folder.Path() / "copy");
  const std::filesystem::path script = folder.Path() / "copy" / "levers.panel";
  std::filesystem::copy_file(
      std::filesystem::path(PANEL_TEST_SHARE_DIR) / "throttles" / "levers.panel", script);
  const test::ProcessResult result = test::RunPanelhost({"run", script.string()}, folder.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Empty stderr means no expectation failed and no gauge put up a message box.
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "copy" / "throttles.png"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "throttles.png"));
}

TEST(ScriptNames, AHashBeforeADigitIsATreeNumberElseAComment) {
  Panel panel(test::TestOptions());
  // A # followed by a digit is an element's tree number, so #2 stays an argument, while "# lever
  // 1" and "#no 3" are dropped as remarks. Four lines of text thus leave three to run.
  const Script script = Script::Parse(
      "# a comment\nload QM_tharsis.throttles   # the quadrant\n"
      "expect QM_tharsis.throttles #2 shown # lever 1\nexpect QM_tharsis.throttles #2 y 0 #no 3\n",
      "hash.panel", panel);
  ASSERT_EQ(script.Lines().size(), 3u) << "the comment line is dropped";
  std::ostringstream failures;
  EXPECT_EQ(script.Run(panel, failures), 0) << failures.str();
  // "#3" is a tree number wherever it stands, so as a trailing remark it is an argument too many.
  EXPECT_THROW(Script::Parse("expect var 128 0 0.5 #3\n", "hash.panel", panel), Error);
}

}  // namespace
}  // namespace panel
