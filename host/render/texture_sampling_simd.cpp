// SPDX-License-Identifier: MIT
// The texture sampling four pixels at a time with SSE2 and eight at a time with AVX2.
#include "host/render/texture_sampling_simd.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>

#include "host/render/pixels.h"
#include "host/render/prepared.h"

// Each function carries its instruction set, so this file builds for the baseline processor and
// nothing from it runs where the processor lacks what it uses.
#define PANEL_SSE2 __attribute__((target("sse2"), always_inline)) inline
#define PANEL_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace panel::render::simd {
namespace {

// The lanes' walks start at x + k * dx; the arithmetic wraps at 32 bits, which gives the true
// coordinate wherever that fits in int32_t.
uint32_t Wrapped(int64_t start, int64_t step, int64_t k) {
  return static_cast<uint32_t>(static_cast<uint64_t>(start) +
                               static_cast<uint64_t>(k) * static_cast<uint64_t>(step));
}

// The pixels from step i of an unheld walk on that lie in the flat field around its texel, all
// of that colour; 0 when there is none to fill or fewer than `least`.
inline int64_t FlatPixels(const TextureView& texture, const FixedWalk& walk, int64_t i,
                          int64_t count, int64_t least, uint32_t& colour) {
  const int64_t x = walk.x + i * walk.dx, y = walk.y + i * walk.dy;
  const size_t texel =
      static_cast<size_t>(y >> kFractionBits) * static_cast<size_t>(texture.stride) +
      static_cast<size_t>(x >> kFractionBits);
  const int64_t pixels =
      std::min<int64_t>(texture.flat->pixels[texture.flatReach[texel]], count - i);
  if (pixels < least) return 0;
  colour = texture.pixels[texel];
  return pixels;
}

// ---- SSE2 ----

// The 8-bit fraction of each 16.16 coordinate, in both 16-bit halves of its lane.
PANEL_SSE2 __m128i Fraction(__m128i fixed) {
  const __m128i low = _mm_and_si128(_mm_srli_epi32(fixed, 8), _mm_set1_epi32(0xFF));
  return _mm_or_si128(low, _mm_slli_epi32(low, 16));
}

// The scalar blend's per-channel sums, from * (256 - t) + to * t + 128, written as
// from * 256 + (to - from) * t + 128: the sum fits 16 bits, so wrapping on the way changes nothing.
PANEL_SSE2 __m128i Lerp(__m128i from, __m128i to, __m128i t) {
  const __m128i lanes = _mm_set1_epi32(0x00FF00FF);
  const __m128i half = _mm_set1_epi32(0x00800080);
  const __m128i fromBlueRed = _mm_and_si128(from, lanes);
  const __m128i toBlueRed = _mm_and_si128(to, lanes);
  const __m128i fromGreenAlpha = _mm_srli_epi16(from, 8);
  const __m128i toGreenAlpha = _mm_srli_epi16(to, 8);
  const __m128i blueRed =
      _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(fromBlueRed, 8),
                                  _mm_mullo_epi16(_mm_sub_epi16(toBlueRed, fromBlueRed), t)),
                    half);
  const __m128i greenAlpha =
      _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(fromGreenAlpha, 8),
                                  _mm_mullo_epi16(_mm_sub_epi16(toGreenAlpha, fromGreenAlpha), t)),
                    half);
  return _mm_or_si128(_mm_srli_epi16(blueRed, 8), _mm_andnot_si128(lanes, greenAlpha));
}

PANEL_SSE2 __m128i Clamp(__m128i value, __m128i limit) {
  const __m128i positive = _mm_andnot_si128(_mm_srai_epi32(value, 31), value);
  const __m128i over = _mm_cmpgt_epi32(positive, limit);
  return _mm_or_si128(_mm_and_si128(over, limit), _mm_andnot_si128(over, positive));
}

// Texel indices row * stride + column, multiplied in 16-bit halves: the row from y's integer part
// in the low half, the column from x's in the high half, and (stride, 1) to multiply them by.
PANEL_SSE2 __m128i TexelIndex(__m128i x, __m128i y, __m128i strideAndOne) {
  const __m128i rowAndColumn =
      _mm_or_si128(_mm_srli_epi32(y, kFractionBits),
                   _mm_and_si128(x, _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u))));
  return _mm_madd_epi16(rowAndColumn, strideAndOne);
}

PANEL_SSE2 __m128i Pair(const uint32_t* at) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
}

// Four pairs of neighbours (a, b) as the four a and the four b.
PANEL_SSE2 void Split(__m128i pairs01, __m128i pairs23, __m128i& first, __m128i& second) {
  const __m128 low = _mm_castsi128_ps(pairs01);
  const __m128 high = _mm_castsi128_ps(pairs23);
  first = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
  second = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
}

