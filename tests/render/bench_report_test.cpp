// SPDX-License-Identifier: MIT
// panel_bench run as a user runs it: the ratios after the run, whichever way the repetitions are
// reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace panel {
namespace {

TEST(BenchReport, RatiosFollowEveryRunAlsoWhenOnlyAggregatesAreReported) {
  const struct {
    std::vector<std::string> flags;
    const char* heading;  // how the ratios say what they pair
  } cases[] = {
      {{}, "the k-th time against the k-th (2 rounds)"},
      {{"--benchmark_report_aggregates_only=true"}, "the median of each set of repetitions"},
      {{"--benchmark_display_aggregates_only=true"}, "the median of each set of repetitions"},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    std::vector<std::string> argv = {
        PANEL_BENCH_PROGRAM, "--benchmark_filter=^(Memset/Frame|ModuleFrame/UpdateAndDraw)$",
        "--benchmark_repetitions=2", "--benchmark_min_time=0.001"};
    argv.insert(argv.end(), c.flags.begin(), c.flags.end());
    const test::ProcessResult result =
        test::FinishProcess(test::StartProcess(argv, folder.Path()), 600);
    const std::string flags = c.flags.empty() ? "no aggregate flag" : c.flags[0];
    ASSERT_EQ(result.exitCode, 0) << flags << "\n" << result.err;
    EXPECT_NE(result.out.find(c.heading), std::string::npos) << flags << "\n" << result.out;
    EXPECT_NE(result.out.find("ModuleFrame/UpdateAndDraw over Memset/Frame: min "),
              std::string::npos)
        << flags << "\n"
        << result.out;
  }
}

}  // namespace
}  // namespace panel
