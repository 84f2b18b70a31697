// SPDX-License-Identifier: MIT
// The demo's picture of the panel, kept between looks: only what the gauges changed is drawn again.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "host/core/panel.h"
#include "host/render/kept_picture.h"

namespace panel::demo {

// Every gauge side by side in load order, top-aligned on black, as Panel::PanelPicture composes
// them, but each gauge's picture kept and brought up to its last drawn scene.
class PanelView {
 public:
  // The panel as last drawn; valid until the next update.
  const Framebuffer& Update(Panel& panel);

 private:
  struct Kept {
    const Gauge* gauge = nullptr;
    KeptPicture picture;
    Framebuffer whole;  // drawn by the panel when the scene's size is not the gauge's
  };
  std::vector<std::unique_ptr<Kept>> kept_;
  std::vector<std::pair<int32_t, int32_t>> layout_;  // each gauge's size when last composed
  Framebuffer picture_;
};

}  // namespace panel::demo
