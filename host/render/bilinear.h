// SPDX-License-Identifier: MIT
// The fixed-point bilinear filter that the fast path's turned bitmaps and texture share.
#pragma once

#include <cstdint>

namespace panel::render {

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

}  // namespace panel::render
