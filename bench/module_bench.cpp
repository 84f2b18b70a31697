// The real attitude director: its frame drawn both ways, and its update through the host core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>

#include "bench/frame_benchmarks.h"
#include "host/core/panel.h"
#include "host/render/renderer.h"

namespace panel::bench {
namespace {

// A banked, pitched approach with the flight director on: every element has something to show.
void SetApproach(VariableStore& variables) {
  const struct {
    uint32_t id;
    double value;
  } values[] = {
      {78, 7.5},   {80, 25.0}, {77, -7.5},  {79, 25.0},   {61, 142.0},   {116, 135.0}, {74, 2400.0},
      {73, 731.5}, {2, 0.0},   {81, 95.0},  {107, 100.0}, {109, 2000.0}, {40, 30.0},   {41, -20.0},
      {46, 0x40},  {69, 12.0}, {70, -40.0}, {103, 1.0},   {106, 1.0},    {108, 1.0},   {354, 1.0},
  };
  for (const auto& value : values) variables.Set(value.id, value.value);
}

struct ModuleScenes {
  std::unique_ptr<Panel> panel;
  Gauge* gauge = nullptr;
  GaugeScene withTexts;
  GaugeScene withoutTexts;
};

ModuleScenes& Scenes() {
  static ModuleScenes scenes;
  return scenes;
}

void UpdateThroughTheCore(benchmark::State& state) {
  Panel& panel = *Scenes().panel;
  for (auto _ : state) panel.Pass();
}

}  // namespace

bool RegisterModuleBenchmarks() {
  ModuleScenes& scenes = Scenes();
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // the click sound needs a device, not a speaker
  std::error_code ignored;
  if (std::filesystem::exists(std::filesystem::path(PANEL_BENCH_RUN_DIR) / "Sound", ignored))
    std::filesystem::current_path(PANEL_BENCH_RUN_DIR, ignored);
  try {
    scenes.panel = std::make_unique<Panel>();
    scenes.gauge = &scenes.panel->Load("Vexo_EADI");
    SetApproach(scenes.panel->Variables());
    scenes.panel->Pass();
  } catch (const std::exception& error) {
    std::printf("Vexo_EADI could not be loaded: %s\n", error.what());
    scenes.panel.reset();
    return false;
  }
  scenes.withTexts = scenes.gauge->DrawnScene();
  scenes.withoutTexts = WithoutTexts(scenes.withTexts);
  RegisterFrameBenchmarks("ModuleFrame", scenes.withoutTexts);
  RegisterOursBenchmark("ModuleFrameWithTexts/Ours", scenes.withTexts);
  benchmark::RegisterBenchmark("ModuleUpdate/Pass", UpdateThroughTheCore)
      ->Unit(benchmark::kMicrosecond);
  if (!RegisterCallbackBenchmarks()) std::printf("the callbacks alone are not measured\n");
  return true;
}

void ReleaseModuleBenchmarks() {
  ReleaseCallbackBenchmarks();
  Scenes() = ModuleScenes{};
}

}  // namespace panel::bench
