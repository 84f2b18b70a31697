// SPDX-License-Identifier: MIT
// The real attitude director: its frame drawn both ways, its update through the host core, and
// whole and kept frames of update + draw.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "bench/frame_benchmarks.h"
#include "host/core/panel.h"
#include "host/render/kept_picture.h"
#include "host/render/renderer.h"

namespace panel::bench {
namespace {

struct Setting {
  uint32_t id;
  double value;
};

// A banked, pitched approach with the flight director on: every element has something to show.
constexpr Setting kApproach[] = {
    {78, 7.5},   {80, 25.0}, {77, -7.5},  {79, 25.0},   {61, 142.0},   {116, 135.0}, {74, 2400.0},
    {73, 731.5}, {2, 0.0},   {81, 95.0},  {107, 100.0}, {109, 2000.0}, {40, 30.0},   {41, -20.0},
    {46, 0x40},  {69, 12.0}, {70, -40.0}, {103, 1.0},   {106, 1.0},    {108, 1.0},   {354, 1.0},
};

// Frames where only some things change, every pass going back and forth between two settings.
// Other altitudes and marker beacons change the radio altitude and the marker letter and nothing
// else; other director commands move the two command bars and nothing else.
constexpr Setting kTextsBefore[] = {{73, 731.5}, {354, 1.0}};
constexpr Setting kTextsAfter[] = {{73, 740.0}, {354, 2.0}};
constexpr Setting kBarsBefore[] = {{77, -7.5}, {79, 25.0}};
constexpr Setting kBarsAfter[] = {{77, -5.5}, {79, 21.0}};

void Apply(VariableStore& variables, std::span<const Setting> settings) {
  for (const Setting& setting : settings) variables.Set(setting.id, setting.value);
}

struct ModuleScenes {
  std::unique_ptr<Panel> panel;
  Gauge* gauge = nullptr;
  GaugeScene withTexts;
  GaugeScene withoutTexts;
  GaugeScene throttles;  // the throttle quadrant's scene, its gauge removed again
};

ModuleScenes& Scenes() {
  static ModuleScenes scenes;
  return scenes;
}

// Back to the approach, so that every benchmark starts from the same frame.
const GaugeScene& Reset() {
  ModuleScenes& scenes = Scenes();
  Apply(scenes.panel->Variables(), kApproach);
  scenes.panel->Pass();
  return scenes.gauge->DrawnScene();
}

void UpdateThroughTheCore(benchmark::State& state) {
  Reset();
  Panel& panel = *Scenes().panel;
  for (auto _ : state) panel.Pass();
}

// A full redraw: the update, then the whole frame drawn again from black, texts and all.
void UpdateAndDraw(benchmark::State& state) {
  Panel& panel = *Scenes().panel;
  const Gauge& gauge = *Scenes().gauge;
  const GaugeScene& scene = Reset();
  Renderer renderer({.path = RenderPath::Fast});
  Framebuffer frame(scene.size.width, scene.size.height);
  const render::PixelRect whole{0, 0, frame.width, frame.height};
  renderer.DrawWithin(scene, frame, whole);  // converts and lays out outside the timing
  for (auto _ : state) {
    panel.Pass();
    renderer.DrawWithin(gauge.DrawnScene(), frame, whole);
    benchmark::DoNotOptimize(frame.pixels.data());
    benchmark::ClobberMemory();
  }
}

// The update, then the kept picture brought up to date, passes alternating between two settings.
void UpdateKept(benchmark::State& state, std::span<const Setting> before,
                std::span<const Setting> after) {
  Panel& panel = *Scenes().panel;
  const Gauge& gauge = *Scenes().gauge;
  KeptPicture kept({.path = RenderPath::Fast});
  kept.Update(Reset());
  int64_t drawn = 0;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    Apply(panel.Variables(), flip ? after : before);
    panel.Pass();
    for (const render::PixelRect& area : kept.Update(gauge.DrawnScene()))
      drawn += (area.right - area.left) * (area.bottom - area.top);
    benchmark::DoNotOptimize(kept.Frame().pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["drawn"] =
      benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kAvgIterations);
  Reset();
}

// The throttle quadrant's scene as loaded; its gauge goes again, so that passes stay the
// attitude director's alone. Its module stays open and keeps the bitmaps and records.
GaugeScene ThrottleScene(Panel& panel) {
  Gauge& throttles = panel.Load("QM_tharsis.throttles");
  panel.Pass();
  GaugeScene scene = throttles.DrawnScene();
  panel.Remove(throttles);
  return scene;
}

}  // namespace

bool RegisterModuleBenchmarks(const GaugeScene& synthetic) {
  ModuleScenes& scenes = Scenes();
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // the click sound needs a device, not a speaker
  std::error_code ignored;
  if (std::filesystem::exists(std::filesystem::path(PANEL_BENCH_RUN_DIR) / "Sound", ignored))
    std::filesystem::current_path(PANEL_BENCH_RUN_DIR, ignored);
  try {
    scenes.panel = std::make_unique<Panel>();
    scenes.gauge = &scenes.panel->Load("Vexo_EADI");
    Reset();
    Gauge& gauge = *scenes.gauge;
    scenes.panel->ClickArea(gauge, gauge.Library().ResolveArea("FdOnSwitchArea"));
    Reset();
    scenes.throttles = ThrottleScene(*scenes.panel);
  } catch (const std::exception& error) {
    std::printf("Vexo_EADI could not be loaded: %s\n", error.what());
    scenes.panel.reset();
    RegisterScaleBenchmarks({synthetic});
    return false;
  }
  scenes.withTexts = Reset();
  scenes.withoutTexts = WithoutTexts(scenes.withTexts);
  RegisterFrameBenchmarks("ModuleFrame", scenes.withoutTexts);
  RegisterOursBenchmark("ModuleFrameWithTexts/Ours", scenes.withTexts);
  benchmark::RegisterBenchmark("ModuleFrame/UpdateAndDraw", UpdateAndDraw)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ModuleFrame/NothingMoved", UpdateKept, std::span<const Setting>{},
                               std::span<const Setting>{})
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ModuleFrame/TextsMoved", UpdateKept,
                               std::span<const Setting>(kTextsBefore),
                               std::span<const Setting>(kTextsAfter))
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ModuleFrame/BarsMoved", UpdateKept,
                               std::span<const Setting>(kBarsBefore),
                               std::span<const Setting>(kBarsAfter))
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ModuleUpdate/Pass", UpdateThroughTheCore)
      ->Unit(benchmark::kMicrosecond);
  if (!RegisterCallbackBenchmarks()) std::printf("the callbacks alone are not measured\n");
  RegisterScaleBenchmarks({scenes.withTexts, scenes.throttles, synthetic});
  return true;
}

void ReleaseModuleBenchmarks() {
  ReleaseCallbackBenchmarks();
  Scenes() = ModuleScenes{};
}

}  // namespace panel::bench
