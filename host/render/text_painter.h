// SPDX-License-Identifier: MIT
// Text elements: the buffer's string centred on one line in its box, over the box's background.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "frame/gauge.h"
#include "host/render/fonts.h"
#include "host/render/pixels.h"
#include "host/render/scene.h"

namespace panel::render {

// The line height for a text box: about 16 pixels in the 20-pixel boxes, in step with the box.
int32_t LineHeightForBox(int32_t boxHeight);

class TextPainter {
 public:
  TextPainter();
  ~TextPainter();

  // With cached set, a box is laid out and rasterised once per string and style and then copied.
  // Only pixels inside clip (within the frame) are drawn.
  void Draw(const TextElement& text, bool cached, Framebuffer& frame, const PixelRect& clip);
  void DropUnused();

 private:
  struct Laid;
  FontLibrary& Fonts();
  void DrawCached(const TextElement& text, Framebuffer& frame, const PixelRect& clip);

  std::unique_ptr<FontLibrary> fonts_;  // started at the first text
  std::unordered_map<const TextElement*, std::unique_ptr<Laid>> laid_;
  uint64_t draws_ = 0;
};

}  // namespace panel::render
