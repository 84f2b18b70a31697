// SPDX-License-Identifier: MIT
// The benchmark run's console report and, after it, the speeds that matter as ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace panel::bench {

// Keeps every repetition's processor time per iteration by benchmark name: on a busy machine it
// varies less than the time on the clock. After the run, PrintRatios pairs the k-th time of a
// benchmark (a repetition, or a round of the whole run) with the k-th of its baseline and gives
// the minimum and median of the ratios. A run that reports only aggregates
// (--benchmark_report_aggregates_only, --benchmark_display_aggregates_only) hands it no single
// repetition: the ratios are then those of the medians of the repetitions, and say so.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter();
  void ReportRuns(const std::vector<Run>& runs) override;
  void PrintRatios() const;

 private:
  std::pair<const std::vector<double>*, bool> TimesOf(const std::string& name) const;

  // Every repetition's (or round's) time, and else the median of each set of repetitions.
  std::map<std::string, std::vector<double>> seconds_;
  std::map<std::string, std::vector<double>> medians_;
};

}  // namespace panel::bench
