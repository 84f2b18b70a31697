// SPDX-License-Identifier: MIT
// FreeType lettering: UTF-8 decoding, a coverage raster of the whole string, and its placement.
#include "tools/bitmaps/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace bitmaps {

// Turns a UTF-8 string into antialiased letters painted on a Surface. Both public draw functions
// share one path: Render decodes the text, lays out its glyphs in a coverage raster and measures
// the ink, and Place then blends that raster into the surface with the ink centred. What differs
// is the search for a size, which renders the whole string again for each candidate and measures
// the result. The FreeType handles live as long as the Font, and each render changes the pixel
// size set on its face.
struct Font::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

Font::Font(const std::string& path) : face_(std::make_unique<Face>()) {
  if (FT_Init_FreeType(&face_->library) != 0) {
    throw std::runtime_error("FreeType could not start");
  }
  if (FT_New_Face(face_->library, path.c_str(), 0, &face_->face) != 0) {
    // A throwing constructor never reaches ~Font, and Face has no destructor of its own, so the
    // library is released by hand here.
    FT_Done_FreeType(face_->library);
    throw std::runtime_error("cannot read the font " + path);
  }
}

Font::~Font() {
  // The face goes first: closing the library destroys the faces it still owns, which would leave
  // this handle dangling.
  FT_Done_Face(face_->face);
  FT_Done_FreeType(face_->library);
}

namespace {

std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length. For bytes C3 A9, C3 >> 5 is 6, so the
    // length is 2; the mask 0x1F leaves 3, and (3 << 6) | 0x29 gives U+00E9.
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
    if (i + length > text.size()) throw std::invalid_argument("broken UTF-8 in \"" + text + "\"");
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) code = (code << 6) | (text[i + k] & 0x3F);
    out.push_back(code);
    i += length;
  }
  return out;
}

// The string rendered at one pixel size: coverage 0..255 in a raster and its ink's bounds.
struct Raster {
  int width = 0, height = 0;
  int inkLeft = 0, inkTop = 0, inkRight = 0, inkBottom = 0;  // half-open
  std::vector<uint8_t> coverage;
};

Raster Render(const Font& font, const std::string& text, int pixelSize, int pixelWidth = 0) {
  FT_Face face = font.Impl().face;
  // A pixelWidth of 0 tells FreeType to use the same value as the height, which leaves the letters
  // unnarrowed.
  FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(pixelWidth), static_cast<FT_UInt>(pixelSize));
  const std::u32string codes = DecodeUtf8(text);
  Raster raster;
  // One pixelSize per letter plus one as a margin at each end; the pen starts after the left
  // margin. Ink that still falls outside is dropped in the copy loop.
  raster.width = pixelSize * static_cast<int>(codes.size() + 2);
  raster.height = pixelSize * 3;
  raster.coverage.assign(static_cast<size_t>(raster.width) * raster.height, 0);
  const int baseline = pixelSize * 2;
  int penX = pixelSize;  // 26.6 kerning is added below in whole pixels after rounding
  FT_UInt previous = 0;
  for (char32_t code : codes) {
    const FT_UInt glyph = FT_Get_Char_Index(face, code);
    if (glyph == 0) {
      throw std::invalid_argument("the font has no letter U+" + std::to_string(code));
    }
    if (previous && FT_HAS_KERNING(face)) {
      FT_Vector kerning;
      FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kerning);
      penX += static_cast<int>(kerning.x >> 6);
    }
    if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0) {
      throw std::runtime_error("FreeType could not render U+" + std::to_string(code));
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      for (unsigned column = 0; column < bitmap.width; ++column) {
        const int x = penX + slot->bitmap_left + static_cast<int>(column);
        const int y = baseline - slot->bitmap_top + static_cast<int>(row);
        if (x < 0 || y < 0 || x >= raster.width || y >= raster.height) continue;
        uint8_t& cell = raster.coverage[static_cast<size_t>(y) * raster.width + x];
        // Neighbouring glyphs may overlap, so the stronger coverage wins; plain assignment would
        // let a glyph's empty corner erase the letter before it.
        cell = std::max(cell, bitmap.buffer[row * bitmap.pitch + column]);
      }
    }
    penX += static_cast<int>(slot->advance.x >> 6);
    previous = glyph;
  }
  // Left and top start at the far edges so that the first ink pixel pulls them in. Right and
  // bottom stay 0 until ink is found, which is how blank text is detected below.
  raster.inkLeft = raster.width;
  raster.inkTop = raster.height;
  for (int y = 0; y < raster.height; ++y) {
    for (int x = 0; x < raster.width; ++x) {
      // Pixels under about a quarter coverage don't count towards the bounds, though Place still
      // paints them.
      if (raster.coverage[static_cast<size_t>(y) * raster.width + x] < 64) continue;
      raster.inkLeft = std::min(raster.inkLeft, x);
      raster.inkTop = std::min(raster.inkTop, y);
      raster.inkRight = std::max(raster.inkRight, x + 1);
      raster.inkBottom = std::max(raster.inkBottom, y + 1);
    }
  }
  if (raster.inkRight == 0) throw std::invalid_argument("\"" + text + "\" has no ink");
  return raster;
}

