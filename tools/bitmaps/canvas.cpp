// SPDX-License-Identifier: MIT
// The palettised canvas and its packing as a Windows device-independent bitmap.
#include "tools/bitmaps/canvas.h"

#include <stdexcept>

namespace bitmaps {

namespace {

// Builds a picture as palette indices and writes it out as an uncompressed 8-bit Windows bitmap.
// Canvas collects colours as pixels are set, PackedDib serialises the header, palette and rows,
// and BmpFile puts a file header in front of that. The palette is written at its full 256 entries
// however few are used, so the pixels start at a fixed offset.
constexpr uint32_t InfoHeaderSize = 40;
constexpr uint32_t FileHeaderSize = 14;
constexpr uint32_t PaletteEntries = 256;
constexpr int32_t PixelsPerMetre = 2835;  // 72 dots per inch

// Low byte first, as bitmaps store numbers; bits above the lower 16 are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// Rounds up to a multiple of four: 13 gives 16, 430 gives 432, and 16 stays 16.
uint32_t RowStride(int width) { return (static_cast<uint32_t>(width) + 3) & ~3u; }

}  // namespace

Canvas::Canvas(int width, int height, Rgb background) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) {
    throw std::invalid_argument("a picture needs a positive size, not " + std::to_string(width) +
                                "x" + std::to_string(height));
  }
  // The palette is still empty here, so the background takes index 0.
  pixels_.assign(static_cast<size_t>(width) * height, Colour(background));
}

// A colour already present is found even when the palette is full; only a 257th distinct colour
// throws. The highest index is therefore 255, which fits the returned byte.
uint8_t Canvas::Colour(Rgb colour) {
  for (size_t index = 0; index < palette_.size(); ++index) {
    if (palette_[index] == colour) return static_cast<uint8_t>(index);
  }
  if (palette_.size() == PaletteEntries) {
    throw std::length_error("a picture of " + std::to_string(width_) + "x" +
                            std::to_string(height_) + " needs more than 256 colours");
  }
  palette_.push_back(colour);
  return static_cast<uint8_t>(palette_.size() - 1);
}

void Canvas::Set(int x, int y, Rgb colour) {
  // Returning before Colour keeps a pixel outside the picture from using up a palette entry.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = Colour(colour);
}

// Unlike Set, this has no bounds check, so x and y must lie inside the picture.
Rgb Canvas::Get(int x, int y) const { return palette_[Index(x, y)]; }

std::vector<uint8_t> PackedDib(const Canvas& canvas) {
  const uint32_t stride = RowStride(canvas.Width());
  // Padding counts: a 13x17 picture has a stride of 16 and an image size of 272.
  const uint32_t imageSize = stride * static_cast<uint32_t>(canvas.Height());
  std::vector<uint8_t> out;
  out.reserve(InfoHeaderSize + PaletteEntries * 4 + imageSize);
  Put32(out, InfoHeaderSize);
  Put32(out, static_cast<uint32_t>(canvas.Width()));
  Put32(out, static_cast<uint32_t>(canvas.Height()));  // positive: rows stored bottom-up
  Put16(out, 1);                                       // planes
  Put16(out, 8);                                       // bits per pixel
  Put32(out, 0);                                       // uncompressed
  Put32(out, imageSize);
  Put32(out, PixelsPerMetre);
  Put32(out, PixelsPerMetre);
  Put32(out, PaletteEntries);
  Put32(out, 0);  // every colour matters
  const auto& palette = canvas.Palette();
  for (uint32_t index = 0; index < PaletteEntries; ++index) {
    const Rgb colour = index < palette.size() ? palette[index] : Rgb{};
    // Palette entries are stored blue, green, red and a zero byte; entries past the used ones are
    // black.
    out.insert(out.end(), {colour.b, colour.g, colour.r, 0});
  }
  for (int y = canvas.Height() - 1; y >= 0; --y) {
    for (int x = 0; x < canvas.Width(); ++x) out.push_back(canvas.Index(x, y));
    for (uint32_t pad = static_cast<uint32_t>(canvas.Width()); pad < stride; ++pad) {
      out.push_back(0);
    }
  }
  return out;
}

std::vector<uint8_t> BmpFile(const Canvas& canvas) {
  const std::vector<uint8_t> dib = PackedDib(canvas);
  std::vector<uint8_t> out;
  out.reserve(FileHeaderSize + dib.size());
  out.push_back('B');
  out.push_back('M');
  Put32(out, FileHeaderSize + static_cast<uint32_t>(dib.size()));
  Put32(out, 0);
  // Where the pixels start: 14 + 40 + 1024 = 1078 bytes into the file.
  Put32(out, FileHeaderSize + InfoHeaderSize + PaletteEntries * 4);
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

}  // namespace bitmaps
