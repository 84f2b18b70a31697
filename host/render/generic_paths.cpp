// SPDX-License-Identifier: MIT
// The plain drawing path: every pixel computed directly from the bitmaps, in floating point.
#include "host/render/generic_paths.h"

#include <array>
#include <cmath>

namespace panel::render {
namespace {

// Draws images, turned needles and masked sprites by walking frame pixels and looking up what the
// bitmap has for each, so a turned bitmap leaves no holes. Each draw first cuts its area to the
// frame, which keeps the unchecked pixel accesses inside it. Images copy colours directly; needles
// and sprite textures map the frame pixel to texel-centre coordinates, blend four texels in
// premultiplied colour and lay the result over what the frame already holds, so the order of draws
// matters.
PixelRect FrameRect(const Framebuffer& frame) { return {0, 0, frame.width, frame.height}; }

// The caller keeps x and y within the frame; nothing is checked here. Rows follow one another
// without padding.
uint32_t& FramePixel(Framebuffer& frame, int64_t x, int64_t y) {
  return frame.pixels[static_cast<size_t>(y * frame.width + x)];
}

// Premultiplied colour with alpha, channels 0..255.
struct Colour {
  // The zero defaults make a fully transparent colour, which SampleBordered relies on for the
  // texels it skips.
  double a = 0, r = 0, g = 0, b = 0;
};

// Takes alpha as 0..1 but stores it as 0..255, like the other channels.
Colour Premultiplied(uint32_t rgb, double alpha) {
  return {alpha * 255.0, alpha * ((rgb >> 16) & 0xFF), alpha * ((rgb >> 8) & 0xFF),
          alpha * (rgb & 0xFF)};
}

// Halves round upward, so 127.5 becomes 128. The limit comes before the cast, as converting a
// double beyond uint8_t's range is undefined.
uint8_t Channel(double value) {
  if (!(value > 0.0)) return 0;  // also not a number
  return static_cast<uint8_t>(std::min(std::floor(value + 0.5), 255.0));
}

// The source is already scaled by its alpha, so only the destination is weighted. With a and r at
// 127.5, a destination red of 100 gives 127.5 + 0.5 * 100 = 177.5, stored as 178.
uint32_t Over(const Colour& source, uint32_t destination) {
  const double keep = 1.0 - source.a / 255.0;
  const uint32_t r = Channel(source.r + keep * ((destination >> 16) & 0xFF));
  const uint32_t g = Channel(source.g + keep * ((destination >> 8) & 0xFF));
  const uint32_t b = Channel(source.b + keep * (destination & 0xFF));
  return kOpaque | (r << 16) | (g << 8) | b;
}

// Whole texel index of a texel-centre coordinate already limited to the bitmap's range.
int64_t Floor(double limited) { return static_cast<int64_t>(std::floor(limited)); }

// The four texels around a sample point and their weights.
struct Footprint {
  std::array<int64_t, 2> xs;
  std::array<int64_t, 2> ys;
  double fx;
  double fy;
};

Footprint Around(double x, double y) {
  const int64_t x0 = Floor(x);
  const int64_t y0 = Floor(y);
  return {{x0, x0 + 1}, {y0, y0 + 1}, x - static_cast<double>(x0), y - static_cast<double>(y0)};
}

// Texels come in the order top left, top right, bottom left, bottom right, and the weights must
// match it. At fx 0.25, fy 0.5 they are 0.375, 0.125, 0.375, 0.125.
Colour Blend(const std::array<Colour, 4>& texels, double fx, double fy) {
  const std::array<double, 4> weights{(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  Colour sum;
  for (size_t i = 0; i < 4; ++i) {
    sum.a += weights[i] * texels[i].a;
    sum.r += weights[i] * texels[i].r;
    sum.g += weights[i] * texels[i].g;
    sum.b += weights[i] * texels[i].b;
  }
  return sum;
}

// Bilinear within the bitmap, its edge texels continued outward.
Colour SampleClamped(const Bitmap& bitmap, double x, double y) {
  // std::clamp lets NaN through, and Floor could not convert it to an integer.
  x = std::isnan(x) ? 0.0 : x;
  y = std::isnan(y) ? 0.0 : y;
  const Footprint at =
      Around(std::clamp(x, 0.0, bitmap.width - 1.0), std::clamp(y, 0.0, bitmap.height - 1.0));
  std::array<Colour, 4> texels;
  for (size_t i = 0; i < 4; ++i) {
    // On the last column or row the second texel lies one past the bitmap. Its weight is 0 there,
    // but it is still read, so the index must be limited.
    const int64_t tx = std::min<int64_t>(at.xs[i & 1], bitmap.width - 1);
    const int64_t ty = std::min<int64_t>(at.ys[i >> 1], bitmap.height - 1);
    texels[i] = Premultiplied(bitmap.Pixel(static_cast<int32_t>(tx), static_cast<int32_t>(ty)), 1);
  }
  return Blend(texels, at.fx, at.fy);
}

// Bilinear with nothing outside the bitmap and, when transparent, nothing at pure black.
Colour SampleBordered(const Bitmap& bitmap, double x, double y, bool transparent) {
  x = std::isnan(x) ? -2.0 : x;
  y = std::isnan(y) ? -2.0 : y;
  // The limits leave room for a footprint wholly outside: -2 reads texels -2 and -1, width + 1
  // reads beyond the right edge. Between them the edge fades out, so x = -0.5 takes half its
  // weight from column 0.
  const Footprint at =
      Around(std::clamp(x, -2.0, bitmap.width + 1.0), std::clamp(y, -2.0, bitmap.height + 1.0));
  std::array<Colour, 4> texels;
  for (size_t i = 0; i < 4; ++i) {
    const int64_t tx = at.xs[i & 1];
    const int64_t ty = at.ys[i >> 1];
    if (tx < 0 || ty < 0 || tx >= bitmap.width || ty >= bitmap.height) continue;
    const uint32_t rgb = bitmap.Pixel(static_cast<int32_t>(tx), static_cast<int32_t>(ty));
    if (!(transparent && IsPureBlack(rgb))) texels[i] = Premultiplied(rgb, 1);
  }
  return Blend(texels, at.fx, at.fy);
}

}  // namespace

void DrawImageGeneric(const Bitmap& bitmap, ImagePlacement place, bool transparent,
                      Framebuffer& frame) {
  // An image that misses the frame gives an empty rectangle, and the loops then do nothing.
  const PixelRect area =
      PixelRect{place.left, place.top, place.left + bitmap.width, place.top + bitmap.height}
          .Intersect(FrameRect(frame));
  for (int64_t y = area.top; y < area.bottom; ++y) {
    for (int64_t x = area.left; x < area.right; ++x) {
      const uint32_t rgb =
          bitmap.Pixel(static_cast<int32_t>(x - place.left), static_cast<int32_t>(y - place.top)) &
          kRgbMask;
      if (transparent && IsPureBlack(rgb)) continue;
      FramePixel(frame, x, y) = kOpaque | rgb;
    }
  }
}

void DrawNeedleGeneric(const Bitmap& bitmap, const ElementHeader& needle, double angle,
                       bool transparent, Framebuffer& frame) {
  const SourceMap map = NeedleMap(needle, angle).ForPixelCentres();
  const PixelRect area =
      NeedleBounds(needle, angle, bitmap.width, bitmap.height).Intersect(FrameRect(frame));
  for (int64_t y = area.top; y < area.bottom; ++y) {
    for (int64_t x = area.left; x < area.right; ++x) {
      const double fx = static_cast<double>(x);
      const double fy = static_cast<double>(y);
      const Colour source =
          SampleBordered(bitmap, map.SourceX(fx, fy), map.SourceY(fx, fy), transparent);
      // An alpha below 0.5 rounds to 0, and the frame pixel is left exactly as it was.
      if (Channel(source.a) == 0) continue;
      uint32_t& pixel = FramePixel(frame, x, y);
      pixel = Over(source, pixel);
    }
  }
}

// The mask stays unturned at the sprite's position; only the texture seen through its window moves
// with the values.
void DrawSpriteGeneric(const Bitmap& texture, const Bitmap& mask, const SpriteElement& sprite,
                       const DrawnValues& values, Framebuffer& frame) {
  const SourceMap map = SphereMap(sprite, values, texture.width, texture.height).ForPixelCentres();
  const int64_t left = sprite.header.position.x;
  const int64_t top = sprite.header.position.y;
  const PixelRect area =
      PixelRect{left, top, left + mask.width, top + mask.height}.Intersect(FrameRect(frame));
  for (int64_t y = area.top; y < area.bottom; ++y) {
    for (int64_t x = area.left; x < area.right; ++x) {
      const uint32_t cover =
          mask.Pixel(static_cast<int32_t>(x - left), static_cast<int32_t>(y - top)) & kRgbMask;
      if (IsPureBlack(cover)) continue;
      uint32_t& pixel = FramePixel(frame, x, y);
      if (cover != kSphereWindow) {
        pixel = kOpaque | cover;
        continue;
      }
      const double fx = static_cast<double>(x);
      const double fy = static_cast<double>(y);
      // Clamped samples are opaque, so within rounding the texture replaces the pixel.
      pixel = Over(SampleClamped(texture, map.SourceX(fx, fy), map.SourceY(fx, fy)), pixel);
    }
  }
}

}  // namespace panel::render
