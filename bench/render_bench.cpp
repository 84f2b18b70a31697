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

// Builds the synthetic scenes, registers the benchmarks that draw them, runs the selected ones
// round by round and prints the ratios. Registration stores a function with a pointer to its
// scene, and the drawing is timed later, inside RunSpecifiedBenchmarks. So the scenes must live
// until the last round is over, and one reporter gathers the times of all rounds. WithoutTexts
// keeps size and bitmaps and filters the element list, also dropping items that have no element.
GaugeScene WithoutTexts(const GaugeScene& scene) {
  GaugeScene copy;
  copy.size = scene.size;
  copy.bitmaps = scene.bitmaps;
  for (const SceneElement& item : scene.elements)
    if (item.element != nullptr && item.element->kind != Text) copy.elements.push_back(item);
  return copy;
}

namespace {

// Ours, pixman and the memset share this size, so that their times per frame can be divided by one
// another.
constexpr GaugeSize kFrame{430, 411};

void DrawOurs(benchmark::State& state, const GaugeScene* scene, RenderPath path) {
  Renderer renderer({.path = path});
  Framebuffer frame(kFrame.width, kFrame.height);
  renderer.Draw(*scene, frame);  // converts and caches outside the timing
  for (auto _ : state) {
    renderer.Draw(*scene, frame);
    // Makes the compiler assume that the pixels are read after every pass; otherwise it could drop
    // writes that nothing uses.
    benchmark::DoNotOptimize(frame.pixels.data());
    benchmark::ClobberMemory();
  }
}

void DrawPixman(benchmark::State& state, const GaugeScene* scene) {
  PixmanCompositor pixman;
  pixman.Prepare(*scene);
  Framebuffer frame(kFrame.width, kFrame.height);
  // Wraps the frame and converts whatever Prepare left, so that the loop times compositing alone.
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
    // The fill value changes with every pass and wraps from 255 to 0. size() counts pixels, hence
    // the factor to bytes.
    std::memset(frame.pixels.data(), ++value, frame.pixels.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(frame.pixels.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

// Draws the scene once each way at the time of the call, even if a filter later leaves these
// benchmarks out. The comparison is only printed; a large difference stops nothing.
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
    // Compares the three colour channels and ignores alpha. A pixel counts with its worst channel:
    // 0x102030 against 0x112035 differs by 1, 0 and 5, so by 5. The casts to int keep a negative
    // difference from wrapping.
    for (const int shift : {0, 8, 16})
      difference =
          std::max(difference, std::abs(static_cast<int>((ours.pixels[i] >> shift) & 0xFF) -
                                        static_cast<int>((theirs.pixels[i] >> shift) & 0xFF)));
    // Adds 1 for a difference of 3 or more; 2 still passes as equal.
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

// Has no pixman counterpart and draws no comparison, so it also suits scenes with texts.
void RegisterOursBenchmark(const std::string& name, const GaugeScene& scene) {
  benchmark::RegisterBenchmark(name.c_str(), DrawOurs, &scene, RenderPath::Fast)
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace panel::bench

namespace {

constexpr int kMostRounds = 100;

void PrintHelp() {
  benchmark::PrintDefaultHelp();
  std::printf(
      "          [--rounds=N]\n\n"
      "--rounds=N runs every selected benchmark once in each of N rounds (1 to %d), one round\n"
      "after the other, so that the k-th time of a benchmark and the k-th of its baseline are\n"
      "measured close together; the ratios after the run pair them round by round.\n",
      kMostRounds);
}

// Takes --rounds=N or --rounds N out of the arguments; 1 when it is not given, 0 when it is bad.
int TakeRounds(int& argc, char** argv) {
  int rounds = 1;
  // Arguments that stay are moved down in place, starting after the program's name: "--rounds 5
  // --help" leaves argc at 2 with --help in argv[1].
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const char* value = nullptr;
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      value = argv[i] + 9;
    } else if (std::strcmp(argv[i], "--rounds") == 0) {
      if (i + 1 == argc) {
        std::fprintf(stderr, "panel_bench: --rounds needs a number of rounds\n");
        return 0;
      }
      // Steps over the value too, so that it is not kept as an argument. If the option is
      // repeated, the last value holds.
      value = argv[++i];
    } else {
      argv[kept++] = argv[i];
      continue;
    }
    char* end = nullptr;
    const long parsed = std::strtol(value, &end, 10);
    // Refuses an empty value, trailing characters as in "3x", and numbers out of range; one too
    // large for long comes back as the largest long and fails the upper limit.
    if (end == value || *end != '\0' || parsed < 1 || parsed > kMostRounds) {
      std::fprintf(stderr, "panel_bench: --rounds takes a whole number from 1 to %d, not \"%s\"\n",
                   kMostRounds, value);
      return 0;
    }
    rounds = static_cast<int>(parsed);
  }
  argc = kept;
  // Keeps argv ending in a null pointer at its new, possibly shorter length.
  argv[argc] = nullptr;
  return rounds;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace panel;
  // Must come before the library sees the arguments, since ReportUnrecognizedArguments would
  // reject --rounds and end the run.
  const int rounds = TakeRounds(argc, argv);
  if (rounds == 0) return 1;
  // The flags first: --help and a bad flag end the run inside, before any module is loaded.
  benchmark::Initialize(&argc, argv, PrintHelp);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Lives in main's own scope because the registered benchmarks point at its scene until the last
  // round.
  testing::SceneBuilder synthetic;
  testing::BuildSyntheticAttitudeDirector(synthetic, false);
  testing::Pose(synthetic, {.pitch = 7.5, .bank = 25.0});
  bench::RegisterFrameBenchmarks("SyntheticFrame", synthetic.Scene());

  testing::SceneBuilder withTexts;
  testing::BuildSyntheticAttitudeDirector(withTexts, true);
  testing::Pose(withTexts, {.pitch = 7.5, .bank = 25.0});
  bench::RegisterOursBenchmark("SyntheticFrameWithTexts/Ours", withTexts.Scene());

  benchmark::RegisterBenchmark("Memset/Frame", bench::MemsetFrame)->Unit(benchmark::kMicrosecond);

#ifdef PANEL_BENCH_EXAMPLE_PANEL
  if (!bench::RegisterWindowComposeBenchmarks()) std::printf("the panel window is not measured\n");
#endif
  if (!bench::RegisterModuleBenchmarks(withTexts.Scene()))
    std::printf("Vexo_EADI not available: only the synthetic frame is measured\n");

  bench::RatioReporter reporter;
  // Every round adds its times to the same reporter, in the same order for each name, which is
  // what lets the k-th times be paired.
  for (int round = 0; round < rounds; ++round) benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  // Comes after the last round, because the module's benchmarks use its panel and gauge while they
  // run.
  bench::ReleaseModuleBenchmarks();
#ifdef PANEL_BENCH_EXAMPLE_PANEL
  bench::ReleaseWindowComposeBenchmarks();
#endif
  benchmark::Shutdown();
  return 0;
}
