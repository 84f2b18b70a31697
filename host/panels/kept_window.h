// SPDX-License-Identifier: MIT
// A panel window's picture kept between passes: only the boxes' parts whose gauges changed are
// resampled again.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "host/panels/panel_layout.h"
#include "host/render/kept_picture.h"

namespace panel::panels {

// Pixel for pixel always PanelLayout::PictureAt over PanelLayout::BackdropAt at the same size.
// Each placed gauge's picture is kept (KeptPicture); the window pixels its changed rectangles
// reach through the box's scale are composed again from the backdrop up, every box over them
// in placement order.
class KeptWindow {
 public:
  // Brings the window's picture at `width` x `height` up to the panel; returns the window
  // rectangles that changed (all of it when composed anew, none when nothing moved). They stay
  // valid until the next update.
  std::span<const render::PixelRect> Update(Panel& panel, const PanelWindow& window,
                                            const DrawOptions& options, int32_t width,
                                            int32_t height);
  const Framebuffer& Picture() const { return picture_; }
  // The next update composes the whole window.
  void Invalidate() { window_ = nullptr; }

 private:
  struct Kept {
    const Gauge* gauge = nullptr;
    KeptPicture picture;
    Framebuffer whole;  // drawn by the panel when the scene's size is not the gauge's
    bool kept = true;
    std::vector<render::PixelRect> changed;  // this pass's, in the gauge's pixels
    const Framebuffer& Frame() const { return kept ? picture.Frame() : whole; }
  };
  struct Placed {
    Kept* kept = nullptr;  // null: the gauge is not installed
    Box box;               // in the picture's pixels
  };
  std::vector<BoxedPicture> Boxed() const;
  void ComposeWhole();

  const PanelWindow* window_ = nullptr;
  uint32_t colour_ = 0;
  bool outsideImage_ = false;
  Sampling sampling_ = Sampling::Bilinear;
  Framebuffer backdrop_;
  Framebuffer picture_;
  std::vector<std::unique_ptr<Kept>> kept_;
  std::vector<Placed> placed_;
  std::vector<render::PixelRect> damage_;
};

}  // namespace panel::panels