template <bool kHeld>
__attribute__((target("sse2"))) int64_t Sample4(const TextureView& texture, FixedWalk walk,
                                                uint32_t* out, int64_t count) {
  const uint32_t* pixels = texture.pixels;
  const size_t stride = static_cast<size_t>(texture.stride);
  const __m128i strideAndOne = _mm_set1_epi32(texture.stride | (1 << 16));
  const __m128i maxX = _mm_set1_epi32(texture.maxX);
  const __m128i maxY = _mm_set1_epi32(texture.maxY);
  const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(kOpaque));
  const __m128i allOnes = _mm_set1_epi32(-1);
  __m128i x = _mm_setr_epi32(static_cast<int32_t>(Wrapped(walk.x, walk.dx, 0)),
                             static_cast<int32_t>(Wrapped(walk.x, walk.dx, 1)),
                             static_cast<int32_t>(Wrapped(walk.x, walk.dx, 2)),
                             static_cast<int32_t>(Wrapped(walk.x, walk.dx, 3)));
  __m128i y = _mm_setr_epi32(static_cast<int32_t>(Wrapped(walk.y, walk.dy, 0)),
                             static_cast<int32_t>(Wrapped(walk.y, walk.dy, 1)),
                             static_cast<int32_t>(Wrapped(walk.y, walk.dy, 2)),
                             static_cast<int32_t>(Wrapped(walk.y, walk.dy, 3)));
  const __m128i stepX = _mm_set1_epi32(static_cast<int32_t>(Wrapped(0, walk.dx, 4)));
  const __m128i stepY = _mm_set1_epi32(static_cast<int32_t>(Wrapped(0, walk.dy, 4)));
  const __m128i laneX =
      _mm_sub_epi32(x, _mm_set1_epi32(static_cast<int32_t>(Wrapped(walk.x, 0, 0))));
  const __m128i laneY =
      _mm_sub_epi32(y, _mm_set1_epi32(static_cast<int32_t>(Wrapped(walk.y, 0, 0))));
  int64_t i = 0;
  for (; i + 4 <= count; i += 4, x = _mm_add_epi32(x, stepX), y = _mm_add_epi32(y, stepY)) {
    uint32_t colour = 0;
    if (const int64_t fill = !kHeld && texture.flat != nullptr
                                 ? FlatPixels(texture, walk, i, count, 4, colour)
                                 : 0) {
      const __m128i four = _mm_set1_epi32(static_cast<int32_t>(colour));
      uint32_t* at = out + i;
      uint32_t* const end = at + fill;
      for (; end - at >= 4; at += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(at), four);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 4), four);  // within the fill
      i += fill;
      x = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(Wrapped(walk.x, walk.dx, i))), laneX);
      y = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(Wrapped(walk.y, walk.dy, i))), laneY);
      if (i + 4 > count) break;
    }
    const __m128i sx = kHeld ? Clamp(x, maxX) : x;
    const __m128i sy = kHeld ? Clamp(y, maxY) : y;
    alignas(16) uint32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), TexelIndex(sx, sy, strideAndOne));
    const __m128i topLeft =
        _mm_setr_epi32(static_cast<int32_t>(pixels[at[0]]), static_cast<int32_t>(pixels[at[1]]),
                       static_cast<int32_t>(pixels[at[2]]), static_cast<int32_t>(pixels[at[3]]));
    // Flat texels are their own filtered value; four of them need no neighbours at all.
    const __m128i flat = _mm_cmpeq_epi32(_mm_srai_epi32(topLeft, 24), allOnes);
    if (_mm_movemask_epi8(flat) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), topLeft);
      continue;
    }
    __m128i ignored, topRight, bottomLeft, bottomRight;
    Split(_mm_unpacklo_epi64(Pair(pixels + at[0]), Pair(pixels + at[1])),
          _mm_unpacklo_epi64(Pair(pixels + at[2]), Pair(pixels + at[3])), ignored, topRight);
    Split(_mm_unpacklo_epi64(Pair(pixels + at[0] + stride), Pair(pixels + at[1] + stride)),
          _mm_unpacklo_epi64(Pair(pixels + at[2] + stride), Pair(pixels + at[3] + stride)),
          bottomLeft, bottomRight);
    const __m128i fx = Fraction(sx);
    const __m128i filtered = _mm_or_si128(
        Lerp(Lerp(topLeft, topRight, fx), Lerp(bottomLeft, bottomRight, fx), Fraction(sy)), opaque);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_or_si128(_mm_and_si128(flat, topLeft), _mm_andnot_si128(flat, filtered)));
  }
  return i;
}

