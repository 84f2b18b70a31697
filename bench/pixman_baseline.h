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
// filter, the texture with the frame clipped to the mask's window (a region), then the mask's
// coloured overlay. Texts are left out. Every bitmap is converted once, in Prepare: opaque ones
// and the texture to x8r8g8b8, see-through ones to premultiplied a8r8g8b8.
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
