// SPDX-License-Identifier: MIT
// panel_bench: attitude director frames drawn by the renderer and by pixman, and their ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/frame_benchmarks.h"
#include "bench/pixman_baseline.h"
#include "bench/ratio_report.h"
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

// One memset of a frame's buffer: the least any way of making a new frame must write.
void MemsetFrame(benchmark::State& state) {
  Framebuffer frame(kFrame.width, kFrame.height);
  uint8_t value = 0;
  for (auto _ : state) {
    std::memset(frame.pixels.data(), ++value, frame.pixels.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(frame.pixels.data());
    benchmark::ClobberMemory();
  }
}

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
  // The flags first: --help and a bad flag end the run inside, before any module is loaded.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  testing::SceneBuilder synthetic;
  testing::BuildSyntheticAttitudeDirector(synthetic, false);
  testing::Pose(synthetic, {.pitch = 7.5, .bank = 25.0});
  bench::RegisterFrameBenchmarks("SyntheticFrame", synthetic.Scene());

  testing::SceneBuilder withTexts;
  testing::BuildSyntheticAttitudeDirector(withTexts, true);
  testing::Pose(withTexts, {.pitch = 7.5, .bank = 25.0});
  bench::RegisterOursBenchmark("SyntheticFrameWithTexts/Ours", withTexts.Scene());

  benchmark::RegisterBenchmark("Memset/Frame", bench::MemsetFrame)->Unit(benchmark::kMicrosecond);

  if (!bench::RegisterModuleBenchmarks(withTexts.Scene()))
    std::printf("Vexo_EADI not available: only the synthetic frame is measured\n");

  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  bench::ReleaseModuleBenchmarks();
  benchmark::Shutdown();
  return 0;
}
