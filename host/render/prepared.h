// SPDX-License-Identifier: MIT
// Bitmaps converted once into the forms the fast path draws from.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/render/pixels.h"
#include "host/render/scene.h"

namespace panel::render {

// A horizontal run of pixels in one row.
struct Run {
  int32_t start;
  int32_t length;
};

// Runs per row: rows[y] .. rows[y + 1] index the runs of row y.
struct RowRuns {
  std::vector<Run> runs;
  std::vector<uint32_t> rows;
};

// For copying at a whole-pixel place: opaque frame pixels and the runs that are not pure black.
struct CopyForm {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // 0xFFRRGGBB
  RowRuns shown;                 // runs that a see-through draw copies
  PixelRect shownBox;            // the box around them, in the bitmap's pixels; empty if none
};

// For turning: premultiplied pixels inside a see-through border, so a sample off the bitmap
// fades to nothing. Two border pixels on the left and top, three on the right and bottom.
struct TurnForm {
  int32_t width = 0;  // of the bitmap itself
  int32_t height = 0;
  int32_t stride = 0;
  std::vector<uint32_t> pixels;
};
constexpr int32_t kTurnBorder = 2;

// For the sphere texture: opaque pixels with the last column and row repeated once, so the filter
// can always read a right and a lower neighbour. The alpha byte marks texels whose right, lower
// and lower-right neighbours are the same colour (kFlatTexel), where filtering changes nothing.
constexpr uint32_t kFlatTexel = 0xFF000000u;
constexpr uint32_t kEdgeTexel = 0xFE000000u;
//
// flatReach holds, for each way a walk can go (FlatDirection) and per texel with the same stride,
// the side of the largest square of flat texels inside the bitmap that has the texel at its corner
// and reaches that way from it: all of them have its colour, as a flat texel shares it with its
// right and lower neighbours. Zero for a texel that is not flat; the repeated column and row hold
// zero. Capped at 255.
struct TextureForm {
  uint64_t serial = 0;  // unique to each form made: what is kept of one is never taken for another
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  std::vector<uint32_t> pixels;
  std::array<std::vector<uint8_t>, 4> flatReach;
};
// The square that reaches left when the walk's x step is negative, up when its y step is.
inline size_t FlatDirection(int64_t dx, int64_t dy) {
  return (dx < 0 ? 1u : 0u) | (dy < 0 ? 2u : 0u);
}

// For the sphere mask: per row, the window's runs, the runs drawn in the mask's own colours and
// the see-through runs between them. The overlay's pixels are kept packed: they are a small part
// of the mask, and copying them then touches no more memory than they fill.
struct MaskForm {
  uint64_t serial = 0;  // unique to each form made: what is kept of one is never taken for another
  int32_t width = 0;
  int32_t height = 0;
  RowRuns window;
  RowRuns overlay;
  std::vector<uint32_t> overlayPixels;  // 0xFFRRGGBB, run after run
  std::vector<uint32_t> overlayAt;      // per run of overlay, where its pixels begin
  RowRuns seeThrough;
};

// Per texel of the texture form, with its stride, for walks that go `left` or right and `up` or
// down: the largest h for which the rectangle of flat texels `aspect` times h wide and h tall
// with the texel at its corner reaches that way and lies inside the bitmap; its long side is held
// to kLongestWideReach texels. Zero for a texel that is not flat. A walk that goes across more
// than down stays in such a rectangle far longer than in a square.
constexpr int32_t kLongestWideReach = 64;
std::vector<uint8_t> MakeWideReach(const TextureForm& texture, bool left, bool up, int32_t aspect);

CopyForm MakeCopyForm(const Bitmap& bitmap);
TurnForm MakeTurnForm(const Bitmap& bitmap, bool transparent);
TextureForm MakeTextureForm(const Bitmap& bitmap);
MaskForm MakeMaskForm(const Bitmap& bitmap);

// Every form of one bitmap, each made the first time it is asked for.
struct PreparedBitmap {
  std::weak_ptr<Bitmap> source;  // which bitmap these forms were made from
  std::unique_ptr<CopyForm> copy;
  std::unique_ptr<TurnForm> turnSeeThrough;
  std::unique_ptr<TurnForm> turnOpaque;
  std::unique_ptr<TextureForm> texture;
  std::unique_ptr<MaskForm> mask;

  const CopyForm& Copy(const Bitmap& bitmap);
  const TurnForm& Turn(const Bitmap& bitmap, bool transparent);
  const TextureForm& Texture(const Bitmap& bitmap);
  const MaskForm& Mask(const Bitmap& bitmap);
};

}  // namespace panel::render
