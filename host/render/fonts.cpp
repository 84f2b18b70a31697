// SPDX-License-Identifier: MIT
// Faces found through fontconfig, sized and rasterised by FreeType, with their glyphs kept.
#include "host/render/fonts.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace panel::render {
namespace {

// FreeType and fontconfig are opened the first time a text is drawn, and stay: a process that
// draws none (a headless run) never maps them, nor the libraries they bring.
// clang-format off
#define PANEL_FREETYPE_CALLS(X) \
  X(FT_Init_FreeType) \
  X(FT_Done_FreeType) \
  X(FT_New_Face) \
  X(FT_Done_Face) \
  X(FT_Set_Char_Size) \
  X(FT_Get_Sfnt_Table) \
  X(FT_Get_Char_Index) \
  X(FT_Load_Glyph) \
  X(FT_Render_Glyph) \
  X(FT_Get_Kerning)
// Each name listed here becomes both a pointer in Calls and a lookup in Api(), so a further
// library function is added to its list before it can be called through Api().
#define PANEL_FONTCONFIG_CALLS(X) \
  X(FcInitLoadConfigAndFonts) \
  X(FcConfigDestroy) \
  X(FcPatternCreate) \
  X(FcPatternDestroy) \
  X(FcPatternAddString) \
  X(FcPatternAddInteger) \
  X(FcWeightFromOpenType) \
  X(FcConfigSubstitute) \
  X(FcDefaultSubstitute) \
  X(FcFontMatch) \
  X(FcPatternGetString) \
  X(FcPatternGetInteger)
// clang-format on

struct Calls {
// decltype takes the pointer's type from the library's header without using the function itself,
// so nothing here has to be linked against the library.
#define PANEL_POINTER(name) decltype(&::name) name = nullptr;
  PANEL_FREETYPE_CALLS(PANEL_POINTER)
  PANEL_FONTCONFIG_CALLS(PANEL_POINTER)
#undef PANEL_POINTER
};

void* Open(const char* library) {
  // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, instead of at some
  // later call. RTLD_LOCAL keeps the library's names from serving other libraries' lookups.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror clears its message once read, so the pointer is held and tested, not fetched twice.
    const char* why = dlerror();
    throw std::runtime_error(std::string("texts cannot be drawn: cannot load ") + library + " (" +
                             (why ? why : "no reason given") + ")");
  }
  return handle;
}

void* Find(void* handle, const char* library, const char* name) {
  void* found = dlsym(handle, name);
  if (!found)
    throw std::runtime_error(std::string("texts cannot be drawn: ") + library + " has no " + name);
  return found;
}

