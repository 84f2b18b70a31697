// The fast drawing path: run-length copies and fixed-point filtered sampling from prepared forms.
#include "host/render/fast_paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace panel::render {
namespace {

// Source coordinates in 16.16 fixed point. Limits keep any start plus a frame's width of steps
// inside int64_t; the bitmaps are far smaller, so a limited coordinate samples the same place.
constexpr int kFractionBits = 16;
constexpr double kOne = 65536.0;
constexpr double kCoordinateLimit = 1 << 30;
constexpr double kStepLimit = 1 << 20;

int64_t ToFixed(double value, double limit) {
  if (std::isnan(value)) return 0;
  return static_cast<int64_t>(std::llround(std::clamp(value, -limit, limit) * kOne));
}

// A frame row's walk through a source map.
struct FixedWalk {
  int64_t x, y;    // at the first pixel
  int64_t dx, dy;  // per pixel to the right
};

FixedWalk WalkFrom(const SourceMap& map, int64_t frameX, int64_t frameY) {
  const double fx = static_cast<double>(frameX);
  const double fy = static_cast<double>(frameY);
  return {ToFixed(map.SourceX(fx, fy), kCoordinateLimit),
          ToFixed(map.SourceY(fx, fy), kCoordinateLimit), ToFixed(map.xPerFrameX, kStepLimit),
          ToFixed(map.yPerFrameX, kStepLimit)};
}

// A walk started at `start` and taken `steps` pixels on: the same fixed-point places a walk from
// `start` reaches, which a walk computed afresh at the later pixel would not always be.
FixedWalk Advanced(FixedWalk walk, int64_t steps) {
  return {walk.x + steps * walk.dx, walk.y + steps * walk.dy, walk.dx, walk.dy};
}

PixelRect WholeFrame(const Framebuffer& frame) { return {0, 0, frame.width, frame.height}; }

// Bilinear blend of four pixels with 8-bit fractions, two channels at a time in 16-bit lanes:
// first along each row, then between the rows.
inline __attribute__((always_inline)) uint32_t Lerp(uint32_t from, uint32_t to, uint32_t t) {
  constexpr uint32_t kLanes = 0x00FF00FFu;
  const uint32_t keep = 256 - t;
  const uint32_t blueRed =
      (((from & kLanes) * keep + (to & kLanes) * t + 0x00800080u) >> 8) & kLanes;
  const uint32_t greenAlpha =
      ((((from >> 8) & kLanes) * keep + ((to >> 8) & kLanes) * t + 0x00800080u) >> 8) & kLanes;
  return blueRed | (greenAlpha << 8);
}

inline __attribute__((always_inline)) uint32_t Bilinear(uint32_t topLeft, uint32_t topRight,
                                                        uint32_t bottomLeft, uint32_t bottomRight,
                                                        uint32_t fx, uint32_t fy) {
  return Lerp(Lerp(topLeft, topRight, fx), Lerp(bottomLeft, bottomRight, fx), fy);
}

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

int64_t FloorDivide(int64_t a, int64_t b) {  // b > 0
  return a / b - (a % b != 0 && a < 0 ? 1 : 0);
}

// The steps i of a walk c + i * d that stay within [0, limit], as [first, last]; empty when
// first > last.
struct StepRange {
  int64_t first;
  int64_t last;
};

StepRange InsideSteps(int64_t c, int64_t d, int64_t limit, int64_t count) {
  if (d == 0) return c >= 0 && c <= limit ? StepRange{0, count - 1} : StepRange{0, -1};
  if (d > 0) return {-FloorDivide(c, d), FloorDivide(limit - c, d)};  // first: ceil(-c / d)
  return {-FloorDivide(limit - c, -d), FloorDivide(c, -d)};
}

// Pixels of a run from the texture, bilinear between texel centres. Held to the texture's edge
// where the walk leaves it, so sky and ground run on to the window's rim.
template <bool kHeld>
inline __attribute__((always_inline)) void SampleTexture(const uint32_t* __restrict pixels,
                                                         size_t stride, int64_t maxX, int64_t maxY,
                                                         FixedWalk walk, uint32_t* __restrict out,
                                                         int64_t count) {
  for (int64_t i = 0; i < count; ++i, walk.x += walk.dx, walk.y += walk.dy) {
    const int64_t sx = kHeld ? std::clamp<int64_t>(walk.x, 0, maxX) : walk.x;
    const int64_t sy = kHeld ? std::clamp<int64_t>(walk.y, 0, maxY) : walk.y;
    const uint32_t* texel =
        pixels + static_cast<size_t>(sy >> kFractionBits) * stride + (sx >> kFractionBits);
    const uint32_t topLeft = texel[0];
    // Most of a sphere is flat sky or ground, where the filter would give the texel itself.
    if (topLeft >= kFlatTexel) {
      out[i] = topLeft;
      continue;
    }
    out[i] = kOpaque | Bilinear(topLeft, texel[1], texel[stride], texel[stride + 1],
                                static_cast<uint32_t>(sx >> 8) & 0xFF,
                                static_cast<uint32_t>(sy >> 8) & 0xFF);
  }
}

// One run of window pixels: the steps inside the texture without holding, the rest held.
void SampleTextureRun(const TextureForm& texture, FixedWalk walk, uint32_t* out, int64_t count) {
  const uint32_t* pixels = texture.pixels.data();
  const size_t stride = static_cast<size_t>(texture.stride);
  const int64_t maxX = static_cast<int64_t>(texture.width - 1) << kFractionBits;
  const int64_t maxY = static_cast<int64_t>(texture.height - 1) << kFractionBits;
  const StepRange alongX = InsideSteps(walk.x, walk.dx, maxX, count);
  const StepRange alongY = InsideSteps(walk.y, walk.dy, maxY, count);
  const int64_t first = std::clamp<int64_t>(std::max(alongX.first, alongY.first), 0, count);
  const int64_t last =
      std::clamp<int64_t>(std::min(alongX.last, alongY.last), first - 1, count - 1);
  const auto at = [&](int64_t step) {
    return FixedWalk{walk.x + step * walk.dx, walk.y + step * walk.dy, walk.dx, walk.dy};
  };
  SampleTexture<true>(pixels, stride, maxX, maxY, walk, out, first);
  SampleTexture<false>(pixels, stride, maxX, maxY, at(first), out + first, last + 1 - first);
  SampleTexture<true>(pixels, stride, maxX, maxY, at(last + 1), out + last + 1, count - last - 1);
}

}  // namespace