void Place(Surface& surface, const Raster& raster, Point centre, Rgb colour) {
  surface.Protect(colour);
  // Centres the ink, not the raster. With ink from 10 to 20 and a centre of 50 the offset is 35,
  // so the ink covers 45 to 55.
  const int offsetX =
      static_cast<int>(std::lround(centre.x - (raster.inkLeft + raster.inkRight) / 2.0));
  const int offsetY =
      static_cast<int>(std::lround(centre.y - (raster.inkTop + raster.inkBottom) / 2.0));
  for (int y = 0; y < raster.height; ++y) {
    for (int x = 0; x < raster.width; ++x) {
      const uint8_t cell = raster.coverage[static_cast<size_t>(y) * raster.width + x];
      if (cell) surface.Blend(x + offsetX, y + offsetY, colour, cell / 255.0);
    }
  }
}

}  // namespace

void DrawText(Surface& surface, const Font& font, const std::string& text, Point centre,
              double inkHeight, Rgb colour) {
  // The ink height grows with the pixel size but not in proportion: search for the size.
  Raster best;
  // Keeps the last size before the first one that is too tall, so the ink is never taller than
  // inkHeight. If size 4 is already too tall, best stays empty and the call throws.
  for (int size = 4; size < 400; ++size) {
    Raster raster = Render(font, text, size);
    if (raster.inkBottom - raster.inkTop > inkHeight) break;
    best = std::move(raster);
  }
  if (best.coverage.empty()) throw std::invalid_argument("\"" + text + "\" cannot be that small");
  Place(surface, best, centre, colour);
}

void DrawTextInBox(Surface& surface, const Font& font, const std::string& text, Box box,
                   Rgb colour) {
  const double boxWidth = box.right - box.left, boxHeight = box.bottom - box.top;
  auto fits = [&](const Raster& r, bool widthToo) {
    return r.inkBottom - r.inkTop <= boxHeight && (!widthToo || r.inkRight - r.inkLeft <= boxWidth);
  };
  // As tall as the box allows, then narrowed, down to two thirds of the letters' own width,
  // before it is made smaller as a whole.
  int size = 4;
  while (size < 400 && fits(Render(font, text, size + 1), false)) ++size;
  for (; size >= 4; --size) {
    // Widest first, so the letters are narrowed no more than needed: size 12 tries widths 12 down
    // to 8. With size at least 4 the width never reaches 0, which FreeType would read as
    // unnarrowed.
    for (int width = size; width * 3 >= size * 2; --width) {
      Raster raster = Render(font, text, size, width);
      if (fits(raster, true)) {
        Place(surface, raster, {(box.left + box.right) / 2, (box.top + box.bottom) / 2}, colour);
        return;
      }
    }
  }
  throw std::invalid_argument("\"" + text + "\" fits no box that small");
}

}  // namespace bitmaps
