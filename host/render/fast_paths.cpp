// SPDX-License-Identifier: MIT
// The fast drawing path: run-length copies and fixed-point filtered sampling from prepared forms.
#include "host/render/fast_paths.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "host/render/bilinear.h"
#include "host/render/texture_sampling_simd.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace panel::render {
namespace {

// Limits on source coordinates keep any start plus a frame's width of steps inside int64_t; the
// bitmaps are far smaller, so a limited coordinate samples the same place.
constexpr double kOne = 65536.0;
constexpr double kCoordinateLimit = 1 << 30;
constexpr double kStepLimit = 1 << 20;

// Nearest, halves away from zero, as std::llround gives it, without a library call per run: the
// truncated part and the rest are both exact for limited values.
int64_t ToFixed(double value, double limit) {
  if (std::isnan(value)) return 0;
  const double scaled = std::clamp(value, -limit, limit) * kOne;
  const int64_t whole = static_cast<int64_t>(scaled);
  const double rest = scaled - static_cast<double>(whole);
  return whole + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0);
}

// A map's walks in fixed point: the steps are the same for every row, so they are made once.
struct FixedMap {
  SourceMap map;
  int64_t dx;
  int64_t dy;

  explicit FixedMap(const SourceMap& source)
      : map(source),
        dx(ToFixed(source.xPerFrameX, kStepLimit)),
        dy(ToFixed(source.yPerFrameX, kStepLimit)) {}
};

FixedWalk WalkFrom(const FixedMap& fixed, int64_t frameX, int64_t frameY) {
  const double fx = static_cast<double>(frameX);
  const double fy = static_cast<double>(frameY);
  return {ToFixed(fixed.map.SourceX(fx, fy), kCoordinateLimit),
          ToFixed(fixed.map.SourceY(fx, fy), kCoordinateLimit), fixed.dx, fixed.dy};
}

// A walk started at `start` and taken `steps` pixels on: the same fixed-point places a walk from
// `start` reaches, which a walk computed afresh at the later pixel would not always be.
FixedWalk Advanced(FixedWalk walk, int64_t steps) {
  return {walk.x + steps * walk.dx, walk.y + steps * walk.dy, walk.dx, walk.dy};
}

PixelRect WholeFrame(const Framebuffer& frame) { return {0, 0, frame.width, frame.height}; }

uint32_t Divide255(uint32_t value) {
  const uint32_t t = value + 128;
  return (t + (t >> 8)) >> 8;
}

// A premultiplied pixel over an opaque one.
uint32_t Over(uint32_t source, uint32_t destination) {
  const uint32_t keep = 255 - (source >> 24);
  const uint32_t r = ((source >> 16) & 0xFF) + Divide255(((destination >> 16) & 0xFF) * keep);
  const uint32_t g = ((source >> 8) & 0xFF) + Divide255(((destination >> 8) & 0xFF) * keep);
  const uint32_t b = (source & 0xFF) + Divide255((destination & 0xFF) * keep);
  return kOpaque | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
}

uint32_t* FrameRow(Framebuffer& frame, int64_t y) {
  return frame.pixels.data() + static_cast<size_t>(y) * frame.width;
}

// Copies the parts of row runs that fall inside [clipLeft, clipRight) of the frame.
void CopyRuns(const Run* first, const Run* last, const uint32_t* sourceRow, int64_t left,
              int64_t clipLeft, int64_t clipRight, uint32_t* frameRow) {
  for (const Run* run = first; run != last; ++run) {
    const int64_t from = std::max(left + run->start, clipLeft);
    const int64_t to = std::min(left + run->start + run->length, clipRight);
    if (from >= to) continue;
    std::memcpy(frameRow + from, sourceRow + (from - left),
                static_cast<size_t>(to - from) * sizeof(uint32_t));
  }
}

// A row filled with one colour four pixels a store: the compiler leaves std::fill a pixel at a
// time, and fills are a good part of a frame redrawn from black.
void FillRow(uint32_t* first, uint32_t* last, uint32_t colour) {
#if defined(__SSE2__)
  const __m128i four = _mm_set1_epi32(static_cast<int32_t>(colour));
  for (; last - first >= 4; first += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(first), four);
#endif
  std::fill(first, last, colour);
}

