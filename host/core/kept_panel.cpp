// SPDX-License-Identifier: MIT
// Composing the panel picture from kept gauge pictures, area by changed area.
#include "host/core/kept_panel.h"

#include <algorithm>

namespace panel {

// Works in three steps: match kept pictures to the panel's gauges, bring each picture up to date,
// then copy either everything or just the changed rectangles into the panel picture.
std::span<const render::PixelRect> KeptPanel::Update(Panel& panel) {
  damage_.clear();
  const std::vector<Gauge*> gauges = panel.Gauges();
  // A gauge removed or placed anew gets a picture of its own, drawn whole on its first look.
  std::vector<std::unique_ptr<Kept>> kept;
  kept.reserve(gauges.size());
  for (const Gauge* gauge : gauges) {
    // Gauges are matched by address. An entry already moved out leaves a null pointer behind in
    // kept_, hence the check before reading it.
    auto same = std::find_if(kept_.begin(), kept_.end(),
                             [&](const auto& k) { return k && k->gauge == gauge; });
    if (same != kept_.end()) {
      kept.push_back(std::move(*same));
    } else {
      kept.push_back(std::make_unique<Kept>());
      kept.back()->gauge = gauge;
    }
  }
  // Entries not carried over belong to gauges no longer on the panel, and their pictures are freed
  // here.
  kept_ = std::move(kept);

  struct Drawn {
    const Framebuffer* frame;
    std::span<const render::PixelRect> changed;
  };
  // Holds pointers into the Kept objects. These live on the heap behind unique_ptr and kept_ does
  // not change below, so they stay valid through the copy.
  std::vector<Drawn> drawn;
  std::vector<Placed> layout;
  int32_t width = 0, height = 0;
  for (const auto& k : kept_) {
    const GaugeScene& scene = k->gauge->DrawnScene();
    const GaugeSize size = k->gauge->Size();
    if (scene.size.width == size.width && scene.size.height == size.height) {
      const auto changed = k->picture.Update(scene);
      drawn.push_back({&k->picture.Frame(), changed});
    } else {
      k->whole = panel.Picture(*k->gauge);
      k->picture.Invalidate();
      // Stored in the Kept entry because the span made from it is read after this loop iteration
      // has ended.
      k->all = {0, 0, k->whole.width, k->whole.height};
      drawn.push_back({&k->whole, {&k->all, 1}});
    }
    layout.push_back({k->gauge, drawn.back().frame->width, drawn.back().frame->height});
    width += drawn.back().frame->width;
    height = std::max(height, drawn.back().frame->height);
  }
  // Where no gauge reaches stays black as long as the gauges keep their places.
  const bool whole = layout != layout_ || picture_.width != width || picture_.height != height;
  if (whole) {
    picture_ = Framebuffer(width, height);
    layout_ = std::move(layout);
    // One rectangle covers everything, so the copy loop adds no more in this case.
    if (width > 0 && height > 0) damage_.push_back({0, 0, width, height});
  }
  int32_t left = 0;
  for (const Drawn& gauge : drawn) {
    const Framebuffer& frame = *gauge.frame;
    const render::PixelRect area{0, 0, frame.width, frame.height};
    const std::span<const render::PixelRect> copied = whole ? std::span{&area, 1} : gauge.changed;
    for (const render::PixelRect& changed : copied) {
      const render::PixelRect rect = changed.Intersect(area);
      if (rect.Empty()) continue;
      const auto columns = static_cast<size_t>(rect.right - rect.left);
      // The 64-bit row keeps the index products from overflowing. With a 100-wide gauge at left
      // 200 in a 300-wide panel, row 5, column 10 is copied from index 510 to 1710.
      for (int64_t y = rect.top; y < rect.bottom; ++y)
        std::copy_n(&frame.pixels[static_cast<size_t>(y * frame.width + rect.left)], columns,
                    &picture_.pixels[static_cast<size_t>(y * width + left + rect.left)]);
      if (!whole) damage_.push_back({left + rect.left, rect.top, left + rect.right, rect.bottom});
    }
    left += frame.width;
  }
  return damage_;
}

}  // namespace panel
