// SPDX-License-Identifier: MIT
// The same gauge frame composited by pixman: the yardstick the renderer is measured against.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include "host/render/scene.h"

namespace panel::bench {

// Draws a scene's bitmaps OVER the frame in tree order with pixman: images, sliders and icons at
// their places, the needle and the sphere texture through pixman transforms with the bilinear
// filter, the texture through an a8 mask of the window, then the mask's coloured overlay. Texts
// are left out. Every bitmap is converted to premultiplied a8r8g8b8 once, in Prepare.
class PixmanCompositor {
 public:
  PixmanCompositor();
  ~PixmanCompositor();
  PixmanCompositor(const PixmanCompositor&) = delete;
  PixmanCompositor& operator=(const PixmanCompositor&) = delete;

  void Prepare(const GaugeScene& scene);
  void Draw(const GaugeScene& scene, Framebuffer& frame);

 private:
  struct Images;
  std::unique_ptr<Images> images_;
};

}  // namespace panel::bench
