// SPDX-License-Identifier: MIT
// The kept panel window: gauge changes mapped through their boxes and composed again there.
#include "host/panels/kept_window.h"

#include <algorithm>
#include <cmath>

namespace panel::panels {
namespace {

// Overlapping rectangles become their union, so that no pixel is composed twice.
void Merge(std::vector<render::PixelRect>& rects) {
  // Each join can make a rectangle overlap one already checked, so the scan starts over after it
  // and ends only when a full pass joins nothing. A join also removes one rectangle, so the loop
  // must finish.
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < rects.size() && !joined; ++i)
      for (size_t j = i + 1; j < rects.size() && !joined; ++j)
        if (!rects[i].Intersect(rects[j]).Empty()) {
          // Reaching {0,0,4,4} and {2,2,6,6} gives {0,0,6,6}; the corners neither held are
          // composed too, which costs time but leaves the same pixels.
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
  // The window is told apart by its address, so the null that Invalidate() leaves there matches no
  // window and forces a whole pass.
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
  // The divisor is at least 1, so a window without extent does not divide by zero. A 400 pixel
  // wide window shown at 800 gives sx = 2.
  const double sx = static_cast<double>(width) / std::max(window.Width(), 1);
  const double sy = static_cast<double>(height) / std::max(window.Height(), 1);
  for (const PlacedGauge& gauge : window.gauges) {
    const Gauge* found = panel.FindGauge(gauge.library->GaugeName());
    Placed place{nullptr, ScaledBox(gauge.box, sx, sy)};
    if (found) {
      auto same = [&](const auto& k) { return k && k->gauge == found; };
      auto now = std::find_if(kept.begin(), kept.end(), same);
      if (now == kept.end()) {
        // A kept picture moves over by its pointer, so its address stays the same between passes.
        // The null left behind in kept_ is why `same` tests k first.
        auto before = std::find_if(kept_.begin(), kept_.end(), same);
        if (before != kept_.end()) {
          kept.push_back(std::move(*before));
        } else {
          kept.push_back(std::make_unique<Kept>());
          kept.back()->gauge = found;
        }
        now = kept.end() - 1;
      }
      place.kept = now->get();
    }
    // A gauge that is not installed still takes its place, so index i means the same placement in
    // both passes and installing it shows as a changed pointer.
    placed.push_back(place);
  }
  // This must run before kept_ and placed_ are replaced: the old entries are still alive here, so
  // a new one cannot share an address with one that is gone.
  if (placed.size() != placed_.size()) whole = true;
  for (size_t i = 0; i < placed.size() && !whole; ++i)
    whole = placed[i].kept != placed_[i].kept || placed[i].box.x != placed_[i].box.x ||
            placed[i].box.y != placed_[i].box.y || placed[i].box.width != placed_[i].box.width ||
            placed[i].box.height != placed_[i].box.height;
  kept_ = std::move(kept);
  placed_ = std::move(placed);

  // Runs even when the whole window is composed, since ComposeWhole reads these frames.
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
      // The kept picture did not follow this scene, so it must not be taken as current once the
      // sizes agree again.
      k->picture.Invalidate();
      k->changed.push_back({0, 0, k->whole.width, k->whole.height});
    }
  }

  if (whole) {
    ComposeWhole();
    damage_.assign(1, {0, 0, picture_.width, picture_.height});
    return damage_;
  }
  const render::PixelRect area{0, 0, width, height};
  for (const Placed& place : placed_) {
    if (!place.kept) continue;
    const Framebuffer& frame = place.kept->Frame();
    for (const render::PixelRect& changed : place.kept->changed) {
      // A box may stick out of the window, so its reach is cut to the picture; a gauge placed
      // twice adds its changes through both boxes.
      const render::PixelRect reach =
          ReachOf(frame.width, frame.height, place.box, changed).Intersect(area);
      if (!reach.Empty()) damage_.push_back(reach);
    }
  }
  Merge(damage_);
  // Every installed gauge goes in, not just the changed ones, because a rectangle is rebuilt from
  // the backdrop and would otherwise lose the others lying in it.
  const std::vector<BoxedPicture> boxed = Boxed();
  for (const render::PixelRect& rect : damage_)
    Compose(backdrop_, boxed, sampling_, rect, picture_);
  return damage_;
}

std::vector<BoxedPicture> KeptWindow::Boxed() const {
  std::vector<BoxedPicture> boxed;
  // The entries point into kept_, so the list is good only until the next update replaces it.
  for (const Placed& place : placed_)
    if (place.kept) boxed.push_back({&place.kept->Frame(), place.box});
  return boxed;
}

void KeptWindow::ComposeWhole() {
  if (picture_.width != backdrop_.width || picture_.height != backdrop_.height)
    picture_ = Framebuffer(backdrop_.width, backdrop_.height);
  const std::vector<BoxedPicture> boxed = Boxed();
  Compose(backdrop_, boxed, sampling_, {0, 0, picture_.width, picture_.height}, picture_);
}

}  // namespace panel::panels
