// SPDX-License-Identifier: MIT
// The benchmark run's console report and, after it, the speeds that matter as ratios.
#include "bench/ratio_report.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace panel::bench {
namespace {

// Collects the times of benchmark runs and prints them as ratios. ReportRuns passes the runs on to
// the console and files their times in seconds by name, repetitions in one map and medians in the
// other, adding to what earlier calls left. PrintRatios reads both maps through TimesOf, so it
// belongs after the last run. It prints the pairs it finds by name, then the rows of the two
// tables, and silently leaves out what was not measured.
double Seconds(benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kNanosecond:
      return 1e-9;
    case benchmark::kMicrosecond:
      return 1e-6;
    case benchmark::kMillisecond:
      return 1e-3;
    default:
      return 1.0;
  }
}

// One line of the summary: a benchmark's time against its baseline's, or the baseline's against
// the benchmark's when `faster` (how many times faster than the baseline).
struct RatioRow {
  const char* what;
  // Both names are looked up by exact match, so renaming a registered benchmark without changing
  // it here makes the row disappear.
  const char* measured;
  const char* baseline;
  // With 2 us measured against a baseline of 30 us, true gives 30 / 2 = 15x and false gives 2 /
  // 30, about 0.07x.
  bool faster;
  // Printed beside the result and not compared with it: a missed goal does not fail the run.
  const char* goal;
};

constexpr RatioRow kRows[] = {
    {"attitude director, update + whole draw, texts on, vs pixman drawing its layers bilinear",
     "ModuleFrame/UpdateAndDraw", "ModuleFrame/Pixman", true, ">= 10x faster"},
    {"attitude director's frame (no texts) vs pixman drawing its layers bilinear",
     "ModuleFrame/Ours", "ModuleFrame/Pixman", true, ">= 15x faster"},
    {"the example panel's main window at 100 % vs pixman composing it (SRC bilinear per box)",
     "PanelWindow/Ours/100", "PanelWindow/Pixman/100", true, ">= 1.5x faster"},
    {"the example panel's main window at 200 % vs pixman composing it (SRC bilinear per box)",
     "PanelWindow/Ours/200", "PanelWindow/Pixman/200", true, ">= 1.5x faster"},
    {"a frame where nothing moved (update + kept picture) vs one memset of the frame",
     "ModuleFrame/NothingMoved", "Memset/Frame", false, "<= 1x"},
    {"a frame where only texts changed vs one memset of the frame", "ModuleFrame/TextsMoved",
     "Memset/Frame", false, "<= 3x"},
    {"a frame where only the command bars moved vs one memset of the frame",
     "ModuleFrame/BarsMoved", "Memset/Frame", false, "<= 3x"},
    {"a full redraw (update + whole draw, texts on) vs one memset of the frame",
     "ModuleFrame/UpdateAndDraw", "Memset/Frame", false, "<= 5x"},
};

// Times that have a goal of their own.
struct TimeRow {
  const char* what;
  const char* measured;
  const char* goal;
};

constexpr TimeRow kTimes[] = {
    {"the module's update pass through the host", "ModuleUpdate/Pass", "< 1 us"},
};

// Works on a copy, since sorting the stored times would destroy the order by which they are
// paired. The list must not be empty. An even count takes the mean of the middle two: 10, 1, 3, 2
// gives 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

// Colour codes go to a terminal and not into a redirected file or pipe.
RatioReporter::RatioReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // A failed run has no meaningful time, and a filed one would distort the ratios.
    if (run.error_occurred) continue;
    // The adjusted time is per iteration in the run's own unit, so 2.5 in microseconds is stored
    // as 2.5e-6 and benchmarks with different units can be compared.
    const double seconds = run.GetAdjustedCPUTime() * Seconds(run.time_unit);
    // The run name lacks the aggregate's suffix, so a median is filed under the same key as its
    // repetitions. Other aggregates, such as the mean, are dropped.
    if (run.run_type == Run::RT_Iteration)
      seconds_[run.run_name.str()].push_back(seconds);
    else if (run.aggregate_name == "median")
      medians_[run.run_name.str()].push_back(seconds);
  }
}

