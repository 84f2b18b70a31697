// SPDX-License-Identifier: MIT
// Bitmaps converted once into the forms the fast path draws from.
#include "host/render/prepared.h"

#include <algorithm>
#include <atomic>

#include "host/render/pixels.h"

namespace panel::render {
namespace {

// Turns palette bitmaps into pixel arrays and run lists, so that work done once per bitmap need
// not be repeated per draw. Copies and masks are split into row runs by colour, turned bitmaps get
// a transparent border, and textures get a repeated edge plus tables telling how far flat colour
// extends from each texel. PreparedBitmap builds a form when it is first asked for and hands out
// the same one afterwards, so each PreparedBitmap must be used with one unchanging bitmap.
uint32_t FrameColour(const Bitmap& bitmap, int32_t x, int32_t y) {
  return kOpaque | (bitmap.Pixel(x, y) & kRgbMask);
}

// Runs of the pixels for which keep(x, y) holds.
template <typename Keep>
RowRuns CollectRuns(int32_t width, int32_t height, Keep keep) {
  // The runs of row y are runs[rows[y]] up to, not including, runs[rows[y + 1]]. If row 0 keeps
  // columns 1, 2 and 5, it gives {1, 2} and {5, 1}, and rows begins 0, 2.
  RowRuns result;
  result.rows.reserve(static_cast<size_t>(height) + 1);
  for (int32_t y = 0; y < height; ++y) {
    result.rows.push_back(static_cast<uint32_t>(result.runs.size()));
    int32_t x = 0;
    while (x < width) {
      if (!keep(x, y)) {
        ++x;
        continue;
      }
      const int32_t start = x;
      while (x < width && keep(x, y)) ++x;
      result.runs.push_back({start, x - start});
    }
  }
  // The closing entry lets the last row be read like the others, through rows[y + 1].
  result.rows.push_back(static_cast<uint32_t>(result.runs.size()));
  return result;
}

// Per texel, the side of the largest square of flat texels with the texel at the corner that
// reaches `left` and `up` as asked, from the squares of its neighbours that way.
std::vector<uint8_t> FlatReach(const TextureForm& form, bool left, bool up) {
  // Needs the flat markers already set in form.pixels. Texels that are not flat keep reach 0.
  const int32_t width = form.width, height = form.height, stride = form.stride;
  std::vector<uint8_t> reach(form.pixels.size(), 0);
  const auto at = [&](int32_t x, int32_t y) -> int32_t {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return reach[static_cast<size_t>(y) * stride + x];
  };
  // The walk starts at the side the squares reach towards, so the three neighbours read below are
  // already final.
  const int32_t sx = left ? -1 : 1, sy = up ? -1 : 1;
  for (int32_t j = 0; j < height; ++j) {
    const int32_t y = up ? j : height - 1 - j;
    for (int32_t i = 0; i < width; ++i) {
      const int32_t x = left ? i : width - 1 - i;
      const size_t texel = static_cast<size_t>(y) * stride + x;
      if (form.pixels[texel] < kFlatTexel) continue;
      // Neighbours of 3, 2 and 4 give a side of 3: the smallest square limits how far all of them
      // can be joined. Outside the bitmap counts as 0, so squares end at its edge.
      const int32_t side = 1 + std::min({at(x + sx, y), at(x, y + sy), at(x + sx, y + sy)});
      // Capped to fit a byte. A capped value is still true, as a larger flat square contains the
      // smaller one.
      reach[texel] = static_cast<uint8_t>(std::min(side, 255));
    }
  }
  return reach;
}

// Texture and mask forms draw from the same counter, so their serials differ from each other too.
// Numbering starts at 1, and the atomic increment keeps serials distinct across threads.
uint64_t NewSerial() {
  static std::atomic<uint64_t> made{0};
  return ++made;
}

}  // namespace

// A rectangle h tall is flat when each of its columns holds h flat texels from its top row on,
// counted in each texel's run of flat texels down (or up) the rows. A texel's rectangle is at most
// one taller than its neighbour's the way the walk goes: one as tall as the neighbour's holds when
// the texel's own run is long enough, as its other columns lie in the neighbour's rectangle; only
// one taller needs its columns counted.
std::vector<uint8_t> MakeWideReach(const TextureForm& texture, bool left, bool up, int32_t aspect) {
  // An entry h stands for a flat rectangle h rows tall and aspect * h columns wide, with the texel
  // at its corner. An aspect below 1 gives all zeros.
  const int32_t width = texture.width, height = texture.height, stride = texture.stride;
  std::vector<uint8_t> reach(texture.pixels.size(), 0);
  if (aspect < 1 || width <= 0 || height <= 0) return reach;
  const int32_t tallest = std::max(1, kLongestWideReach / aspect);
  std::vector<uint8_t> down(texture.pixels.size(), 0);  // flat texels from each on, the way up goes
  for (int32_t j = 0; j < height; ++j) {
    const int32_t y = up ? j : height - 1 - j;
    const int32_t before = up ? y - 1 : y + 1;
    for (int32_t x = 0; x < width; ++x) {
      const size_t texel = static_cast<size_t>(y) * stride + x;
      if (texture.pixels[texel] < kFlatTexel) continue;
      // The row before has been counted already; outside the bitmap the run starts again from 0.
      const int32_t previous =
          before >= 0 && before < height ? down[static_cast<size_t>(before) * stride + x] : 0;
      down[texel] = static_cast<uint8_t>(std::min(previous + 1, tallest));
    }
  }
  const int32_t step = left ? -1 : 1;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* runs = down.data() + static_cast<size_t>(y) * stride;
    uint8_t* row = reach.data() + static_cast<size_t>(y) * stride;
    int32_t next = 0;  // the rectangle of the texel after this one, the way the walk goes
    for (int32_t i = 0; i < width; ++i) {
      const int32_t x = left ? i : width - 1 - i;
      // With aspect 2, next 1 and a run of 3, h is tried as 2, which needs four columns with runs
      // of at least 2. If one falls short, h returns to 1.
      int32_t h = std::min<int32_t>(runs[x], next + 1);
      if (h > next) {
        const int32_t columns = aspect * h;
        const int32_t last = x + step * (columns - 1);
        // The far column is checked first, so the loop never reads outside the row.
        bool flat = last >= 0 && last < width;
        for (int32_t c = 0, at = x; c < columns && flat; ++c, at += step) flat = runs[at] >= h;
        if (!flat) h = next;
      }
      row[x] = static_cast<uint8_t>(h);
      next = h;
    }
  }
  return reach;
}

