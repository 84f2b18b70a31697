// SPDX-License-Identifier: MIT
// Faces found through fontconfig, sized and rasterised by FreeType, with their glyphs kept; on
// Windows chosen and rasterised by GDI (fonts_win32.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace panel::render {

// One rasterised glyph: coverage 0..255, rows top first, placed relative to the pen on the
// baseline.
struct Glyph {
  uint32_t index = 0;  // in the face, for kerning
  int32_t left = 0;    // from the pen to the first column
  int32_t top = 0;     // from the baseline up to the first row
  int32_t width = 0;
  int32_t height = 0;
  int64_t advance = 0;  // 26.6 pixels
  std::vector<uint8_t> coverage;
};

// A face at one line height: the height of its ascent plus descent in pixels.
class SizedFont {
 public:
  struct Handle;
  SizedFont(std::unique_ptr<Handle> face, int32_t lineHeight);
  ~SizedFont();

  int32_t LineHeight() const { return lineHeight_; }
  int32_t Ascent() const { return ascent_; }  // pixels from the line's top to the baseline
  // The glyph of one character of the Windows default character set (its ASCII and Latin-1
  // range).
  const Glyph& GlyphFor(unsigned char character);
  int64_t Kerning(uint32_t leftIndex, uint32_t rightIndex) const;  // 26.6 pixels

 private:
  std::unique_ptr<Handle> face_;
  int32_t lineHeight_;
  int32_t ascent_ = 0;
  std::array<std::unique_ptr<Glyph>, 256> glyphs_;
};

class FontLibrary {
 public:
  FontLibrary();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // The face that fontconfig gives for the family at the Windows weight (400 regular, 700 bold),
  // at the line height. Throws std::runtime_error, naming the family, when none can be opened.
  SizedFont& Font(std::string_view family, int32_t weight, int32_t lineHeight);

 private:
  struct Library;
  struct FaceFile {
    std::string path;
    int index = 0;
  };
  const FaceFile& Resolve(const std::string& family, int32_t weight);

  std::unique_ptr<Library> library_;
  std::map<std::pair<std::string, int32_t>, FaceFile, std::less<>> resolved_;
  std::map<std::tuple<std::string, int, int32_t>, std::unique_ptr<SizedFont>, std::less<>> sized_;
};

}  // namespace panel::render
