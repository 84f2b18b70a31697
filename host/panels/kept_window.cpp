// SPDX-License-Identifier: MIT
// The kept panel window: gauge changes mapped through their boxes and composed again there.
#include "host/panels/kept_window.h"

#include <algorithm>
#include <cmath>

namespace panel::panels {
namespace {

// As PictureAt scales a box from the window's own pixels to the picture's.
Box ScaledBox(const Box& box, double sx, double sy) {
  // Rounds a scaled edge and clamps it to plus or minus 2^30, so that the edge fits an int32_t.
  auto at = [](int64_t value, double scale) {
    return static_cast<int32_t>(std::clamp(std::lround(value * scale), -(1L << 30), 1L << 30));
  };
  // Both edges are scaled and the size is their difference, so boxes that touch still touch after
  // rounding. At scale 1.5, x 10 and width 5 give left 15, right 23 (from 22.5) and width 8, and a
  // neighbour at x 15 also starts at 23. A size never falls below 1.
  const int32_t left = at(box.x, sx), top = at(box.y, sy);
  return {left, top, std::max(1, at(int64_t{box.x} + box.width, sx) - left),
          std::max(1, at(int64_t{box.y} + box.height, sy) - top)};
}

// Right and bottom are exclusive; the sums are made in 64 bits so that they cannot overflow.
render::PixelRect RectOf(const Box& box) {
  return {box.x, box.y, int64_t{box.x} + box.width, int64_t{box.y} + box.height};
}

// Overlapping rectangles become their union, so that no pixel is composed twice.
void Merge(std::vector<render::PixelRect>& rects) {
  // Starts over after each union, because the grown rectangle may now reach one it missed before.
  // With spans 0..4, 6..10 and 3..7, the first joins the third into 0..7, and only the next round
  // joins that with 6..10. Each union removes a rectangle, so the loop ends.
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < rects.size() && !joined; ++i)
      for (size_t j = i + 1; j < rects.size() && !joined; ++j)
        if (!rects[i].Intersect(rects[j]).Empty()) {
          rects[i] = {std::min(rects[i].left, rects[j].left), std::min(rects[i].top, rects[j].top),
                      std::max(rects[i].right, rects[j].right),
                      std::max(rects[i].bottom, rects[j].bottom)};
          rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
          joined = true;
        }
  }
}

}  // namespace

