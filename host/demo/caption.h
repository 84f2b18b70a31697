// SPDX-License-Identifier: MIT
// Captions on the demo's pictures: one line of Liberation Sans drawn into a frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "host/render/scene.h"

namespace panel::render {
class FontLibrary;
class SizedFont;
}  // namespace panel::render

namespace panel::demo {

class CaptionWriter {
 public:
  // A writer for lines of the given height in pixels (ascent plus descent). Throws Error when no
  // font can be opened.
  explicit CaptionWriter(int32_t lineHeight, bool bold = false);
  ~CaptionWriter();
  CaptionWriter(const CaptionWriter&) = delete;
  CaptionWriter& operator=(const CaptionWriter&) = delete;

  int32_t LineHeight() const;
  int32_t Width(std::string_view text);
  // Draws the text with its line's top-left corner at (x, top), blended over what is there;
  // whatever falls outside the frame is left out.
  void Draw(Framebuffer& frame, int32_t x, int32_t top, std::string_view text, uint32_t rgb);

 private:
  std::unique_ptr<render::FontLibrary> fonts_;
  render::SizedFont* font_ = nullptr;
};

// Fills a rectangle, clipped to the frame.
void FillBox(Framebuffer& frame, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rgb);

}  // namespace panel::demo
