// SPDX-License-Identifier: MIT
// Composing the demo's panel picture from kept gauge pictures.
#include "host/demo/panel_view.h"

#include <algorithm>

namespace panel::demo {

const Framebuffer& PanelView::Update(Panel& panel) {
  const std::vector<Gauge*> gauges = panel.Gauges();
  // A gauge removed or placed anew gets a picture of its own, drawn whole on its first look.
  std::vector<std::unique_ptr<Kept>> kept;
  kept.reserve(gauges.size());
  for (const Gauge* gauge : gauges) {
    auto same = std::find_if(kept_.begin(), kept_.end(),
                             [&](const auto& k) { return k && k->gauge == gauge; });
    if (same != kept_.end()) {
      kept.push_back(std::move(*same));
    } else {
      kept.push_back(std::make_unique<Kept>());
      kept.back()->gauge = gauge;
    }
  }
  kept_ = std::move(kept);

  std::vector<std::pair<int32_t, int32_t>> layout;
  int32_t width = 0, height = 0;
  std::vector<const Framebuffer*> frames;
  for (const auto& k : kept_) {
    const GaugeScene& scene = k->gauge->DrawnScene();
    const GaugeSize size = k->gauge->Size();
    const bool kept = scene.size.width == size.width && scene.size.height == size.height;
    if (kept) {
      k->picture.Update(scene);
    } else {
      k->whole = panel.Picture(*k->gauge);
      k->picture.Invalidate();
    }
    const Framebuffer& frame = kept ? k->picture.Frame() : k->whole;
    frames.push_back(&frame);
    layout.emplace_back(frame.width, frame.height);
    width += frame.width;
    height = std::max(height, frame.height);
  }
  // Where no gauge reaches stays black as long as the gauges keep their sizes.
  if (layout != layout_) {
    picture_ = Framebuffer(width, height);
    layout_ = std::move(layout);
  }
  int32_t left = 0;
  for (const Framebuffer* drawn : frames) {
    const Framebuffer& frame = *drawn;
    for (int32_t y = 0; y < frame.height; ++y)
      std::copy_n(&frame.pixels[static_cast<size_t>(y) * frame.width], frame.width,
                  &picture_.pixels[static_cast<size_t>(y) * width + left]);
    left += frame.width;
  }
  return picture_;
}

}  // namespace panel::demo