// A benchmark's times: its repetitions' when they were reported, else the medians of its sets of
// repetitions, and whether they are those medians; none when the run did not report it.
std::pair<const std::vector<double>*, bool> RatioReporter::TimesOf(const std::string& name) const {
  // Repetitions win over medians when both were reported. The pointer leads into the map, whose
  // entries stay in place while PrintRatios reads them.
  if (const auto found = seconds_.find(name); found != seconds_.end())
    return {&found->second, false};
  if (const auto found = medians_.find(name); found != medians_.end())
    return {&found->second, true};
  return {nullptr, false};
}

void RatioReporter::PrintRatios() const {
  // The older lines: every "<prefix>/Ours" against its "<prefix>/Pixman".
  std::vector<std::string> names;
  for (const auto* times : {&seconds_, &medians_})
    for (const auto& entry : *times) names.push_back(entry.first);
  std::sort(names.begin(), names.end());
  // A name stands in both maps when repetitions and aggregates were reported, and would otherwise
  // be printed twice.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) {
    const std::string suffix = "/Ours";
    // The name must end this way: "ModuleFrame/OursGeneric" and "PanelWindow/Ours/100" do not
    // match.
    if (!name.ends_with(suffix)) continue;
    const std::string prefix = name.substr(0, name.size() - suffix.size());
    const auto [times, ofMedians] = TimesOf(name);
    const auto [pixman, pixmanOfMedians] = TimesOf(prefix + "/Pixman");
    // Skips scenes without a pixman side, and pairs where one side has single times and the other
    // medians of sets.
    if (pixman == nullptr || ofMedians != pixmanOfMedians) continue;
    const double ours = Median(*times), theirs = Median(*pixman);
    std::printf("%s, processor time: ours %.1f us, pixman %.1f us, pixman / ours = %.2fx\n",
                prefix.c_str(), ours * 1e6, theirs * 1e6, theirs / ours);
  }
  bool headed = false;
  for (const RatioRow& row : kRows) {
    const auto [measured, ofMedians] = TimesOf(row.measured);
    const auto [baseline, baselineOfMedians] = TimesOf(row.baseline);
    if (measured == nullptr || baseline == nullptr || ofMedians != baselineOfMedians) continue;
    // If one side has fewer times, the surplus of the other has no partner and is left out of the
    // ratios.
    const size_t rounds = std::min(measured->size(), baseline->size());
    std::vector<double> ratios;
    for (size_t k = 0; k < rounds; ++k) {
      const double a = (*measured)[k], b = (*baseline)[k];
      ratios.push_back(row.faster ? b / a : a / b);
    }
    // The heading waits for the first row that can be printed, so a filtered run without such rows
    // shows none.
    if (!headed) {
      if (ofMedians)
        std::printf(
            "\nRatios of processor time, the median of each set of repetitions against its "
            "baseline's (only aggregates were reported, no single repetition; %zu set%s):\n",
            rounds, rounds == 1 ? "" : "s");
      else
        std::printf("\nRatios of processor time, the k-th time against the k-th (%zu rounds):\n",
                    rounds);
      headed = true;
    }
    // The two names swap along with the division, so that the text names numerator and denominator
    // as they were used. The median of the ratios need not equal the ratio of the medians printed
    // after it.
    std::printf(
        "  %s\n    %s over %s: min %.2fx, median %.2fx, max %.2fx (%s); median times "
        "%.3f us and %.3f us\n",
        row.what, row.faster ? row.baseline : row.measured,
        row.faster ? row.measured : row.baseline, *std::min_element(ratios.begin(), ratios.end()),
        Median(ratios), *std::max_element(ratios.begin(), ratios.end()), row.goal,
        Median(*measured) * 1e6, Median(*baseline) * 1e6);
  }
  // These times have no baseline, so they appear even when no ratio could be formed.
  for (const TimeRow& row : kTimes) {
    const auto [times, ofMedians] = TimesOf(row.measured);
    if (times == nullptr) continue;
    std::printf("  %s\n    %s%s: min %.3f us, median %.3f us (%s)\n", row.what, row.measured,
                ofMedians ? " (medians of its repetitions)" : "",
                *std::min_element(times->begin(), times->end()) * 1e6, Median(*times) * 1e6,
                row.goal);
  }
}

}  // namespace panel::bench