// ---- AVX2 ----

PANEL_AVX2 __m256i Fraction(__m256i fixed) {
  const __m256i low = _mm256_and_si256(_mm256_srli_epi32(fixed, 8), _mm256_set1_epi32(0xFF));
  return _mm256_or_si256(low, _mm256_slli_epi32(low, 16));
}

PANEL_AVX2 __m256i Lerp(__m256i from, __m256i to, __m256i t) {
  const __m256i lanes = _mm256_set1_epi32(0x00FF00FF);
  const __m256i half = _mm256_set1_epi32(0x00800080);
  const __m256i fromBlueRed = _mm256_and_si256(from, lanes);
  const __m256i toBlueRed = _mm256_and_si256(to, lanes);
  const __m256i fromGreenAlpha = _mm256_srli_epi16(from, 8);
  const __m256i toGreenAlpha = _mm256_srli_epi16(to, 8);
  const __m256i blueRed = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_slli_epi16(fromBlueRed, 8),
                       _mm256_mullo_epi16(_mm256_sub_epi16(toBlueRed, fromBlueRed), t)),
      half);
  const __m256i greenAlpha = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_slli_epi16(fromGreenAlpha, 8),
                       _mm256_mullo_epi16(_mm256_sub_epi16(toGreenAlpha, fromGreenAlpha), t)),
      half);
  return _mm256_or_si256(_mm256_srli_epi16(blueRed, 8), _mm256_andnot_si256(lanes, greenAlpha));
}

PANEL_AVX2 __m256i Clamp(__m256i value, __m256i limit) {
  return _mm256_min_epi32(_mm256_max_epi32(value, _mm256_setzero_si256()), limit);
}

PANEL_AVX2 __m256i TexelIndex(__m256i x, __m256i y, __m256i strideAndOne) {
  const __m256i rowAndColumn =
      _mm256_or_si256(_mm256_srli_epi32(y, kFractionBits),
                      _mm256_and_si256(x, _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u))));
  return _mm256_madd_epi16(rowAndColumn, strideAndOne);
}

// Eight neighbour pairs (a, b) from memory as the eight a and the eight b.
PANEL_AVX2 void Pairs(const uint32_t* pixels, const uint32_t* at, size_t offset, __m256i& first,
                      __m256i& second) {
  const auto pair = [&](int k) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + at[k] + offset));
  };
  const __m256 low = _mm256_castsi256_ps(_mm256_setr_m128i(_mm_unpacklo_epi64(pair(0), pair(1)),
                                                           _mm_unpacklo_epi64(pair(4), pair(5))));
  const __m256 high = _mm256_castsi256_ps(_mm256_setr_m128i(_mm_unpacklo_epi64(pair(2), pair(3)),
                                                            _mm_unpacklo_epi64(pair(6), pair(7))));
  first = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
  second = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
}

// What the eight lanes add to a walk's start, and to every lane per group: the same for every
// walk with these steps.
struct Lanes8 {
  __m256i laneX, laneY;
  __m256i stepX, stepY;
};

PANEL_AVX2 Lanes8 MakeLanes8(int64_t dx, int64_t dy) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  return {_mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int32_t>(Wrapped(0, dx, 1)))),
          _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int32_t>(Wrapped(0, dy, 1)))),
          _mm256_set1_epi32(static_cast<int32_t>(Wrapped(0, dx, 8))),
          _mm256_set1_epi32(static_cast<int32_t>(Wrapped(0, dy, 8)))};
}

// The texture's layout and limits in every lane.
struct Texels8 {
  const uint32_t* pixels;
  size_t stride;
  __m256i strideAndOne, maxX, maxY;
};

PANEL_AVX2 Texels8 MakeTexels8(const TextureView& texture) {
  return {texture.pixels, static_cast<size_t>(texture.stride),
          _mm256_set1_epi32(texture.stride | (1 << 16)), _mm256_set1_epi32(texture.maxX),
          _mm256_set1_epi32(texture.maxY)};
}

// The eight lanes' coordinates at a walk's first group.
PANEL_AVX2 void StartLanes(const Lanes8& lanes, const FixedWalk& walk, __m256i& x, __m256i& y) {
  x = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(Wrapped(walk.x, 0, 0))), lanes.laneX);
  y = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(Wrapped(walk.y, 0, 0))), lanes.laneY);
}