// Hands draw(from, to) the stretches of [from, to) in frame row y that the cover's image does not
// copy over.
template <typename Draw>
void ForEachNotCopiedOver(const Cover& cover, int64_t y, int64_t from, int64_t to, Draw draw) {
  const CopyForm* image = cover.image;
  const int64_t row = y - cover.imagePlace.top;
  if (image == nullptr || row < 0 || row >= image->height) return draw(from, to);
  const int64_t left = cover.imagePlace.left;
  if (!cover.imageSeeThrough) {
    if (from < left) draw(from, std::min(to, left));
    if (left + image->width < to) draw(std::max(from, left + image->width), to);
    return;
  }
  int64_t at = from;
  for (const Run *run = image->shown.runs.data() + image->shown.rows[static_cast<size_t>(row)],
                 *end = image->shown.runs.data() + image->shown.rows[static_cast<size_t>(row) + 1];
       run != end && at < to; ++run) {
    const int64_t start = left + run->start, stop = start + run->length;
    if (stop <= at) continue;
    if (start >= to) break;
    if (start > at) draw(at, start);
    at = stop;
  }
  if (at < to) draw(at, to);
}

// Hands draw(from, to) the stretches of [from, to) in frame row y that the cover's mask leaves
// open.
template <typename Draw>
void ForEachOutsideMask(const Cover& cover, int64_t y, int64_t from, int64_t to, Draw draw) {
  if (from >= to) return;
  if (cover.mask == nullptr || y < cover.top || y >= cover.top + cover.mask->height)
    return draw(from, to);
  const int64_t maskLeft = cover.left;
  const int64_t maskRight = cover.left + cover.mask->width;
  if (from < maskLeft) draw(from, std::min(to, maskLeft));
  const RowRuns& open = cover.mask->seeThrough;
  const size_t row = static_cast<size_t>(y - cover.top);
  for (const Run *run = open.runs.data() + open.rows[row],
                 *end = open.runs.data() + open.rows[row + 1];
       run != end; ++run) {
    const int64_t start = std::max(maskLeft + run->start, from);
    const int64_t stop = std::min(maskLeft + run->start + run->length, to);
    if (start < stop) draw(start, stop);
  }
  if (std::max(maskRight, from) < to) draw(std::max(maskRight, from), to);
}

// Hands draw(from, to) the stretches of [from, to) in frame row y that the cover leaves open.
template <typename Draw>
void ForEachUncovered(const Cover& cover, int64_t y, int64_t from, int64_t to, Draw draw) {
  if (cover.image == nullptr) return ForEachOutsideMask(cover, y, from, to, draw);
  ForEachOutsideMask(cover, y, from, to, [&](int64_t start, int64_t stop) {
    ForEachNotCopiedOver(cover, y, start, stop, draw);
  });
}

}  // namespace

void FillFast(uint32_t colour, Framebuffer& frame, const PixelRect& clip, const Cover& cover) {
  const PixelRect area = clip.Intersect(WholeFrame(frame));
  for (int64_t y = area.top; y < area.bottom; ++y) {
    uint32_t* frameRow = FrameRow(frame, y);
    ForEachUncovered(cover, y, area.left, area.right, [&](int64_t from, int64_t to) {
      FillRow(frameRow + from, frameRow + to, colour);
    });
  }
}

void DrawImageFast(const CopyForm& image, ImagePlacement place, bool transparent,
                   Framebuffer& frame, const PixelRect& clip, const Cover& cover) {
  const PixelRect area =
      PixelRect{place.left, place.top, place.left + image.width, place.top + image.height}
          .Intersect(WholeFrame(frame))
          .Intersect(clip);
  if (area.Empty()) return;
  for (int64_t y = area.top; y < area.bottom; ++y) {
    const int64_t row = y - place.top;
    const uint32_t* sourceRow = image.pixels.data() + static_cast<size_t>(row) * image.width;
    uint32_t* frameRow = FrameRow(frame, y);
    if (!transparent) {
      ForEachUncovered(cover, y, area.left, area.right, [&](int64_t from, int64_t to) {
        std::memcpy(frameRow + from, sourceRow + (from - place.left),
                    static_cast<size_t>(to - from) * sizeof(uint32_t));
      });
      continue;
    }
    const Run* runs = image.shown.runs.data();
    const Run* first = runs + image.shown.rows[row];
    const Run* last = runs + image.shown.rows[row + 1];
    ForEachUncovered(cover, y, area.left, area.right, [&](int64_t from, int64_t to) {
      CopyRuns(first, last, sourceRow, place.left, from, to, frameRow);
    });
  }
}

