// SPDX-License-Identifier: MIT
// The panel's picture kept between passes, with the rectangles each pass changed: what the
// viewer uploads and the demo records.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "host/core/panel.h"
#include "host/render/kept_picture.h"

namespace panel {

// Panel::PanelPicture pixel for pixel (the gauges side by side in load order, top-aligned on
// black), each gauge's picture kept and brought up to its last drawn scene.
class KeptPanel {
 public:
  // Brings the picture up to the panel; returns the rectangles of it that changed (all of it when
  // composed anew, none when nothing moved), valid until the next update.
  std::span<const render::PixelRect> Update(Panel& panel);
  const Framebuffer& Picture() const { return picture_; }
  // The next update composes the whole picture.
  void Invalidate() { picture_ = Framebuffer(); }

 private:
  struct Kept {
    const Gauge* gauge = nullptr;
    KeptPicture picture;
    Framebuffer whole;  // drawn by the panel when the scene's size is not the gauge's
    render::PixelRect all;
  };
  struct Placed {
    const Gauge* gauge;
    int32_t width, height;
    bool operator==(const Placed&) const = default;
  };
  std::vector<std::unique_ptr<Kept>> kept_;
  std::vector<Placed> layout_;  // each gauge and its size when last composed
  Framebuffer picture_;
  std::vector<render::PixelRect> damage_;
};

}  // namespace panel
