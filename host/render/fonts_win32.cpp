// SPDX-License-Identifier: MIT
// Faces chosen, sized and rasterised by GDI, as the simulator draws its gauges' texts: the font
// GDI gives for the family, weight and cell height, its glyphs antialiased in GDI's grey levels
// and its kerning pairs.
#include <windows.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include "host/render/fonts.h"

namespace panel::render {

struct SizedFont::Handle {
  HDC dc = nullptr;
  HFONT font = nullptr;
  HGDIOBJ previous = nullptr;
  std::map<uint32_t, int> kerning;  // left character << 8 | right: pixels
  ~Handle() {
    if (dc && previous) SelectObject(dc, previous);
    if (font) DeleteObject(font);
    if (dc) DeleteDC(dc);
  }
};

struct FontLibrary::Library {};

SizedFont::SizedFont(std::unique_ptr<Handle> face, int32_t lineHeight)
    : face_(std::move(face)), lineHeight_(lineHeight) {
  TEXTMETRICA metrics{};
  if (GetTextMetricsA(face_->dc, &metrics)) ascent_ = metrics.tmAscent;
  if (ascent_ <= 0 || ascent_ > lineHeight) ascent_ = (lineHeight * 4 + 2) / 5;
  const DWORD pairs = GetKerningPairsA(face_->dc, 0, nullptr);
  if (pairs > 0 && pairs < 1u << 20) {
    std::vector<KERNINGPAIR> list(pairs);
    const DWORD read = GetKerningPairsA(face_->dc, pairs, list.data());
    for (DWORD i = 0; i < read && i < pairs; ++i)
      if (list[i].wFirst < 256 && list[i].wSecond < 256)
        face_->kerning[static_cast<uint32_t>(list[i].wFirst) << 8 | list[i].wSecond] =
            list[i].iKernAmount;
  }
}

SizedFont::~SizedFont() = default;

const Glyph& SizedFont::GlyphFor(unsigned char character) {
  std::unique_ptr<Glyph>& slot = glyphs_[character];
  if (slot) return *slot;
  slot = std::make_unique<Glyph>();
  slot->index = character;
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS metrics{};
  const DWORD size =
      GetGlyphOutlineA(face_->dc, character, GGO_GRAY8_BITMAP, &metrics, 0, nullptr, &identity);
  if (size == GDI_ERROR) return *slot;  // a glyph the face cannot give draws as nothing
  slot->advance = static_cast<int64_t>(metrics.gmCellIncX) * 64;
  if (size == 0) return *slot;  // a blank: room, no pixels
  std::vector<uint8_t> levels(size);
  if (GetGlyphOutlineA(face_->dc, character, GGO_GRAY8_BITMAP, &metrics, size, levels.data(),
                       &identity) == GDI_ERROR)
    return *slot;
  slot->left = metrics.gmptGlyphOrigin.x;
  slot->top = metrics.gmptGlyphOrigin.y;
  slot->width = static_cast<int32_t>(metrics.gmBlackBoxX);
  slot->height = static_cast<int32_t>(metrics.gmBlackBoxY);
  // Rows are DWORD-aligned, with GDI's 65 grey levels (0..64).
  const size_t pitch = (static_cast<size_t>(slot->width) + 3) & ~size_t{3};
  if (pitch * slot->height > levels.size()) {
    slot->width = slot->height = 0;
    return *slot;
  }
  slot->coverage.resize(static_cast<size_t>(slot->width) * slot->height);
  for (int32_t row = 0; row < slot->height; ++row)
    for (int32_t column = 0; column < slot->width; ++column)
      slot->coverage[static_cast<size_t>(row) * slot->width + column] =
          static_cast<uint8_t>(std::min<unsigned>(levels[row * pitch + column], 64) * 255 / 64);
  return *slot;
}

int64_t SizedFont::Kerning(uint32_t leftIndex, uint32_t rightIndex) const {
  if (leftIndex == 0 || rightIndex == 0) return 0;
  const auto found = face_->kerning.find(leftIndex << 8 | rightIndex);
  return found == face_->kerning.end() ? 0 : int64_t{found->second} * 64;
}

FontLibrary::FontLibrary() : library_(std::make_unique<Library>()) {}

FontLibrary::~FontLibrary() = default;

// GDI chooses the face when the font is made: the family and the weight are the key.
const FontLibrary::FaceFile& FontLibrary::Resolve(const std::string& family, int32_t weight) {
  const auto key = std::make_pair(family, weight);
  if (const auto found = resolved_.find(key); found != resolved_.end()) return found->second;
  return resolved_[key] = FaceFile{family, weight <= 0 ? 400 : std::min(weight, 1000)};
}

SizedFont& FontLibrary::Font(std::string_view family, int32_t weight, int32_t lineHeight) {
  const FaceFile& file = Resolve(std::string(family), weight);
  const auto key = std::make_tuple(file.path, file.index, lineHeight);
  if (const auto found = sized_.find(key); found != sized_.end()) return *found->second;
  auto handle = std::make_unique<SizedFont::Handle>();
  handle->dc = CreateCompatibleDC(nullptr);
  // A positive height is the cell height, ascent plus descent, as the line is sized.
  handle->font = CreateFontA(lineHeight, 0, 0, 0, file.index, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, file.path.c_str());
  if (!handle->dc || !handle->font)
    throw std::runtime_error("no font for the face \"" + file.path + "\" at weight " +
                             std::to_string(weight) + ": GDI made none");
  handle->previous = SelectObject(handle->dc, handle->font);
  auto& sized = sized_[key];
  sized = std::make_unique<SizedFont>(std::move(handle), lineHeight);
  return *sized;
}

}  // namespace panel::render
