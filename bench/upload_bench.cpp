// SPDX-License-Identifier: MIT
// panel_upload_bench: a front end's pass with nothing moving and with only the flight director's
// bars moving: the kept pictures composing and uploading only what changed, against the whole
// picture composed and uploaded each pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "bench/panel_file_bench.h"
#include "host/core/kept_panel.h"
#include "host/core/panel.h"
#include "host/panels/kept_window.h"
#include "host/panels/panel_layout.h"

namespace {

using namespace panel;
using namespace panel::panels;

constexpr const char* kPanel =
    "[Window Titles]\nWindow00=Main\n[Window00]\nfile=panel.bmp\n"
    "gauge00=Vexo_EADI, 10, 10\n"
    "gauge01=QM_tharsis.throttles, 460, 10\n";
constexpr int kWindowPercent = 150;  // the panel window drawn as a viewer at 1.5x shows it

struct Bench : bench::PanelFile {
  uint64_t passes = 0;
};

Bench& Shared() {
  static Bench bench;
  return bench;
}

// One pass; with `bars`, only the flight director's commanded bank and pitch change.
void Pass(bool bars) {
  Bench& bench = Shared();
  if (bars) {
    const double phase = static_cast<double>(++bench.passes) * 0.21;
    bench.panel->Variables().Set(79, 12 * std::sin(phase));  // commanded bank
    bench.panel->Variables().Set(77, 6 * std::cos(phase));   // commanded pitch
  }
  bench.panel->Pass();
}

// The texture a front end uploads to: rows of the picture copied in, as SDL_UpdateTexture does.
struct Texture {
  std::vector<uint32_t> pixels;
  double uploaded = 0;
  void Upload(const Framebuffer& picture, const render::PixelRect& rect) {
    pixels.resize(picture.pixels.size());
    uploaded += static_cast<double>((rect.right - rect.left) * (rect.bottom - rect.top));
    for (int64_t y = rect.top; y < rect.bottom; ++y) {
      const size_t at = static_cast<size_t>(y * picture.width + rect.left);
      std::memcpy(&pixels[at], &picture.pixels[at],
                  static_cast<size_t>(rect.right - rect.left) * sizeof(uint32_t));
    }
    benchmark::ClobberMemory();
  }
  // The pixels uploaded a pass, on average.
  void Report(benchmark::State& state) const {
    state.counters["uploaded"] = benchmark::Counter(uploaded, benchmark::Counter::kAvgIterations);
  }
};

enum Scenario { Still = 0, Bars = 1 };

// The gauge viewer: the panel picture at the gauges' own size.
void ViewerKept(benchmark::State& state) {
  const bool bars = state.range(0) == Bars;
  KeptPanel kept;
  Texture texture;
  for (auto _ : state) {
    Pass(bars);
    for (const render::PixelRect& rect : kept.Update(*Shared().panel))
      texture.Upload(kept.Picture(), rect);
  }
  texture.Report(state);
}

void ViewerWhole(benchmark::State& state) {
  const bool bars = state.range(0) == Bars;
  Texture texture;
  for (auto _ : state) {
    Pass(bars);
    const Framebuffer picture = Shared().panel->PanelPicture();
    texture.Upload(picture, {0, 0, picture.width, picture.height});
  }
  texture.Report(state);
}

// The panel viewer: the panel window composed at the screen's pixels.
void WindowKept(benchmark::State& state) {
  const bool bars = state.range(0) == Bars;
  Bench& bench = Shared();
  const PanelWindow& window = bench.layout->Windows()[0];
  const int32_t width = window.Width() * kWindowPercent / 100;
  const int32_t height = window.Height() * kWindowPercent / 100;
  KeptWindow kept;
  Texture texture;
  for (auto _ : state) {
    Pass(bars);
    for (const render::PixelRect& rect : kept.Update(*bench.panel, window, {}, width, height))
      texture.Upload(kept.Picture(), rect);
  }
  texture.Report(state);
}

void WindowWhole(benchmark::State& state) {
  const bool bars = state.range(0) == Bars;
  Bench& bench = Shared();
  const PanelWindow& window = bench.layout->Windows()[0];
  const int32_t width = window.Width() * kWindowPercent / 100;
  const int32_t height = window.Height() * kWindowPercent / 100;
  const Framebuffer backdrop = PanelLayout::BackdropAt(window, {}, width, height);
  Texture texture;
  for (auto _ : state) {
    Pass(bars);
    const Framebuffer picture = bench.layout->PictureAt(*bench.panel, window, {}, backdrop);
    texture.Upload(picture, {0, 0, picture.width, picture.height});
  }
  texture.Report(state);
}

// The pass alone, which every front end above includes.
void PassAlone(benchmark::State& state) {
  const bool bars = state.range(0) == Bars;
  for (auto _ : state) Pass(bars);
}

double Min(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

}  // namespace

int main(int argc, char** argv) {
  // The flags first: --help and a bad flag end the run inside, before any module is loaded.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Bench& bench = Shared();
  try {
    panel::bench::OpenPanelFile(bench, "panel-upload-bench", kPanel, 660, 431, 8);
    // The flight director on, so that its bars are drawn and follow their commands.
    Gauge* director = bench.panel->FindGauge("Vexo_EADI");
    if (!director || !bench.panel->Click(*director, {25, 90}))
      throw std::runtime_error("the flight director's switch did not take the click");
    for (int i = 0; i < 3; ++i) bench.panel->Pass();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "panel_upload_bench: %s\n", error.what());
    return 1;
  }
  struct Row {
    const char* name;
    void (*run)(benchmark::State&);
  } rows[] = {{"PassAlone", PassAlone},
              {"ViewerKept", ViewerKept},
              {"ViewerWhole", ViewerWhole},
              {"WindowKept", WindowKept},
              {"WindowWhole", WindowWhole}};
  for (const Row& row : rows)
    benchmark::RegisterBenchmark(row.name, row.run)
        ->ArgName("bars")
        ->Arg(Still)
        ->Arg(Bars)
        ->ComputeStatistics("min", Min)
        ->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench.Close();
  return 0;
}