void DrawNeedleFast(const TurnForm& needleImage, const ElementHeader& needle, double angle,
                    Framebuffer& frame, const PixelRect& clip, SimdLevel simd) {
  const PixelRect unclipped = NeedleBounds(needle, angle, needleImage.width, needleImage.height)
                                  .Intersect(WholeFrame(frame));
  const PixelRect area = unclipped.Intersect(clip);
  if (area.Empty()) return;
  const FixedMap map(NeedleMap(needle, angle).ForPixelCentres());
  // Coordinates in the bordered form, held where only border pixels lie beyond them.
  const int64_t maxX = static_cast<int64_t>(needleImage.width + kTurnBorder) << kFractionBits;
  const int64_t maxY = static_cast<int64_t>(needleImage.height + kTurnBorder) << kFractionBits;
  const int64_t border = static_cast<int64_t>(kTurnBorder) << kFractionBits;
  const uint32_t* pixels = needleImage.pixels.data();
  const size_t stride = static_cast<size_t>(needleImage.stride);
  // Eight at a time where the form's indices fit the vector lanes: needles are small.
  constexpr int32_t kLargestSide = 32767;
  const bool vectors = simd == SimdLevel::Avx2 && needleImage.stride <= kLargestSide &&
                       needleImage.height + 2 * kTurnBorder + 1 <= kLargestSide;
  const simd::TextureView view{
      pixels, needleImage.stride, static_cast<int32_t>(maxX), static_cast<int32_t>(maxY), nullptr,
      nullptr};
  for (int64_t y = area.top; y < area.bottom; ++y) {
    FixedWalk walk = Advanced(WalkFrom(map, unclipped.left, y), area.left - unclipped.left);
    uint32_t* frameRow = FrameRow(frame, y);
    int64_t x = area.left;
    if (const FixedWalk bordered{walk.x + border, walk.y + border, walk.dx, walk.dy};
        vectors && WalkFitsLanes(bordered, area.right - area.left)) {
      const int64_t laid =
          simd::LayNeedleRowAvx2(view, bordered, frameRow + area.left, area.right - area.left);
      x += laid;
      walk = Advanced(walk, laid);
    }
    for (; x < area.right; ++x, walk.x += walk.dx, walk.y += walk.dy) {
      const int64_t sx = std::clamp<int64_t>(walk.x + border, 0, maxX);
      const int64_t sy = std::clamp<int64_t>(walk.y + border, 0, maxY);
      const uint32_t* texel =
          pixels + static_cast<size_t>(sy >> kFractionBits) * stride + (sx >> kFractionBits);
      // Most of a needle's box samples see-through texels only, which filter to nothing.
      if ((texel[0] | texel[1] | texel[stride] | texel[stride + 1]) == 0) continue;
      const uint32_t sample = Bilinear(texel[0], texel[1], texel[stride], texel[stride + 1],
                                       (sx >> 8) & 0xFF, (sy >> 8) & 0xFF);
      if ((sample >> 24) == 0) continue;
      frameRow[x] = Over(sample, frameRow[x]);
    }
  }
}