template <bool kHeld>
PANEL_AVX2 int64_t Groups8(const TextureView& texture, const Lanes8& lanes, FixedWalk walk,
                           uint32_t* out, int64_t count) {
  const auto [pixels, stride, strideAndOne, maxX, maxY] = MakeTexels8(texture);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int32_t>(kOpaque));
  const __m256i allOnes = _mm256_set1_epi32(-1);
  const __m256i laneX = lanes.laneX, laneY = lanes.laneY;
  const __m256i stepX = lanes.stepX, stepY = lanes.stepY;
  __m256i x, y;
  StartLanes(lanes, walk, x, y);
  int64_t i = 0;
  for (; i + 8 <= count; i += 8, x = _mm256_add_epi32(x, stepX), y = _mm256_add_epi32(y, stepY)) {
    // A flat field is filled whole; the loop samples on from its end.
    uint32_t colour = 0;
    if (const int64_t fill = !kHeld && texture.flat != nullptr
                                 ? FlatPixels(texture, walk, i, count, 8, colour)
                                 : 0) {
      const __m256i eight = _mm256_set1_epi32(static_cast<int32_t>(colour));
      uint32_t* at = out + i;
      uint32_t* const end = at + fill;
      for (; end - at >= 8; at += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), eight);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - 8), eight);  // within the fill
      i += fill;
      x = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(Wrapped(walk.x, walk.dx, i))),
                           laneX);
      y = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(Wrapped(walk.y, walk.dy, i))),
                           laneY);
      if (i + 8 > count) break;
    }
    const __m256i sx = kHeld ? Clamp(x, maxX) : x;
    const __m256i sy = kHeld ? Clamp(y, maxY) : y;
    alignas(32) uint32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), TexelIndex(sx, sy, strideAndOne));
    const __m256i topLeft =
        _mm256_setr_epi32(static_cast<int32_t>(pixels[at[0]]), static_cast<int32_t>(pixels[at[1]]),
                          static_cast<int32_t>(pixels[at[2]]), static_cast<int32_t>(pixels[at[3]]),
                          static_cast<int32_t>(pixels[at[4]]), static_cast<int32_t>(pixels[at[5]]),
                          static_cast<int32_t>(pixels[at[6]]), static_cast<int32_t>(pixels[at[7]]));
    const __m256i flat = _mm256_cmpeq_epi32(_mm256_srai_epi32(topLeft, 24), allOnes);
    if (_mm256_movemask_epi8(flat) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), topLeft);
      continue;
    }
    __m256i ignored, topRight, bottomLeft, bottomRight;
    Pairs(pixels, at, 0, ignored, topRight);
    Pairs(pixels, at, stride, bottomLeft, bottomRight);
    const __m256i fx = Fraction(sx);
    const __m256i filtered = _mm256_or_si256(
        Lerp(Lerp(topLeft, topRight, fx), Lerp(bottomLeft, bottomRight, fx), Fraction(sy)), opaque);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_blendv_epi8(filtered, topLeft, flat));
  }
  return i;
}

template <bool kHeld>
__attribute__((target("avx2"))) int64_t Sample8(const TextureView& texture, FixedWalk walk,
                                                uint32_t* out, int64_t count) {
  return Groups8<kHeld>(texture, MakeLanes8(walk.dx, walk.dy), walk, out, count);
}

// Whether a walk's steps all lie inside the texture, where they need no holding.
bool InsideTexture(const TextureView& texture, const WalkRun& run, int64_t dx, int64_t dy) {
  const auto inside = [](int64_t value, int32_t limit) { return value >= 0 && value <= limit; };
  const auto end = WalkEnd({run.x, run.y, dx, dy}, run.count);
  return end && inside(run.x, texture.maxX) && inside(end->first, texture.maxX) &&
         inside(run.y, texture.maxY) && inside(end->second, texture.maxY);
}

