// SPDX-License-Identifier: MIT
// A gauge's picture kept between frames: each update draws again only what changed.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "host/render/pixels.h"
#include "host/render/renderer.h"
#include "host/render/scene.h"

namespace panel {

// Compares each element's drawn values, hidden flag and text with the last frame's, and draws
// again only the union of the changed elements' old and new boxes, everything that overlaps them
// included, in tree order. The first frame, a change of size, of elements or of bitmaps, the plain
// drawing path and PANEL_RENDER_FULL=1 draw the whole frame. Pixel for pixel the frame is always
// what a whole draw of the scene on black makes.
class KeptPicture {
 public:
  explicit KeptPicture(RendererOptions options = {});

  // Brings the frame up to the scene; returns the rectangles drawn again, none when nothing
  // changed. They stay valid until the next update.
  std::span<const render::PixelRect> Update(const GaugeScene& scene);
  const Framebuffer& Frame() const { return frame_; }
  // Forgets the kept frame: the next update draws it whole.
  void Invalidate() { last_.clear(); }

 private:
  struct Drawn {
    const ElementHeader* element = nullptr;
    DrawnValues values;
    std::string text;  // a text element's buffer as drawn
    render::PixelRect box;
  };
  void DrawWhole(const GaugeScene& scene);
  bool SameElements(const GaugeScene& scene) const;

  Renderer renderer_;
  bool alwaysWhole_;
  Framebuffer frame_;
  const BitmapSet* bitmaps_ = nullptr;
  std::vector<Drawn> last_;
  std::vector<render::PixelRect> damage_;
};

}  // namespace panel