void DrawSpriteFast(const TextureForm& texture, const MaskForm& mask, const SpriteElement& sprite,
                    const DrawnValues& values, Framebuffer& frame, const PixelRect& clip,
                    SimdLevel simd, SphereWalks& kept) {
  const int64_t left = sprite.header.position.x;
  const int64_t top = sprite.header.position.y;
  const PixelRect unclipped =
      PixelRect{left, top, left + mask.width, top + mask.height}.Intersect(WholeFrame(frame));
  const PixelRect area = unclipped.Intersect(clip);
  if (area.Empty()) return;
  const SourceMap sphere =
      SphereMap(sprite, values, texture.width, texture.height).ForPixelCentres();
  // While the sphere stays where it is, areas drawn again under it start their walks where the
  // last draw did: only a move or turn, another mask or another frame makes them anew.
  const auto same = [](const SourceMap& a, const SourceMap& b) {
    return a.originX == b.originX && a.originY == b.originY && a.xPerFrameX == b.xPerFrameX &&
           a.yPerFrameX == b.yPerFrameX && a.xPerFrameY == b.xPerFrameY &&
           a.yPerFrameY == b.yPerFrameY;
  };
  // The frame columns a window run covers, clipped to the frame.
  const auto windowSpan = [&](const Run& run) {
    return std::pair{std::max(left + run.start, unclipped.left),
                     std::min(left + run.start + run.length, unclipped.right)};
  };
  if (kept.maskSerial != mask.serial || kept.textureSerial != texture.serial || kept.left != left ||
      kept.top != top || kept.frameWidth != frame.width || kept.frameHeight != frame.height ||
      !same(kept.map, sphere)) {
    const FixedMap map(sphere);
    if (kept.wideSerial != texture.serial) {
      for (std::vector<uint8_t>& reach : kept.wide) reach.clear();
      kept.wideSerial = texture.serial;
    }
    // A texture far larger than a sphere's keeps to squares: its twelve tables of rectangles
    // would cost more memory and making than they save.
    constexpr size_t kLargestWideTexture = 512 * 512;
    const int32_t aspect =
        texture.pixels.size() <= kLargestWideTexture ? WideAspectFor(map.dx, map.dy) : 1;
    const std::vector<uint8_t>* wide = nullptr;
    if (aspect > 1) {
      // Aspects 2, 4 and 8 take the three places of each way.
      const size_t shape = FlatDirection(map.dx, map.dy) * 3 +
                           static_cast<size_t>(std::countr_zero(static_cast<uint32_t>(aspect)) - 1);
      std::vector<uint8_t>& reach = kept.wide[shape];
      if (reach.empty()) reach = MakeWideReach(texture, map.dx < 0, map.dy < 0, aspect);
      wide = &reach;
    }
    if (kept.flat.dx != map.dx || kept.flat.dy != map.dy || kept.flat.aspect != aspect ||
        kept.flat.wide != wide)
      kept.flat = MakeFlatRuns(map.dx, map.dy, aspect, wide);
    kept.starts.resize(mask.window.runs.size());
    kept.rowPixelsAt.resize(mask.window.runs.size());
    size_t pixels = 0;
    for (int64_t row = 0; row < mask.height; ++row)
      for (uint32_t k = mask.window.rows[row]; k < mask.window.rows[row + 1]; ++k) {
        const auto [start, end] = windowSpan(mask.window.runs[k]);
        const int64_t y = top + row;
        const bool drawn = y >= unclipped.top && y < unclipped.bottom && start < end;
        kept.starts[k] = drawn ? WalkFrom(map, start, y) : FixedWalk{};
        kept.rowPixelsAt[k] = pixels;
        if (drawn) pixels += static_cast<size_t>(end - start);
      }
    // Grown, never shrunk: the sphere moves on most frames, and its rows are sampled again only
    // when an area is drawn under it.
    if (kept.rowPixels.size() < pixels) kept.rowPixels.resize(pixels);
    kept.rows.assign(static_cast<size_t>(mask.height), RowState::Unseen);
    kept.maskSerial = mask.serial;
    kept.textureSerial = texture.serial;
    kept.left = left;
    kept.top = top;
    kept.frameWidth = frame.width;
    kept.frameHeight = frame.height;
    kept.map = sphere;
  }
  kept.runs.clear();
  for (int64_t y = area.top; y < area.bottom; ++y) {
    const int64_t row = y - top;
    uint32_t* frameRow = FrameRow(frame, y);
    for (uint32_t k = mask.overlay.rows[row]; k < mask.overlay.rows[row + 1]; ++k) {
      const Run& run = mask.overlay.runs[k];
      const int64_t from = std::max(left + run.start, area.left);
      const int64_t to = std::min(left + run.start + run.length, area.right);
      if (from < to)
        std::memcpy(frameRow + from,
                    mask.overlayPixels.data() + mask.overlayAt[k] + (from - left - run.start),
                    static_cast<size_t>(to - from) * sizeof(uint32_t));
    }
    const uint32_t first = mask.window.rows[row], last = mask.window.rows[row + 1];
    // Pieces of a row under a sphere that stays where it is are copied from the row sampled once,
    // which costs far less than walking many short pieces again on every pass. A row is kept the
    // second time a piece of it is drawn: a sphere that moves between passes never pays for
    // sampling whole rows that only one pass would use.
    bool copied = false;
    if (area.left > unclipped.left || area.right < unclipped.right) {
      RowState& state = kept.rows[static_cast<size_t>(row)];
      if (state == RowState::Unseen) {
        state = RowState::Drawn;
      } else if (state == RowState::Drawn) {
        for (uint32_t k = first; k < last; ++k) {
          const auto [start, end] = windowSpan(mask.window.runs[k]);
          if (start < end)
            SampleTextureRun(texture, kept.starts[k], kept.rowPixels.data() + kept.rowPixelsAt[k],
                             end - start, simd, &kept.flat);
        }
        state = RowState::Kept;
      }
      copied = state == RowState::Kept;
    }
    for (uint32_t k = first; k < last; ++k) {
      const auto [start, end] = windowSpan(mask.window.runs[k]);
      const int64_t from = std::max(start, area.left);
      const int64_t to = std::min(end, area.right);
      if (from >= to) continue;
      if (!copied) {
        const FixedWalk walk = Advanced(kept.starts[k], from - start);
        kept.runs.push_back({walk.x, walk.y, frameRow + from, to - from});
      } else {
        std::memcpy(frameRow + from, kept.rowPixels.data() + kept.rowPixelsAt[k] + (from - start),
                    static_cast<size_t>(to - from) * sizeof(uint32_t));
      }
    }
  }
  // The window's pixels are sampled in one batch after the rows: no overlay pixel lies in a
  // window run, so the order changes nothing.
  SampleTextureRuns(texture, kept.flat.dx, kept.flat.dy, kept.runs, simd, &kept.flat);
}

}  // namespace panel::render
