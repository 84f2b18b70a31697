// SPDX-License-Identifier: MIT
// Pixel formats, colour conversions and the saturating conversions that every drawing path uses.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace panel::render {

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kRgbMask = 0x00FFFFFFu;
// Bitmap colours with a meaning of their own: see-through, and the sphere mask's window.
constexpr uint32_t kPureBlack = 0x000000u;
constexpr uint32_t kSphereWindow = 0x010101u;

// Far enough outside any frame that a clipped draw sees nothing, small enough that sums of a few
// such values stay inside int64_t.
constexpr int64_t kFarAway = int64_t{1} << 40;

inline bool IsPureBlack(uint32_t paletteColour) { return (paletteColour & kRgbMask) == kPureBlack; }

// A text colour 0x00BBGGRR as a frame pixel 0xFFRRGGBB.
inline uint32_t FrameColourFromBgr(uint32_t bgr) {
  return kOpaque | ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
}

// Nearest whole pixel, halves upward, so that position + Round(d) equals Round(position + d) on
// either side of zero. NaN draws at rest; infinities and huge values land far outside the frame.
inline int64_t RoundToPixel(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::floor(value + 0.5);
  if (rounded >= static_cast<double>(kFarAway)) return kFarAway;
  if (rounded <= -static_cast<double>(kFarAway)) return -kFarAway;
  return static_cast<int64_t>(rounded);
}

// Drawn values and scales that are not numbers must not reach the geometry.
inline double FiniteOr(double value, double fallback) {
  return std::isfinite(value) ? value : fallback;
}

// Sine and cosine of an angle in degrees, exact at multiples of 90 so that quarter turns of a
// bitmap land on whole pixels.
struct SinCos {
  double sin;
  double cos;
};

inline SinCos SinCosDegrees(double degrees) {
  double reduced = std::fmod(FiniteOr(degrees, 0.0), 360.0);
  if (reduced < 0) reduced += 360.0;
  if (reduced == 0.0) return {0.0, 1.0};
  if (reduced == 90.0) return {1.0, 0.0};
  if (reduced == 180.0) return {0.0, -1.0};
  if (reduced == 270.0) return {-1.0, 0.0};
  const double radians = reduced * (3.14159265358979323846 / 180.0);
  return {std::sin(radians), std::cos(radians)};
}

// Rectangle of frame pixels [left, right) x [top, bottom).
struct PixelRect {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = 0;
  int64_t bottom = 0;

  bool Empty() const { return left >= right || top >= bottom; }
  PixelRect Intersect(const PixelRect& other) const {
    return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
            std::min(bottom, other.bottom)};
  }
};

}  // namespace panel::render
