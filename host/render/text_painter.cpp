// SPDX-License-Identifier: MIT
// Text elements: the buffer's string centred on one line in its box, over the box's background.
#include "host/render/text_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "host/render/pixels.h"

namespace panel::render {
namespace {

// Boxes beyond this are drawn straight into the frame rather than kept.
constexpr int64_t kLargestKeptBox = 1 << 22;
// A laid-out box not drawn for this many text draws is forgotten.
constexpr uint64_t kUnusedDraws = 1 << 16;

// The name may fill its whole array without a terminating zero, so the search stops at the array's
// size.
std::string_view FaceName(const TextElement& text) {
  return {text.fontName, strnlen(text.fontName, sizeof text.fontName)};
}

// The buffer's string: up to the terminating zero, never more than the element's maximum.
std::string_view Shown(const TextElement& text) {
  // A negative maximum must stop here: cast to size_t it would become a huge limit.
  if (text.buffer == nullptr || text.maxChars <= 0) return {};
  return {text.buffer, strnlen(text.buffer, static_cast<size_t>(text.maxChars))};
}

// Pixels to paint into: the box's top-left corner at (boxLeft, boxTop) of the target, drawing
// only inside clip.
struct PaintTarget {
  uint32_t* pixels;
  // Counted in pixels, not bytes: the frame's width, or the box's own width when a kept box is
  // painted.
  int64_t stride;
  int64_t boxLeft;
  int64_t boxTop;
  // Must already lie inside both the target's pixels and the box, because Paint checks nothing
  // further before it writes.
  PixelRect clip;
};

// Blends each channel by coverage out of 255; adding 127 rounds to nearest. White over black at
// coverage 128 gives (255 * 128 + 127) / 255 = 128, while 0 and 255 give exactly the lower and
// upper colour.
uint32_t Mix(uint32_t under, uint32_t over, uint32_t coverage) {
  const uint32_t keep = 255 - coverage;
  const auto channel = [&](int shift) {
    return (((under >> shift) & 0xFF) * keep + ((over >> shift) & 0xFF) * coverage + 127) / 255;
  };
  return kOpaque | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

// Fills the box with the background and blends the string's glyphs over it in the foreground,
// centred both ways on one line as the draw-text flags of every text ask.
void Paint(SizedFont& font, std::string_view shown, uint32_t foreground, uint32_t background,
           GaugeSize box, const PaintTarget& target) {
  if (target.clip.Empty()) return;
  for (int64_t y = target.clip.top; y < target.clip.bottom; ++y)
    std::fill(target.pixels + y * target.stride + target.clip.left,
              target.pixels + y * target.stride + target.clip.right, background);
  // The first pass only measures. It must add up the same kerning and advances as the drawing pass
  // below, or the string would sit off centre.
  int64_t width = 0;
  uint32_t previous = 0;
  for (const char c : shown) {
    const Glyph& glyph = font.GlyphFor(static_cast<unsigned char>(c));
    width += font.Kerning(previous, glyph.index) + glyph.advance;
    previous = glyph.index;
  }
  // Advances are in 64ths of a pixel, so adding 32 before the shift rounds to nearest: 95 becomes
  // 1 pixel, 96 becomes 2.
  const int64_t widthPixels = (width + 32) >> 6;
  // A string wider than its box gets a negative offset, so it spills over both sides and the clip
  // cuts it.
  const int64_t left = target.boxLeft + (box.width - widthPixels) / 2;
  const int64_t baseline = target.boxTop + (box.height - font.LineHeight()) / 2 + font.Ascent();
  int64_t pen = 0;
  previous = 0;
  for (const char c : shown) {
    const Glyph& glyph = font.GlyphFor(static_cast<unsigned char>(c));
    pen += font.Kerning(previous, glyph.index);
    previous = glyph.index;
    // The pen stays in 64ths and is rounded afresh for each glyph, so rounding errors do not add
    // up along the string.
    const int64_t glyphLeft = left + ((pen + 32) >> 6) + glyph.left;
    const int64_t glyphTop = baseline - glyph.top;
    // Cutting the glyph's box to the clip keeps the writes inside the target and the coverage
    // offsets below from going negative.
    const PixelRect area =
        PixelRect{glyphLeft, glyphTop, glyphLeft + glyph.width, glyphTop + glyph.height}.Intersect(
            target.clip);
    for (int64_t y = area.top; y < area.bottom; ++y) {
      const uint8_t* coverage = glyph.coverage.data() + (y - glyphTop) * glyph.width;
      uint32_t* row = target.pixels + y * target.stride;
      for (int64_t x = area.left; x < area.right; ++x) {
        const uint32_t cover = coverage[x - glyphLeft];
        if (cover != 0) row[x] = Mix(row[x], foreground, cover);
      }
    }
    pen += glyph.advance;
  }
}

}  // namespace

// Four fifths of the box height, rounded to nearest and held to 1..2048: a box 24 high gives (96 +
// 2) / 5 = 19. The 64-bit product cannot overflow.
int32_t LineHeightForBox(int32_t boxHeight) {
  return static_cast<int32_t>(std::clamp<int64_t>((int64_t{boxHeight} * 4 + 2) / 5, 1, 2048));
}

// A box as last drawn, with everything its pixels depend on.
struct TextPainter::Laid {
  std::string shown;
  // Compared over the whole array, so differing bytes after the terminator count as a change and
  // merely cause a repaint.
  char face[sizeof(TextElement::fontName)] = {};
  int32_t weight = 0;
  uint32_t foreground = 0;
  uint32_t background = 0;
  GaugeSize box{};
  std::vector<uint32_t> pixels;
  uint64_t lastDraw = 0;