// Black pixels are stored in pixels too, keeping the rows evenly spaced; only the runs and the box
// leave them out.
CopyForm MakeCopyForm(const Bitmap& bitmap) {
  CopyForm form;
  form.width = bitmap.width;
  form.height = bitmap.height;
  form.pixels.reserve(bitmap.indices.size());
  for (int32_t y = 0; y < bitmap.height; ++y)
    for (int32_t x = 0; x < bitmap.width; ++x) form.pixels.push_back(FrameColour(bitmap, x, y));
  form.shown = CollectRuns(bitmap.width, bitmap.height,
                           [&](int32_t x, int32_t y) { return !IsPureBlack(bitmap.Pixel(x, y)); });
  // Starts inside out, so the first run sets every side. A single shown pixel at (2, 1) gives {2,
  // 1, 3, 2}; with none shown the box stays empty and is stored as zeros.
  PixelRect box{bitmap.width, bitmap.height, 0, 0};
  for (int32_t y = 0; y < bitmap.height; ++y)
    for (uint32_t k = form.shown.rows[y]; k < form.shown.rows[y + 1]; ++k) {
      const Run& run = form.shown.runs[k];
      box = {std::min<int64_t>(box.left, run.start), std::min<int64_t>(box.top, y),
             std::max<int64_t>(box.right, run.start + run.length),
             std::max<int64_t>(box.bottom, y + 1)};
    }
  form.shownBox = box.Empty() ? PixelRect{} : box;
  return form;
}

TurnForm MakeTurnForm(const Bitmap& bitmap, bool transparent) {
  TurnForm form;
  form.width = bitmap.width;
  form.height = bitmap.height;
  // Each side gets kTurnBorder clear texels, with one more column and row at the right and bottom.
  // Bitmap pixel (x, y) therefore sits at (x + kTurnBorder, y + kTurnBorder).
  form.stride = bitmap.width + 2 * kTurnBorder + 1;
  const int32_t rows = bitmap.height + 2 * kTurnBorder + 1;
  form.pixels.assign(static_cast<size_t>(form.stride) * rows, 0);
  for (int32_t y = 0; y < bitmap.height; ++y) {
    for (int32_t x = 0; x < bitmap.width; ++x) {
      const uint32_t colour = FrameColour(bitmap, x, y);
      // A skipped pixel stays 0, fully clear, whereas black in the opaque form is stored with
      // alpha 255.
      if (transparent && IsPureBlack(colour)) continue;
      form.pixels[static_cast<size_t>(y + kTurnBorder) * form.stride + x + kTurnBorder] = colour;
    }
  }
  return form;
}