// A premultiplied pixel over an opaque one, as the scalar form lays it: each channel of the frame
// kept by 255 - alpha and divided by 255 in 16-bit lanes, where the products fit, then added to
// the pixel's own and held at 255.
PANEL_AVX2 __m256i Divide255(__m256i value) {
  const __m256i t = _mm256_add_epi16(value, _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

PANEL_AVX2 __m256i Over(__m256i source, __m256i destination) {
  const __m256i lanes = _mm256_set1_epi32(0x00FF00FF);
  const __m256i keep = _mm256_sub_epi32(_mm256_set1_epi32(255), _mm256_srli_epi32(source, 24));
  const __m256i keeps = _mm256_or_si256(keep, _mm256_slli_epi32(keep, 16));
  const __m256i blueRed =
      Divide255(_mm256_mullo_epi16(_mm256_and_si256(destination, lanes), keeps));
  const __m256i greenAlpha =
      Divide255(_mm256_mullo_epi16(_mm256_srli_epi16(destination, 8), keeps));
  const __m256i kept = _mm256_or_si256(blueRed, _mm256_slli_epi16(greenAlpha, 8));
  return _mm256_or_si256(_mm256_adds_epu8(source, kept),
                         _mm256_set1_epi32(static_cast<int32_t>(kOpaque)));
}

}  // namespace

__attribute__((target("avx2"))) int64_t LayNeedleRowAvx2(const TextureView& needle, FixedWalk walk,
                                                         uint32_t* frameRow, int64_t count) {
  const auto [pixels, stride, strideAndOne, maxX, maxY] = MakeTexels8(needle);
  const Lanes8 lanes = MakeLanes8(walk.dx, walk.dy);
  __m256i x, y;
  StartLanes(lanes, walk, x, y);
  int64_t i = 0;
  for (; i + 8 <= count;
       i += 8, x = _mm256_add_epi32(x, lanes.stepX), y = _mm256_add_epi32(y, lanes.stepY)) {
    const __m256i sx = Clamp(x, maxX);
    const __m256i sy = Clamp(y, maxY);
    alignas(32) uint32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), TexelIndex(sx, sy, strideAndOne));
    __m256i topLeft, topRight, bottomLeft, bottomRight;
    Pairs(pixels, at, 0, topLeft, topRight);
    Pairs(pixels, at, stride, bottomLeft, bottomRight);
    // Most of a needle's box samples see-through texels only, which filter to nothing.
    const __m256i any = _mm256_or_si256(_mm256_or_si256(topLeft, topRight),
                                        _mm256_or_si256(bottomLeft, bottomRight));
    if (_mm256_testz_si256(any, any)) continue;
    const __m256i fx = Fraction(sx);
    const __m256i sample =
        Lerp(Lerp(topLeft, topRight, fx), Lerp(bottomLeft, bottomRight, fx), Fraction(sy));
    // A sample with no alpha leaves the frame as it is; four see-through texels make one.
    const __m256i hidden =
        _mm256_cmpeq_epi32(_mm256_srli_epi32(sample, 24), _mm256_setzero_si256());
    uint32_t* const at8 = frameRow + i;
    const __m256i frame = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at8),
                        _mm256_blendv_epi8(Over(sample, frame), frame, hidden));
  }
  return i;
}

__attribute__((target("avx2"))) void SampleRunsAvx2(const TextureView& texture, int64_t dx,
                                                    int64_t dy, std::span<const WalkRun> runs,
                                                    RunFallback fallback, const void* context) {
  const Lanes8 lanes = MakeLanes8(dx, dy);
  for (const WalkRun& run : runs) {
    if (run.count < 8 || !InsideTexture(texture, run, dx, dy)) {
      fallback(context, run);
      continue;
    }
    const FixedWalk walk{run.x, run.y, dx, dy};
    const int64_t done = Groups8<false>(texture, lanes, walk, run.out, run.count);
    // The last pixels as a group ending with the run: those it samples again come out the same.
    if (done < run.count) {
      const int64_t last = run.count - 8;
      Groups8<false>(texture, lanes, {walk.x + last * dx, walk.y + last * dy, dx, dy},
                     run.out + last, 8);
    }
  }
}

int64_t SampleSse2(const TextureView& texture, FixedWalk walk, uint32_t* out, int64_t count,
                   bool held) {
  return held ? Sample4<true>(texture, walk, out, count)
              : Sample4<false>(texture, walk, out, count);
}

int64_t SampleAvx2(const TextureView& texture, FixedWalk walk, uint32_t* out, int64_t count,
                   bool held) {
  return held ? Sample8<true>(texture, walk, out, count)
              : Sample8<false>(texture, walk, out, count);
}

}  // namespace panel::render::simd

#else

namespace panel::render::simd {

// Without x86 vector units nothing is sampled here; the scalar form does it all.
int64_t SampleSse2(const TextureView&, FixedWalk, uint32_t*, int64_t, bool) { return 0; }
int64_t SampleAvx2(const TextureView&, FixedWalk, uint32_t*, int64_t, bool) { return 0; }
void SampleRunsAvx2(const TextureView&, int64_t, int64_t, std::span<const WalkRun> runs,
                    RunFallback fallback, const void* context) {
  for (const WalkRun& run : runs) fallback(context, run);
}
int64_t LayNeedleRowAvx2(const TextureView&, FixedWalk, uint32_t*, int64_t) { return 0; }

}  // namespace panel::render::simd

#endif
