// SPDX-License-Identifier: MIT
// panel_window_bench: one panel window of ten placed gauges drawn at several window sizes, as the
// panel viewer draws it each pass: the cost per window against the area drawn.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "bench/panel_file_bench.h"
#include "host/core/panel.h"
#include "host/panels/panel_layout.h"

namespace {

using namespace panel;
using namespace panel::panels;

// Five attitude directors and five throttle quadrants of several sizes on a 1400 x 800 panel:
// one module of each, as the simulator loads them, drawn into ten boxes.
constexpr const char* kPanel =
    "[Window Titles]\nWindow00=Ten gauges\n[Window00]\nfile=panel.bmp\n"
    "gauge00=Vexo_EADI, 10, 10\n"
    "gauge01=Vexo_EADI, 450, 10, 330\n"
    "gauge02=Vexo_EADI, 790, 10, 215\n"
    "gauge03=Vexo_EADI, 1010, 10, 380, 300\n"
    "gauge04=Vexo_EADI, 790, 240, 200\n"
    "gauge05=QM_tharsis.throttles, 10, 430\n"
    "gauge06=QM_tharsis.throttles, 200, 430, 276\n"
    "gauge07=QM_tharsis.throttles, 490, 430, 368\n"
    "gauge08=QM_tharsis.throttles, 870, 430, 230\n"
    "gauge09=QM_tharsis.throttles, 1110, 430, 92\n";

struct Bench : bench::PanelFile {};

Bench& Shared() {
  static Bench bench;
  return bench;
}

// The window drawn at state.range(0) percent of its own size: the gauges' pass, then the window
// composed at that size over its cached backdrop, as the viewer does each pass.
void PassAndWindow(benchmark::State& state) {
  Bench& bench = Shared();
  const PanelWindow& window = bench.layout->Windows()[0];
  const auto width = static_cast<int32_t>(window.Width() * state.range(0) / 100);
  const auto height = static_cast<int32_t>(window.Height() * state.range(0) / 100);
  DrawOptions options;
  const Framebuffer backdrop = PanelLayout::BackdropAt(window, options.outside, width, height);
  for (auto _ : state) {
    bench.panel->Pass();
    Framebuffer picture = bench.layout->PictureAt(*bench.panel, window, options, backdrop);
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  const double pixels = static_cast<double>(width) * height;
  state.counters["pixels"] = pixels;
  state.counters["ns_per_pixel"] =
      benchmark::Counter(pixels * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The least a window of that size can cost: its backdrop copied into a new picture.
void CopyOnly(benchmark::State& state) {
  const PanelWindow& window = Shared().layout->Windows()[0];
  const auto width = static_cast<int32_t>(window.Width() * state.range(0) / 100);
  const auto height = static_cast<int32_t>(window.Height() * state.range(0) / 100);
  const Framebuffer backdrop = PanelLayout::BackdropAt(window, {}, width, height);
  for (auto _ : state) {
    Framebuffer picture = backdrop;
    benchmark::DoNotOptimize(picture.pixels.data());
  }
}

// The pass and the two gauges' own pictures at their own size, which every window size shares.
void PassAndPictures(benchmark::State& state) {
  Panel& panel = *Shared().panel;
  for (auto _ : state) {
    panel.Pass();
    for (Gauge* gauge : panel.Gauges()) {
      Framebuffer picture = panel.Picture(*gauge);
      benchmark::DoNotOptimize(picture.pixels.data());
    }
  }
}

// The gauges' pass alone (update, generate, draw of the two modules): what every size shares.
void PassAlone(benchmark::State& state) {
  for (auto _ : state) Shared().panel->Pass();
}

}  // namespace

int main(int argc, char** argv) {
  // The flags first: --help and a bad flag end the run inside, before any module is loaded.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Bench& bench = Shared();
  try {
    panel::bench::OpenPanelFile(bench, "panel-window-bench", kPanel, 1400, 800, 120);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "panel_window_bench: %s\n", error.what());
    return 1;
  }
  benchmark::RegisterBenchmark("PassAlone", PassAlone)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("PassAndPictures", PassAndPictures)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PassAndWindow", PassAndWindow)
      ->ArgName("percent")
      ->Arg(50)
      ->Arg(100)
      ->Arg(150)
      ->Arg(200)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("CopyOnly", CopyOnly)
      ->ArgName("percent")
      ->Arg(50)
      ->Arg(100)
      ->Arg(150)
      ->Arg(200)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench.Close();
  return 0;
}
