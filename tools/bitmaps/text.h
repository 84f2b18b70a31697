// SPDX-License-Identifier: MIT
// Lettering through FreeType: legends rendered antialiased onto a surface.
#pragma once

#include <memory>
#include <string>

#include "tools/bitmaps/surface.h"

namespace bitmaps {

// One font face, loaded from a file.
class Font {
 public:
  explicit Font(const std::string& path);  // throws with the path when the font cannot be read
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  struct Face;
  Face& Impl() const { return *face_; }

 private:
  std::unique_ptr<Face> face_;
};

// Draws UTF-8 `text` with the ink of its letters exactly `inkHeight` pixels tall (as tall as its
// tallest letter) and its ink centred on `centre`.
void DrawText(Surface& surface, const Font& font, const std::string& text, Point centre,
              double inkHeight, Rgb colour);

// Draws `text` as tall as fits inside `box`, narrowed if it must be to fit its width, ink
// centred in the box.
void DrawTextInBox(Surface& surface, const Font& font, const std::string& text, Box box,
                   Rgb colour);

}  // namespace bitmaps
