// panel_bench: one attitude director frame drawn by the renderer and by pixman, and their ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "bench/frame_benchmarks.h"
#include "bench/pixman_baseline.h"
#include "host/render/renderer.h"
#include "tests/render/scene_builder.h"

namespace panel::bench {

GaugeScene WithoutTexts(const GaugeScene& scene) {
  GaugeScene copy;
  copy.size = scene.size;
  copy.bitmaps = scene.bitmaps;
  for (const SceneElement& item : scene.elements)
    if (item.element != nullptr && item.element->kind != Text) copy.elements.push_back(item);
  return copy;
}

namespace {

constexpr GaugeSize kFrame{430, 411};

void DrawOurs(benchmark::State& state, const GaugeScene* scene, RenderPath path) {
  Renderer renderer({.path = path});
  Framebuffer frame(kFrame.width, kFrame.height);
  renderer.Draw(*scene, frame);  // converts and caches outside the timing
  for (auto _ : state) {
    renderer.Draw(*scene, frame);
    benchmark::DoNotOptimize(frame.pixels.data());
    benchmark::ClobberMemory();
  }
}

void DrawPixman(benchmark::State& state, const GaugeScene* scene) {
  PixmanCompositor pixman;
  pixman.Prepare(*scene);
  Framebuffer frame(kFrame.width, kFrame.height);
  pixman.Draw(*scene, frame);
  for (auto _ : state) {
    pixman.Draw(*scene, frame);
    benchmark::DoNotOptimize(frame.pixels.data());
    benchmark::ClobberMemory();
  }
}

// Keeps every run's processor time per iteration by name, for the ratios printed at the end: on a
// busy machine it varies less than the time on the clock.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions the median stands for the benchmark; otherwise its one run does.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.str();
      if (median || !medians_.contains(name))
        seconds_[name] = run.GetAdjustedCPUTime() * Seconds(run.time_unit);
      if (median) medians_.insert(name);
    }
  }

  void PrintRatios() const {
    for (const auto& [name, seconds] : seconds_) {
      const std::string suffix = "/Ours";
      if (name.size() < suffix.size() ||
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      const std::string prefix = name.substr(0, name.size() - suffix.size());
      const auto pixman = seconds_.find(prefix + "/Pixman");
      if (pixman == seconds_.end()) continue;
      std::printf("%s, processor time: ours %.1f us, pixman %.1f us, pixman / ours = %.2fx\n",
                  prefix.c_str(), seconds * 1e6, pixman->second * 1e6, pixman->second / seconds);
    }
  }

 private:
  static double Seconds(benchmark::TimeUnit unit) {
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

  std::map<std::string, double> seconds_;
  std::set<std::string> medians_;
};

}  // namespace

void RegisterFrameBenchmarks(const std::string& prefix, const GaugeScene& scene) {
  // Both sides must draw the same picture for the times to compare.
  Framebuffer ours(kFrame.width, kFrame.height);
  Renderer({.path = RenderPath::Fast}).Draw(scene, ours);
  Framebuffer theirs(kFrame.width, kFrame.height);
  PixmanCompositor pixman;
  pixman.Prepare(scene);
  pixman.Draw(scene, theirs);
  size_t differing = 0;
  int worst = 0;
  for (size_t i = 0; i < ours.pixels.size(); ++i) {
    int difference = 0;
    for (const int shift : {0, 8, 16})
      difference =
          std::max(difference, std::abs(static_cast<int>((ours.pixels[i] >> shift) & 0xFF) -
                                        static_cast<int>((theirs.pixels[i] >> shift) & 0xFF)));
    differing += difference > 2;
    worst = std::max(worst, difference);
  }
  std::printf(
      "%s: pixman's frame differs from ours by more than 2 in %zu of %zu pixels (at most %d)\n",
      prefix.c_str(), differing, ours.pixels.size(), worst);
  benchmark::RegisterBenchmark((prefix + "/Ours").c_str(), DrawOurs, &scene, RenderPath::Fast)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark((prefix + "/OursGeneric").c_str(), DrawOurs, &scene,
                               RenderPath::Generic)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark((prefix + "/Pixman").c_str(), DrawPixman, &scene)
      ->Unit(benchmark::kMicrosecond);
}

void RegisterOursBenchmark(const std::string& name, const GaugeScene& scene) {
  benchmark::RegisterBenchmark(name.c_str(), DrawOurs, &scene, RenderPath::Fast)
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace panel::bench

int main(int argc, char** argv) {
  using namespace panel;
  testing::SceneBuilder synthetic;
  testing::BuildSyntheticAttitudeDirector(synthetic, false);
  testing::Pose(synthetic, {.pitch = 7.5, .bank = 25.0});
  bench::RegisterFrameBenchmarks("SyntheticFrame", synthetic.Scene());

  testing::SceneBuilder withTexts;
  testing::BuildSyntheticAttitudeDirector(withTexts, true);
  testing::Pose(withTexts, {.pitch = 7.5, .bank = 25.0});
  bench::RegisterOursBenchmark("SyntheticFrameWithTexts/Ours", withTexts.Scene());

  if (!bench::RegisterModuleBenchmarks())
    std::printf("Vexo_EADI not available: only the synthetic frame is measured\n");

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  bench::ReleaseModuleBenchmarks();
  benchmark::Shutdown();
  return 0;
}