  // Position is left out because the kept pixels are relative to the box: a text that only moves
  // is copied from the same pixels.
  bool Matches(const TextElement& text, std::string_view now) const {
    return shown == now && std::memcmp(face, text.fontName, sizeof face) == 0 &&
           weight == text.fontWeight && foreground == text.foreground &&
           background == text.background && box.width == text.box.width &&
           box.height == text.box.height;
  }
};

TextPainter::TextPainter() = default;
TextPainter::~TextPainter() = default;

FontLibrary& TextPainter::Fonts() {
  // Made on first use, so a painter that never draws text sets up no font library.
  if (!fonts_) fonts_ = std::make_unique<FontLibrary>();
  return *fonts_;
}

void TextPainter::Draw(const TextElement& text, bool cached, Framebuffer& frame,
                       const PixelRect& clip) {
  // Counts every call, even for an empty box; this is the clock that lastDraw and DropUnused
  // measure age by.
  ++draws_;
  if (text.box.width <= 0 || text.box.height <= 0) return;
  if (cached && int64_t{text.box.width} * text.box.height <= kLargestKeptBox)
    return DrawCached(text, frame, clip);
  const int64_t left = text.header.position.x;
  const int64_t top = text.header.position.y;
  const PaintTarget target{frame.pixels.data(), frame.width, left, top,
                           PixelRect{left, top, left + text.box.width, top + text.box.height}
                               .Intersect({0, 0, frame.width, frame.height})
                               .Intersect(clip)};
  Paint(Fonts().Font(FaceName(text), text.fontWeight, LineHeightForBox(text.box.height)),
        Shown(text), FrameColourFromBgr(text.foreground), FrameColourFromBgr(text.background),
        text.box, target);
}

void TextPainter::DrawCached(const TextElement& text, Framebuffer& frame, const PixelRect& clip) {
  // Keyed by the record's address, which says nothing about its contents; Matches catches a record
  // whose text or style has changed in place.
  std::unique_ptr<Laid>& laid = laid_[&text];
  if (!laid) laid = std::make_unique<Laid>();
  const std::string_view shown = Shown(text);
  if (laid->pixels.empty() || !laid->Matches(text, shown)) {
    laid->shown.assign(shown);
    std::memcpy(laid->face, text.fontName, sizeof laid->face);
    laid->weight = text.fontWeight;
    laid->foreground = text.foreground;
    laid->background = text.background;
    laid->box = text.box;
    laid->pixels.assign(static_cast<size_t>(text.box.width) * text.box.height, 0);
    // Painted whole, with the box's corner at 0, 0 and no regard to the caller's clip, so later
    // draws can copy any part of it.
    Paint(Fonts().Font(FaceName(text), text.fontWeight, LineHeightForBox(text.box.height)), shown,
          FrameColourFromBgr(text.foreground), FrameColourFromBgr(text.background), text.box,
          {laid->pixels.data(), text.box.width, 0, 0, {0, 0, text.box.width, text.box.height}});
  }
  laid->lastDraw = draws_;
  const int64_t left = text.header.position.x;
  const int64_t top = text.header.position.y;
  const PixelRect area = PixelRect{left, top, left + text.box.width, top + text.box.height}
                             .Intersect({0, 0, frame.width, frame.height})
                             .Intersect(clip);
  // Subtracting left and top turns frame coordinates into box ones: with the box at left -10,
  // copying starts from its column 10.
  for (int64_t y = area.top; y < area.bottom; ++y)
    std::memcpy(frame.pixels.data() + y * frame.width + area.left,
                laid->pixels.data() + (y - top) * text.box.width + (area.left - left),
                static_cast<size_t>(area.right - area.left) * sizeof(uint32_t));
}

void TextPainter::DropUnused() {
  // Age is counted in text draws, not frames: with 100 texts a frame, a box goes at the first
  // sweep after about 655 frames undrawn.
  std::erase_if(laid_,
                [&](const auto& entry) { return draws_ - entry.second->lastDraw > kUnusedDraws; });
}

}  // namespace panel::render