std::span<const render::PixelRect> KeptWindow::Update(Panel& panel, const PanelWindow& window,
                                                      const DrawOptions& options, int32_t width,
                                                      int32_t height) {
  damage_.clear();
  width = std::max(width, 0);
  height = std::max(height, 0);
  // window_ is null at first and after Invalidate, which makes this true. When it is false, the
  // backdrop has exactly the requested size, and the partial path below relies on that for its
  // pixel indexes.
  bool whole = window_ != &window || backdrop_.width != width || backdrop_.height != height ||
               colour_ != options.outside.colour ||
               outsideImage_ != options.outside.image.has_value() || sampling_ != options.sampling;
  if (whole) {
    backdrop_ = PanelLayout::BackdropAt(window, options.outside, width, height);
    window_ = &window;
    colour_ = options.outside.colour;
    outsideImage_ = options.outside.image.has_value();
    sampling_ = options.sampling;
  }

  // Each installed gauge once, however often it is placed; a gauge gone or new is composed anew.
  std::vector<std::unique_ptr<Kept>> kept;
  std::vector<Placed> placed;
  const double sx = static_cast<double>(width) / std::max(window.Width(), 1);
  const double sy = static_cast<double>(height) / std::max(window.Height(), 1);
  for (const PlacedGauge& gauge : window.gauges) {
    const Gauge* found = panel.FindGauge(gauge.library->GaugeName());
    Placed place{nullptr, ScaledBox(gauge.box, sx, sy)};
    if (found) {
      // The null test is needed for kept_, where entries already moved to the new list leave empty
      // pointers behind.
      auto same = [&](const auto& k) { return k && k->gauge == found; };
      auto now = std::find_if(kept.begin(), kept.end(), same);
      if (now == kept.end()) {
        auto before = std::find_if(kept_.begin(), kept_.end(), same);
        if (before != kept_.end()) {
          kept.push_back(std::move(*before));
        } else {
          kept.push_back(std::make_unique<Kept>());
          kept.back()->gauge = found;
        }
        now = kept.end() - 1;
      }
      // Points at the heap object, not at the vector's slot, so it survives growth of the list and
      // the move into kept_.
      place.kept = now->get();
    }
    placed.push_back(place);
  }
  // Must run before kept_ is replaced: gauges dropped in this pass are still alive there, so a new
  // Kept cannot reuse an old address and pass for the same one.
  if (placed.size() != placed_.size()) whole = true;
  for (size_t i = 0; i < placed.size() && !whole; ++i)
    whole = placed[i].kept != placed_[i].kept || placed[i].box.x != placed_[i].box.x ||
            placed[i].box.y != placed_[i].box.y || placed[i].box.width != placed_[i].box.width ||
            placed[i].box.height != placed_[i].box.height;
  kept_ = std::move(kept);
  placed_ = std::move(placed);

  // Runs in full passes too, since Compose draws from the frames refreshed here. Each gauge is
  // refreshed once, even when several boxes show it.
  for (const auto& k : kept_) {
    const GaugeScene& scene = k->gauge->DrawnScene();
    const GaugeSize size = k->gauge->Size();
    k->changed.clear();
    k->kept = scene.size.width == size.width && scene.size.height == size.height;
    if (k->kept) {
      const auto rects = k->picture.Update(scene);
      k->changed.assign(rects.begin(), rects.end());
    } else {
      k->whole = panel.Picture(*k->gauge);
      // The kept picture did not follow this scene, so its contents must not be relied on when the
      // sizes match again.
      k->picture.Invalidate();
      k->changed.push_back({0, 0, k->whole.width, k->whole.height});
    }
  }

  if (whole) {
    Compose();
    damage_.assign(1, {0, 0, picture_.width, picture_.height});
    return damage_;
  }
  const render::PixelRect area{0, 0, width, height};
  for (const Placed& place : placed_) {
    if (!place.kept) continue;
    const Framebuffer& frame = place.kept->Frame();
    for (const render::PixelRect& changed : place.kept->changed) {
      // Maps the change from the gauge's pixels to the window's and clips it, which keeps the row
      // copies below inside the picture.
      const render::PixelRect reach =
          ReachOf(frame.width, frame.height, place.box, changed).Intersect(area);
      if (!reach.Empty()) damage_.push_back(reach);
    }
  }
  Merge(damage_);
  // Each damaged rectangle is first reset to the backdrop, then every installed box that overlaps
  // it is drawn again, changed or not. Drawing only the changed gauge would lose unchanged ones
  // lying above or below it.
  for (const render::PixelRect& rect : damage_) {
    const auto columns = static_cast<size_t>(rect.right - rect.left);
    for (int64_t y = rect.top; y < rect.bottom; ++y) {
      const size_t at =
          static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(rect.left);
      std::copy_n(&backdrop_.pixels[at], columns, &picture_.pixels[at]);
    }
    for (const Placed& place : placed_)
      if (place.kept && !RectOf(place.box).Intersect(rect).Empty())
        DrawScaled(place.kept->Frame(), place.box, sampling_, rect, picture_);
  }
  return damage_;
}

// Starts from a copy of the backdrop and draws in placement order, so later boxes cover earlier
// ones.
void KeptWindow::Compose() {
  picture_ = backdrop_;
  for (const Placed& place : placed_)
    if (place.kept) DrawScaled(place.kept->Frame(), place.box, sampling_, picture_);
}

}  // namespace panel::panels
