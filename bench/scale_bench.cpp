// SPDX-License-Identifier: MIT
// Many gauges at once: each frame costs what it draws, however many gauges the panel holds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/frame_benchmarks.h"
#include "host/render/kept_picture.h"
#include "host/render/renderer.h"

namespace panel::bench {
namespace {

// One gauge of the panel: its own copy of a scene, its kept picture, and the element that moves.
struct Instance {
  GaugeScene scene;
  KeptPicture kept{RendererOptions{.path = RenderPath::Fast}};
  size_t moving = 0;
  DrawnValues rest;
  bool moved = false;
};

std::vector<GaugeScene>& Kinds() {
  static std::vector<GaugeScene> kinds;
  return kinds;
}

// A needle turns, or else a slider slides: a small part of the gauge, as most passes change.
size_t MovingElement(const GaugeScene& scene) {
  for (const ElementKind kind : {Needle, Slider})
    for (size_t i = 0; i < scene.elements.size(); ++i) {
      const SceneElement& item = scene.elements[i];
      if (item.element != nullptr && !item.values.hidden && item.element->kind == kind) return i;
    }
  return scene.elements.size();
}

// Four degrees of a turn or six pixels of a slide, there and back.
void Move(Instance& gauge) {
  if (gauge.moving >= gauge.scene.elements.size()) return;
  SceneElement& item = gauge.scene.elements[gauge.moving];
  gauge.moved = !gauge.moved;
  item.values = gauge.rest;
  if (!gauge.moved) return;
  if (item.element->kind == Needle) {
    item.values.angle += 4.0;
    return;
  }
  const auto& slider = *reinterpret_cast<const SliderElement*>(item.element);
  if (slider.yScale != 0)
    item.values.y += 6.0 / slider.yScale;
  else if (slider.xScale != 0)
    item.values.x += 6.0 / slider.xScale;
}

// range(0) gauges, the scenes taken in turn; each pass moves one of them, or all of them.
void ManyGauges(benchmark::State& state, bool allMove) {
  const std::vector<GaugeScene>& kinds = Kinds();
  std::vector<std::unique_ptr<Instance>> gauges;
  int64_t pixels = 0;
  for (int64_t k = 0; k < state.range(0); ++k) {
    auto gauge = std::make_unique<Instance>();
    gauge->scene = kinds[static_cast<size_t>(k) % kinds.size()];
    gauge->moving = MovingElement(gauge->scene);
    if (gauge->moving < gauge->scene.elements.size())
      gauge->rest = gauge->scene.elements[gauge->moving].values;
    gauge->kept.Update(gauge->scene);  // the first picture is drawn whole, outside the timing
    pixels += int64_t{gauge->scene.size.width} * gauge->scene.size.height;
    gauges.push_back(std::move(gauge));
  }
  size_t turn = 0;
  int64_t drawn = 0;
  for (auto _ : state) {
    if (allMove) {
      for (const auto& gauge : gauges) Move(*gauge);
    } else {
      Move(*gauges[turn++ % gauges.size()]);
    }
    for (const auto& gauge : gauges)
      for (const render::PixelRect& area : gauge->kept.Update(gauge->scene))
        drawn += (area.right - area.left) * (area.bottom - area.top);
    benchmark::ClobberMemory();
  }
  using benchmark::Counter;
  state.counters["gauge_pixels"] = static_cast<double>(pixels);
  state.counters["drawn"] = Counter(static_cast<double>(drawn), Counter::kAvgIterations);
  // Processor time per pixel drawn again: flat when the cost follows the drawn area.
  state.counters["per_drawn"] =
      Counter(static_cast<double>(drawn), Counter::kIsRate | Counter::kInvert);
}

}  // namespace

void RegisterScaleBenchmarks(std::vector<GaugeScene> scenes) {
  if (scenes.empty()) return;
  Kinds() = std::move(scenes);
  for (const bool allMove : {false, true}) {
    benchmark::RegisterBenchmark(allMove ? "Scale/AllMove" : "Scale/OneMoves", ManyGauges, allMove)
        ->RangeMultiplier(4)
        ->Range(1, 64)
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace panel::bench
