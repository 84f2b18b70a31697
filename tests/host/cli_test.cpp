// SPDX-License-Identifier: MIT
// panelhost's command line: help that answers, a module's records listed, bad modules refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace panel {
namespace {

using ::testing::HasSubstr;

// Runs panelhost with different arguments and judges it from outside, by its exit code, standard
// output and standard error. Each test has its own temporary folder; the tests that need a panel
// script write it there and pass its path. Substrings and positions are compared where only part
// of the output matters, whole strings where an extra line has to fail the test.
TEST(Commandline, HelpNamesTheSubcommands) {
  test::TempFolder folder;
  const test::ProcessResult help = test::RunPanelhost({"--help"}, folder.Path());
  EXPECT_EQ(help.exitCode, 0);
  for (const char* subcommand : {"run", "info", "demo", "block", "view"})
    EXPECT_THAT(help.out, HasSubstr(subcommand));
  const test::ProcessResult runHelp = test::RunPanelhost({"run", "--help"}, folder.Path());
  EXPECT_EQ(runHelp.exitCode, 0);
  EXPECT_THAT(runHelp.out, HasSubstr("--json"));
  // With no arguments at all, any nonzero exit code passes; the exact code is left open.
  const test::ProcessResult nothing = test::RunPanelhost({}, folder.Path());
  EXPECT_NE(nothing.exitCode, 0);
}

TEST(Commandline, InfoListsTheRecordsInTreeAndListOrder) {
  test::TempFolder folder;
  const test::ProcessResult info = test::RunPanelhost({"info", test::kThrottles}, folder.Path());
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_THAT(info.out, HasSubstr("gauge \"QM_tharsis.throttles\", version 610, size 57"));
  EXPECT_THAT(info.out, HasSubstr("gauge size 184x160"));
  // The spaces are part of the match: Lever4 has two more before its name than Quadrant, so its
  // deeper indent is checked along with the record numbers.
  const size_t quadrant = info.out.find("#1   Quadrant");
  const size_t lever4 = info.out.find("#5     Lever4");
  // A failed find gives npos, the largest size_t, so a missing Lever4 would pass the order check
  // below; both must be found first.
  ASSERT_NE(quadrant, std::string::npos) << info.out;
  ASSERT_NE(lever4, std::string::npos) << info.out;
  EXPECT_LT(quadrant, lever4);
  EXPECT_THAT(info.out, HasSubstr("slider  image 0x100C at (141,100) flags Transparent|Erase"));
  EXPECT_THAT(info.out, HasSubstr("5 Child     box (139,0,47,159) cursor 5 help 0xA019 events "
                                  "LeftDrag handler Lever4Column"));
  EXPECT_THAT(info.out, HasSubstr("0x1003 41x37"));
}

TEST(Commandline, InfoOfWhatIsNotAGaugeIsOneErrorLine) {
  test::TempFolder folder;
  const test::ProcessResult info =
      test::RunPanelhost({"info", test::kNotAGauge.string()}, folder.Path());
  EXPECT_EQ(info.exitCode, 2);
  // The whole of standard error is compared, so a second line or a lost newline fails.
  EXPECT_EQ(info.err,
            test::kNotAGauge.string() + ": not a gauge module: it exports no Linkage record\n");
  EXPECT_EQ(info.out, "");
}

TEST(Commandline, TraceListsTheServiceCallsInOrder) {
  test::TempFolder folder;
  const auto script =
      folder.Write("trace.panel", "load QM_tharsis.throttles\ndrag QM_tharsis.throttles 10 80\n");
  const test::ProcessResult result =
      test::RunPanelhost({"run", script.string(), "--trace"}, folder.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const size_t install = result.err.find("InstallMouseAreas QM_tharsis.throttles 184x160\n");
  // Both lines are sought as one string, so the update must directly follow the event.
  const size_t event =
      result.err.find("SendEvent 0x1011C 6143\nUpdateElements QM_tharsis.throttles\n");
  const size_t kill = result.err.find("UnregisterMouseAreas QM_tharsis.throttles\n");
  ASSERT_NE(install, std::string::npos) << result.err;
  ASSERT_NE(event, std::string::npos) << result.err;
  EXPECT_LT(install, event);
  // The kill comes when the panel closes, after the trace is printed.
  EXPECT_EQ(kill, std::string::npos);
}

// The trace is the whole run's, every pass in order: the panel keeps each call until the end.
TEST(Commandline, TraceKeepsTheCallsOfEveryPass) {
  test::TempFolder folder;
  const auto script = folder.Write(
      "passes.panel", "load QM_tharsis.throttles\npass 3\ndrag QM_tharsis.throttles 23 80\n");
  const test::ProcessResult result =
      test::RunPanelhost({"run", script.string(), "--trace"}, folder.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string pass =
      "UpdateElements QM_tharsis.throttles\nGenerateElements QM_tharsis.throttles 0\n"
      "DrawElements QM_tharsis.throttles\n";
  // Setup comes once, then the script's three passes, then the drag's event and one further pass:
  // four in all. Equality fixes their count as well as their order.
  EXPECT_EQ(result.err,
            "InstallElements QM_tharsis.throttles 0x6A10\n"
            "InstallMouseAreas QM_tharsis.throttles 184x160\n"
            "RegisterMouseAreas QM_tharsis.throttles\n"
            "InitializeElements QM_tharsis.throttles\n" +
                pass + pass + pass + "SendEvent 0x1011C 6143\n" + pass);
}

}  // namespace
}  // namespace panel
