// SPDX-License-Identifier: MIT
// Drawing caption text with the renderer's fonts: FreeType glyphs blended into 32-bit pixels.
#include "host/demo/caption.h"

#include <algorithm>
#include <stdexcept>

#include "host/core/error.h"
#include "host/render/fonts.h"

namespace panel::demo {
namespace {

// Measures and paints single lines of text, and fills plain rectangles, in 32-bit frames. Width
// and Draw walk the text with the same pen, counted in 1/64 pixel and moved by kerning and
// advance, so a measured width matches where drawing ends. Draw sends each covered pixel inside
// the frame through Blend, which mixes the three colour channels separately and leaves the pixel
// opaque.
uint32_t Blend(uint32_t under, uint32_t rgb, uint32_t coverage) {
  auto channel = [&](int shift) {
    const uint32_t a = (under >> shift) & 0xFF;
    const uint32_t b = (rgb >> shift) & 0xFF;
    // Adding 127 before the division rounds to the nearest level: 100 under 200 at coverage 128
    // gives 38427 / 255 = 150.
    return ((a * (255 - coverage) + b * coverage + 127) / 255) << shift;
  };
  return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

}  // namespace

CaptionWriter::CaptionWriter(int32_t lineHeight, bool bold)
    : fonts_(std::make_unique<render::FontLibrary>()) {
  try {
    font_ = &fonts_->Font("Liberation Sans", bold ? 700 : 400, lineHeight);
  } catch (const std::runtime_error& error) {
    throw Error(std::string("captions: ") + error.what());
  }
}

// Defined here because the header only forward-declares FontLibrary, and unique_ptr needs the
// complete type to delete it.
CaptionWriter::~CaptionWriter() = default;

int32_t CaptionWriter::LineHeight() const { return font_->LineHeight(); }

int32_t CaptionWriter::Width(std::string_view text) {
  int64_t pen = 0;
  uint32_t previous = 0;
  for (unsigned char c : text) {
    const render::Glyph& glyph = font_->GlyphFor(c);
    // Index 0 stands for "nothing before", so the first glyph gets no kerning.
    if (previous) pen += font_->Kerning(previous, glyph.index);
    pen += glyph.advance;
    previous = glyph.index;
  }
  // Rounds 1/64 pixels to the nearest whole one: 100 units become 132 >> 6 = 2.
  return static_cast<int32_t>((pen + 32) >> 6);
}

void CaptionWriter::Draw(Framebuffer& frame, int32_t x, int32_t top, std::string_view text,
                         uint32_t rgb) {
  int64_t pen = static_cast<int64_t>(x) << 6;
  const int32_t baseline = top + font_->Ascent();
  uint32_t previous = 0;
  for (unsigned char c : text) {
    const render::Glyph& glyph = font_->GlyphFor(c);
    if (previous) pen += font_->Kerning(previous, glyph.index);
    // Only the drawn position is rounded; pen keeps its fraction, so rounding errors do not add up
    // along the line.
    const int32_t left = static_cast<int32_t>((pen + 32) >> 6) + glyph.left;
    const int32_t first = baseline - glyph.top;
    for (int32_t row = 0; row < glyph.height; ++row) {
      const int32_t y = first + row;
      if (y < 0 || y >= frame.height) continue;
      for (int32_t column = 0; column < glyph.width; ++column) {
        const int32_t px = left + column;
        if (px < 0 || px >= frame.width) continue;
        const uint32_t coverage = glyph.coverage[static_cast<size_t>(row) * glyph.width + column];
        if (coverage == 0) continue;
        uint32_t& pixel = frame.pixels[static_cast<size_t>(y) * frame.width + px];
        pixel = Blend(pixel, rgb, coverage);
      }
    }
    pen += glyph.advance;
    previous = glyph.index;
  }
}

void FillBox(Framebuffer& frame, int32_t x, int32_t y, int32_t width, int32_t height,
             uint32_t rgb) {
  const int32_t x0 = std::max(0, x), x1 = std::min(frame.width, x + width);
  const int32_t y0 = std::max(0, y), y1 = std::min(frame.height, y + height);
  for (int32_t row = y0; row < y1; ++row)
    std::fill(frame.pixels.begin() + static_cast<size_t>(row) * frame.width + x0,
              frame.pixels.begin() + static_cast<size_t>(row) * frame.width + x1,
              0xFF000000u | rgb);
}

}  // namespace panel::demo
