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

// Two channels 32 bits apart, so four weighted sums of up to 255 x 65536 never carry over.
struct Lanes {
  uint64_t blueRed;
  uint64_t greenAlpha;
};

Lanes Spread(uint32_t pixel) {
  return {(pixel & 0xFFu) | (static_cast<uint64_t>(pixel & 0xFF0000u) << 16),
          ((pixel >> 8) & 0xFFu) | (static_cast<uint64_t>(pixel & 0xFF000000u) << 8)};
}

// Bilinear blend of four pixels with 8-bit fractions; the weights add up to 65536.
uint32_t Bilinear(uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft, uint32_t bottomRight,
                  uint32_t fx, uint32_t fy) {
  const uint64_t wTopLeft = (256 - fx) * (256 - fy);
  const uint64_t wTopRight = fx * (256 - fy);
  const uint64_t wBottomLeft = (256 - fx) * fy;
  const uint64_t wBottomRight = fx * fy;
  const Lanes a = Spread(topLeft), b = Spread(topRight), c = Spread(bottomLeft),
              d = Spread(bottomRight);
  constexpr uint64_t kHalf = 0x0000800000008000ull;
  constexpr uint64_t kByte = 0x000000FF000000FFull;
  const uint64_t blueRed = ((a.blueRed * wTopLeft + b.blueRed * wTopRight +
                             c.blueRed * wBottomLeft + d.blueRed * wBottomRight + kHalf) >>
                            16) &
                           kByte;
  const uint64_t greenAlpha = ((a.greenAlpha * wTopLeft + b.greenAlpha * wTopRight +
                                c.greenAlpha * wBottomLeft + d.greenAlpha * wBottomRight + kHalf) >>
                               16) &
                              kByte;
  return static_cast<uint32_t>((blueRed & 0xFF) | ((blueRed >> 16) & 0xFF0000u) |
                               ((greenAlpha & 0xFF) << 8) | ((greenAlpha >> 8) & 0xFF000000u));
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

}  // namespace

void DrawImageFast(const CopyForm& image, ImagePlacement place, bool transparent,
                   Framebuffer& frame) {
  const PixelRect area =
      PixelRect{place.left, place.top, place.left + image.width, place.top + image.height}
          .Intersect({0, 0, frame.width, frame.height});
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
                    Framebuffer& frame) {
  const PixelRect area = NeedleBounds(needle, angle, needleImage.width, needleImage.height)
                             .Intersect({0, 0, frame.width, frame.height});
  if (area.Empty()) return;
  const SourceMap map = NeedleMap(needle, angle).ForPixelCentres();
  // Coordinates in the bordered form, held where only border pixels lie beyond them.
  const int64_t maxX = static_cast<int64_t>(needleImage.width + kTurnBorder) << kFractionBits;
  const int64_t maxY = static_cast<int64_t>(needleImage.height + kTurnBorder) << kFractionBits;
  const int64_t border = static_cast<int64_t>(kTurnBorder) << kFractionBits;
  const uint32_t* pixels = needleImage.pixels.data();
  const size_t stride = static_cast<size_t>(needleImage.stride);
  for (int64_t y = area.top; y < area.bottom; ++y) {
    FixedWalk walk = WalkFrom(map, area.left, y);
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
                    const DrawnValues& values, Framebuffer& frame) {
  const int64_t left = sprite.header.position.x;
  const int64_t top = sprite.header.position.y;
  const PixelRect area = PixelRect{left, top, left + mask.width, top + mask.height}.Intersect(
      {0, 0, frame.width, frame.height});
  if (area.Empty()) return;
  const SourceMap map = SphereMap(sprite, values, texture.width, texture.height).ForPixelCentres();
  const int64_t maxX = static_cast<int64_t>(texture.width - 1) << kFractionBits;
  const int64_t maxY = static_cast<int64_t>(texture.height - 1) << kFractionBits;
  const uint32_t* pixels = texture.pixels.data();
  const size_t stride = static_cast<size_t>(texture.stride);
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
      const int64_t from = std::max(left + run->start, area.left);
      const int64_t to = std::min(left + run->start + run->length, area.right);
      if (from >= to) continue;
      FixedWalk walk = WalkFrom(map, from, y);
      for (int64_t x = from; x < to; ++x, walk.x += walk.dx, walk.y += walk.dy) {
        // Beyond the texture its edge continues, so sky and ground run on to the window's rim.
        const int64_t sx = std::clamp<int64_t>(walk.x, 0, maxX);
        const int64_t sy = std::clamp<int64_t>(walk.y, 0, maxY);
        const uint32_t* texel =
            pixels + static_cast<size_t>(sy >> kFractionBits) * stride + (sx >> kFractionBits);
        frameRow[x] = Bilinear(texel[0], texel[1], texel[stride], texel[stride + 1],
                               (sx >> 8) & 0xFF, (sy >> 8) & 0xFF);
      }
    }
  }
}

}  // namespace panel::render