void DrawImageFast(const CopyForm& image, ImagePlacement place, bool transparent,
                   Framebuffer& frame, const PixelRect& clip) {
  const PixelRect area =
      PixelRect{place.left, place.top, place.left + image.width, place.top + image.height}
          .Intersect(WholeFrame(frame))
          .Intersect(clip);
  if (area.Empty()) return;
  for (int64_t y = area.top; y < area.bottom; ++y) {
    const int64_t row = y - place.top;
    const uint32_t* sourceRow = image.pixels.data() + static_cast<size_t>(row) * image.width;
    if (!transparent) {
      std::memcpy(FrameRow(frame, y) + area.left, sourceRow + (area.left - place.left),
                  static_cast<size_t>(area.right - area.left) * sizeof(uint32_t));
      continue;
    }
    const Run* runs = image.shown.runs.data();
    CopyRuns(runs + image.shown.rows[row], runs + image.shown.rows[row + 1], sourceRow, place.left,
             area.left, area.right, FrameRow(frame, y));
  }
}

void DrawNeedleFast(const TurnForm& needleImage, const ElementHeader& needle, double angle,
                    Framebuffer& frame, const PixelRect& clip) {
  const PixelRect unclipped = NeedleBounds(needle, angle, needleImage.width, needleImage.height)
                                  .Intersect(WholeFrame(frame));
  const PixelRect area = unclipped.Intersect(clip);
  if (area.Empty()) return;
  const SourceMap map = NeedleMap(needle, angle).ForPixelCentres();
  // Coordinates in the bordered form, held where only border pixels lie beyond them.
  const int64_t maxX = static_cast<int64_t>(needleImage.width + kTurnBorder) << kFractionBits;
  const int64_t maxY = static_cast<int64_t>(needleImage.height + kTurnBorder) << kFractionBits;
  const int64_t border = static_cast<int64_t>(kTurnBorder) << kFractionBits;
  const uint32_t* pixels = needleImage.pixels.data();
  const size_t stride = static_cast<size_t>(needleImage.stride);
  for (int64_t y = area.top; y < area.bottom; ++y) {
    FixedWalk walk = Advanced(WalkFrom(map, unclipped.left, y), area.left - unclipped.left);
    uint32_t* frameRow = FrameRow(frame, y);
    for (int64_t x = area.left; x < area.right; ++x, walk.x += walk.dx, walk.y += walk.dy) {
      const int64_t sx = std::clamp<int64_t>(walk.x + border, 0, maxX);
      const int64_t sy = std::clamp<int64_t>(walk.y + border, 0, maxY);
      const uint32_t* texel =
          pixels + static_cast<size_t>(sy >> kFractionBits) * stride + (sx >> kFractionBits);
      const uint32_t sample = Bilinear(texel[0], texel[1], texel[stride], texel[stride + 1],
                                       (sx >> 8) & 0xFF, (sy >> 8) & 0xFF);
      if ((sample >> 24) == 0) continue;
      frameRow[x] = Over(sample, frameRow[x]);
    }
  }
}

void DrawSpriteFast(const TextureForm& texture, const MaskForm& mask, const SpriteElement& sprite,
                    const DrawnValues& values, Framebuffer& frame, const PixelRect& clip) {
  const int64_t left = sprite.header.position.x;
  const int64_t top = sprite.header.position.y;
  const PixelRect unclipped =
      PixelRect{left, top, left + mask.width, top + mask.height}.Intersect(WholeFrame(frame));
  const PixelRect area = unclipped.Intersect(clip);
  if (area.Empty()) return;
  const SourceMap map = SphereMap(sprite, values, texture.width, texture.height).ForPixelCentres();
  for (int64_t y = area.top; y < area.bottom; ++y) {
    const int64_t row = y - top;
    uint32_t* frameRow = FrameRow(frame, y);
    const Run* overlay = mask.overlay.runs.data();
    CopyRuns(overlay + mask.overlay.rows[row], overlay + mask.overlay.rows[row + 1],
             mask.pixels.data() + static_cast<size_t>(row) * mask.width, left, area.left,
             area.right, frameRow);
    const Run* window = mask.window.runs.data();
    for (const Run *run = window + mask.window.rows[row], *end = window + mask.window.rows[row + 1];
         run != end; ++run) {
      const int64_t start = std::max(left + run->start, unclipped.left);
      const int64_t from = std::max(start, area.left);
      const int64_t to = std::min(left + run->start + run->length, area.right);
      if (from >= to) continue;
      SampleTextureRun(texture, Advanced(WalkFrom(map, start, y), from - start), frameRow + from,
                       to - from);
    }
  }
}

}  // namespace panel::render