// Throws std::runtime_error naming the library that cannot be loaded; a later call tries again.
const Calls& Api() {
  // The static is filled by the first call that succeeds. A throw leaves it unset, and the handles
  // are not closed, so the pointers stay good for the rest of the process.
  static const Calls calls = [] {
    constexpr const char* kFreeType = "libfreetype.so.6";
    constexpr const char* kFontconfig = "libfontconfig.so.1";
    void* freetype = Open(kFreeType);
    void* fontconfig = Open(kFontconfig);
    Calls loaded;
// One name gives the member, its type and the string looked up, so the three cannot drift apart.
#define PANEL_FIND(handle, library, name) \
  loaded.name = reinterpret_cast<decltype(loaded.name)>(Find(handle, library, #name));
#define PANEL_FIND_FREETYPE(name) PANEL_FIND(freetype, kFreeType, name)
#define PANEL_FIND_FONTCONFIG(name) PANEL_FIND(fontconfig, kFontconfig, name)
    PANEL_FREETYPE_CALLS(PANEL_FIND_FREETYPE)
    PANEL_FONTCONFIG_CALLS(PANEL_FIND_FONTCONFIG)
#undef PANEL_FIND_FONTCONFIG
#undef PANEL_FIND_FREETYPE
#undef PANEL_FIND
    return loaded;
  }();
  return calls;
}

// unique_ptr runs its deleter only on a non-null pointer, and such a pointer came through Api(),
// so the libraries are already loaded when this runs.
struct FreeTypeLibraryDone {
  void operator()(FT_Library library) const { Api().FT_Done_FreeType(library); }
};
struct FaceDone {
  void operator()(FT_Face face) const { Api().FT_Done_Face(face); }
};
struct ConfigDone {
  void operator()(FcConfig* config) const { Api().FcConfigDestroy(config); }
};
struct PatternDone {
  void operator()(FcPattern* pattern) const { Api().FcPatternDestroy(pattern); }
};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

// The size is state inside the FreeType face, so each SizedFont owns a face of its own; two
// heights sharing one would both draw at the size set last.
struct SizedFont::Handle {
  std::unique_ptr<FT_FaceRec_, FaceDone> face;
};

struct FontLibrary::Library {
  std::unique_ptr<FT_LibraryRec_, FreeTypeLibraryDone> freetype;
  std::unique_ptr<FcConfig, ConfigDone> fontconfig;
};

SizedFont::SizedFont(std::unique_ptr<Handle> face, int32_t lineHeight)
    : face_(std::move(face)), lineHeight_(lineHeight) {
  FT_Face ft = face_->face.get();
  // The line is the font's ascent plus descent, as Windows sizes a font by its cell height; the
  // Windows metrics of the OS/2 table are those, the horizontal header's the fallback.
  double ascent = ft->ascender;
  // FreeType gives the descender as negative below the baseline; it is turned positive here to add
  // to the ascent.
  double descent = -ft->descender;
  // Version 0xFFFF marks a missing OS/2 table. When both Windows metrics are zero, the horizontal
  // header's values stay.
  if (const auto* os2 = static_cast<const TT_OS2*>(Api().FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
      os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    ascent = os2->usWinAscent;
    descent = os2->usWinDescent;
  }
  const double unitsPerEm = ft->units_per_EM > 0 ? ft->units_per_EM : 2048.0;
  // Keeps the divisor below above zero for a face without usable metrics.
  if (ascent + descent <= 0) {
    ascent = unitsPerEm * 0.8;
    descent = unitsPerEm * 0.2;
  }
  // With 2048 units per em, ascent 1854 and descent 434, a line of 20 gives 20 * 2048 / 2288 =
  // 17.9 pixels per em, set as 1146 in 26.6 units, and an ascent of 16.
  const double em = lineHeight * unitsPerEm / (ascent + descent);
  // At 72 dpi a point is a pixel, so the size passes through unscaled; width 0 means the same as
  // the height.
  Api().FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(std::lround(em * 64.0)), 72, 72);
  ascent_ = static_cast<int32_t>(std::lround(lineHeight * ascent / (ascent + descent)));
}

SizedFont::~SizedFont() = default;

const Glyph& SizedFont::GlyphFor(unsigned char character) {
  std::unique_ptr<Glyph>& slot = glyphs_[character];
  if (slot) return *slot;
  // The slot is filled before loading, so a glyph that fails is kept empty and not tried again.
  slot = std::make_unique<Glyph>();
  FT_Face ft = face_->face.get();
  // A character the face lacks gets index 0, which loads the face's missing-glyph shape and takes
  // no kerning.
  slot->index = Api().FT_Get_Char_Index(ft, character);
  if (Api().FT_Load_Glyph(ft, slot->index, FT_LOAD_DEFAULT) != 0 ||
      Api().FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) != 0)
    return *slot;  // a glyph the face cannot give draws as nothing and takes no room
  const FT_GlyphSlot rendered = ft->glyph;
  const FT_Bitmap& bitmap = rendered->bitmap;
  slot->left = rendered->bitmap_left;
  slot->top = rendered->bitmap_top;
  slot->width = static_cast<int32_t>(bitmap.width);
  slot->height = static_cast<int32_t>(bitmap.rows);
  slot->advance = rendered->advance.x;
  slot->coverage.resize(static_cast<size_t>(slot->width) * slot->height);
  // Pitch may exceed the width through padding, and is negative when the bottom row comes first in
  // memory. With height 10 and pitch -8, row 0 is read from offset 72 and row 9 from offset 0. The
  // pixels are copied because the next load overwrites the face's glyph slot.
  const int pitch = bitmap.pitch;
  for (int32_t row = 0; row < slot->height; ++row) {
    const unsigned char* source =
        pitch >= 0 ? bitmap.buffer + static_cast<ptrdiff_t>(row) * pitch
                   : bitmap.buffer + static_cast<ptrdiff_t>(slot->height - 1 - row) * -pitch;
    std::copy_n(source, slot->width, slot->coverage.begin() + row * slot->width);
  }
  return *slot;
}

int64_t SizedFont::Kerning(uint32_t leftIndex, uint32_t rightIndex) const {
  FT_Face ft = face_->face.get();
  if (!FT_HAS_KERNING(ft) || leftIndex == 0 || rightIndex == 0) return 0;
  FT_Vector kerning{};
  // The default mode gives kerning scaled to the size set and fitted to whole pixels, so it comes
  // in multiples of 64.
  if (Api().FT_Get_Kerning(ft, leftIndex, rightIndex, FT_KERNING_DEFAULT, &kerning) != 0) return 0;
  return kerning.x;
}

FontLibrary::FontLibrary() : library_(std::make_unique<Library>()) {
  FT_Library freetype = nullptr;
  if (Api().FT_Init_FreeType(&freetype) != 0) throw std::runtime_error("FreeType did not start");
  // Owned at once, so a throw further down still releases it.
  library_->freetype.reset(freetype);
  library_->fontconfig.reset(Api().FcInitLoadConfigAndFonts());
  if (!library_->fontconfig) throw std::runtime_error("fontconfig found no configuration");
}

// Members go in reverse order of declaration: the sized fonts close their faces before the
// FreeType library they belong to is shut down.
FontLibrary::~FontLibrary() = default;

// Answers are kept under the family and weight as asked. A failed match throws before anything is
// stored, so it is looked up afresh next time.
const FontLibrary::FaceFile& FontLibrary::Resolve(const std::string& family, int32_t weight) {
  const auto key = std::make_pair(family, weight);
  if (const auto found = resolved_.find(key); found != resolved_.end()) return found->second;
  std::unique_ptr<FcPattern, PatternDone> pattern(Api().FcPatternCreate());
  if (!family.empty())
    Api().FcPatternAddString(pattern.get(), FC_FAMILY,
                             reinterpret_cast<const FcChar8*>(family.c_str()));
  // Windows weights are OpenType weights; fontconfig counts its own way (700 is its 200).
  const int openTypeWeight = weight <= 0 ? 400 : std::min(weight, 1000);
  Api().FcPatternAddInteger(pattern.get(), FC_WEIGHT, Api().FcWeightFromOpenType(openTypeWeight));
  // FcFontMatch expects both substitutions to have been made on the pattern, the configuration's
  // first and then the defaults.
  Api().FcConfigSubstitute(library_->fontconfig.get(), pattern.get(), FcMatchPattern);
  Api().FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcPattern, PatternDone> match(
      Api().FcFontMatch(library_->fontconfig.get(), pattern.get(), &result));
  // This string belongs to the match, so the path is copied into the FaceFile before the match is
  // released.
  FcChar8* file = nullptr;
  if (!match || Api().FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch)
    throw std::runtime_error("no font for the face " + Quoted(family) + " at weight " +
                             std::to_string(weight) + ": fontconfig matched none");
  int index = 0;
  Api().FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
  return resolved_[key] = FaceFile{reinterpret_cast<const char*>(file), index};
}

SizedFont& FontLibrary::Font(std::string_view family, int32_t weight, int32_t lineHeight) {
  const FaceFile& file = Resolve(std::string(family), weight);
  // Keyed by the file found, so two families or weights that resolve to the same face share one
  // SizedFont and its glyphs.
  const auto key = std::make_tuple(file.path, file.index, lineHeight);
  if (const auto found = sized_.find(key); found != sized_.end()) return *found->second;
  FT_Face face = nullptr;
  if (const FT_Error error =
          Api().FT_New_Face(library_->freetype.get(), file.path.c_str(), file.index, &face);
      error != 0)
    throw std::runtime_error("cannot open the font file " + file.path + " for the face " +
                             Quoted(family) + ": FreeType error " + std::to_string(error));
  auto handle = std::make_unique<SizedFont::Handle>();
  handle->face.reset(face);
  auto& sized = sized_[key];
  sized = std::make_unique<SizedFont>(std::move(handle), lineHeight);
  return *sized;
}

}  // namespace panel::render