TextureForm MakeTextureForm(const Bitmap& bitmap) {
  TextureForm form;
  form.serial = NewSerial();
  form.width = bitmap.width;
  form.height = bitmap.height;
  // The added column and row repeat the last ones, so the right and lower neighbours of an edge
  // texel can be read without a check.
  form.stride = bitmap.width + 1;
  form.pixels.resize(static_cast<size_t>(form.stride) * (bitmap.height + 1));
  for (int32_t y = 0; y <= bitmap.height; ++y) {
    for (int32_t x = 0; x <= bitmap.width; ++x) {
      form.pixels[static_cast<size_t>(y) * form.stride + x] =
          FrameColour(bitmap, std::min(x, bitmap.width - 1), std::min(y, bitmap.height - 1));
    }
  }
  for (int32_t y = 0; y < bitmap.height; ++y) {
    uint32_t* row = form.pixels.data() + static_cast<size_t>(y) * form.stride;
    const uint32_t* below = row + form.stride;
    for (int32_t x = 0; x < bitmap.width; ++x) {
      const uint32_t colour = row[x] & kRgbMask;
      // When a texel and its right, lower and diagonal neighbours share one colour, blending
      // between them gives that colour anywhere. Comparing through kRgbMask ignores the top byte,
      // which the marker replaces as the rows are rewritten in place.
      const bool flat = (row[x + 1] & kRgbMask) == colour && (below[x] & kRgbMask) == colour &&
                        (below[x + 1] & kRgbMask) == colour;
      row[x] = colour | (flat ? kFlatTexel : kEdgeTexel);
    }
  }
  // Bit 0 of the index means left and bit 1 means up, so entry 3 reaches left and up. This must
  // follow the marking above, which FlatReach reads.
  for (size_t direction = 0; direction < form.flatReach.size(); ++direction)
    form.flatReach[direction] = FlatReach(form, (direction & 1) != 0, (direction & 2) != 0);
  return form;
}

// The three run lists share out the mask: each pixel falls in exactly one of them.
MaskForm MakeMaskForm(const Bitmap& bitmap) {
  MaskForm form;
  form.serial = NewSerial();
  form.width = bitmap.width;
  form.height = bitmap.height;
  form.window = CollectRuns(bitmap.width, bitmap.height, [&](int32_t x, int32_t y) {
    return (bitmap.Pixel(x, y) & kRgbMask) == kSphereWindow;
  });
  form.overlay = CollectRuns(bitmap.width, bitmap.height, [&](int32_t x, int32_t y) {
    const uint32_t colour = bitmap.Pixel(x, y) & kRgbMask;
    return colour != kSphereWindow && colour != kPureBlack;
  });
  form.seeThrough = CollectRuns(bitmap.width, bitmap.height, [&](int32_t x, int32_t y) {
    return IsPureBlack(bitmap.Pixel(x, y));
  });
  form.overlayAt.reserve(form.overlay.runs.size());
  for (int32_t y = 0; y < bitmap.height; ++y)
    for (uint32_t k = form.overlay.rows[y]; k < form.overlay.rows[y + 1]; ++k) {
      const Run& run = form.overlay.runs[k];
      // Records where each overlay run's colours begin in overlayPixels, in run order: runs of 3
      // and 2 pixels start at 0 and 3.
      form.overlayAt.push_back(static_cast<uint32_t>(form.overlayPixels.size()));
      for (int32_t x = run.start; x < run.start + run.length; ++x)
        form.overlayPixels.push_back(FrameColour(bitmap, x, y));
    }
  return form;
}

const CopyForm& PreparedBitmap::Copy(const Bitmap& bitmap) {
  if (!copy) copy = std::make_unique<CopyForm>(MakeCopyForm(bitmap));
  return *copy;
}

// The two forms are kept apart because black is clear in one and opaque in the other; asking for
// one does not build the other.
const TurnForm& PreparedBitmap::Turn(const Bitmap& bitmap, bool transparent) {
  std::unique_ptr<TurnForm>& form = transparent ? turnSeeThrough : turnOpaque;
  if (!form) form = std::make_unique<TurnForm>(MakeTurnForm(bitmap, transparent));
  return *form;
}

// The serial is given when the form is built, so repeated calls return the same serial.
const TextureForm& PreparedBitmap::Texture(const Bitmap& bitmap) {
  if (!texture) texture = std::make_unique<TextureForm>(MakeTextureForm(bitmap));
  return *texture;
}

const MaskForm& PreparedBitmap::Mask(const Bitmap& bitmap) {
  if (!mask) mask = std::make_unique<MaskForm>(MakeMaskForm(bitmap));
  return *mask;
}

}  // namespace panel::render
