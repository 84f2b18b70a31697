// SPDX-License-Identifier: MIT
// An 8-bit palettised picture under construction, and its packing as a Windows bitmap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bitmaps {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

// Pixels are palette indices; a colour enters the palette the first time it is used, and more
// than 256 colours is an error, so every picture stays 8 bits per pixel.
class Canvas {
 public:
  Canvas(int width, int height, Rgb background = {});

  int Width() const { return width_; }
  int Height() const { return height_; }

  uint8_t Colour(Rgb colour);          // palette index of the colour, added if new
  void Set(int x, int y, Rgb colour);  // outside the picture: ignored
  Rgb Get(int x, int y) const;
  uint8_t Index(int x, int y) const { return pixels_[y * width_ + x]; }
  const std::vector<Rgb>& Palette() const { return palette_; }

 private:
  int width_;
  int height_;
  std::vector<Rgb> palette_;
  std::vector<uint8_t> pixels_;  // top row first
};

// The packed form a BITMAP resource has: 40-byte info header, 256-entry palette, bottom-up rows
// padded to four bytes. A .bmp file is this behind a 14-byte file header.
std::vector<uint8_t> PackedDib(const Canvas& canvas);
std::vector<uint8_t> BmpFile(const Canvas& canvas);

// One picture of a module, by its resource id.
struct ModulePicture {
  uint32_t id;
  Canvas canvas;
};

}  // namespace bitmaps
