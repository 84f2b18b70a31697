// SPDX-License-Identifier: MIT
// The window's bilinear mixes four pixels at a time with SSE2 and eight at a time with AVX2.
#include "host/panels/window_resample_simd.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// Each function carries its instruction set, so this file builds for the baseline processor and
// nothing from it runs where the processor lacks what it uses.
#define PANEL_SSE2 __attribute__((target("sse2"), always_inline)) inline
#define PANEL_AVX2 __attribute__((target("avx2"), always_inline)) inline

namespace panel::panels::simd {
namespace {

// ---- SSE2 ----

// Per 16-bit lane, from * 256 + (to - from) * t + 128, shifted down: the scalar blend's sum,
// which fits 16 bits, so wrapping on the way changes nothing. Lanes hold blue and red, or green
// and alpha; the green sum's bits 8 to 15 are the mixed green already in its place, and the
// alpha's mix is dropped, so the alpha byte comes out 0.
PANEL_SSE2 __m128i Mix(__m128i from, __m128i to, __m128i t) {
  const __m128i blueRed = _mm_set1_epi32(0x00FF00FF);
  const __m128i green = _mm_set1_epi32(0x0000FF00);
  const __m128i half = _mm_set1_epi32(0x00800080);
  const __m128i fromBlueRed = _mm_and_si128(from, blueRed);
  const __m128i toBlueRed = _mm_and_si128(to, blueRed);
  const __m128i fromGreen = _mm_srli_epi16(from, 8);
  const __m128i toGreen = _mm_srli_epi16(to, 8);
  const __m128i mixedBlueRed =
      _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(fromBlueRed, 8),
                                  _mm_mullo_epi16(_mm_sub_epi16(toBlueRed, fromBlueRed), t)),
                    half);
  const __m128i mixedGreen =
      _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(fromGreen, 8),
                                  _mm_mullo_epi16(_mm_sub_epi16(toGreen, fromGreen), t)),
                    half);
  return _mm_or_si128(_mm_srli_epi16(mixedBlueRed, 8), _mm_and_si128(mixedGreen, green));
}

// ---- AVX2 ----

PANEL_AVX2 __m256i Mix8(__m256i from, __m256i to, __m256i t) {
  const __m256i blueRed = _mm256_set1_epi32(0x00FF00FF);
  const __m256i green = _mm256_set1_epi32(0x0000FF00);
  const __m256i half = _mm256_set1_epi32(0x00800080);
  const __m256i fromBlueRed = _mm256_and_si256(from, blueRed);
  const __m256i toBlueRed = _mm256_and_si256(to, blueRed);
  const __m256i fromGreen = _mm256_srli_epi16(from, 8);
  const __m256i toGreen = _mm256_srli_epi16(to, 8);
  const __m256i mixedBlueRed = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_slli_epi16(fromBlueRed, 8),
                       _mm256_mullo_epi16(_mm256_sub_epi16(toBlueRed, fromBlueRed), t)),
      half);
  const __m256i mixedGreen = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_slli_epi16(fromGreen, 8),
                       _mm256_mullo_epi16(_mm256_sub_epi16(toGreen, fromGreen), t)),
      half);
  return _mm256_or_si256(_mm256_srli_epi16(mixedBlueRed, 8), _mm256_and_si256(mixedGreen, green));
}

PANEL_SSE2 void AcrossGroup4(const uint32_t* row, int32_t width, const int32_t* first,
                             const int32_t* second, const uint32_t* weight, uint32_t* out,
                             int32_t i) {
  __m128i from, to;
  if (first[i + 3] + 1 < width) {
    // Each pixel's two samples are neighbours: one load of the pair each.
    const __m128i pairs01 =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + first[i])),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + first[i + 1])));
    const __m128i pairs23 =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + first[i + 2])),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + first[i + 3])));
    const __m128 low = _mm_castsi128_ps(pairs01);
    const __m128 high = _mm_castsi128_ps(pairs23);
    from = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    to = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
  } else {
    from = _mm_setr_epi32(
        static_cast<int32_t>(row[first[i]]), static_cast<int32_t>(row[first[i + 1]]),
        static_cast<int32_t>(row[first[i + 2]]), static_cast<int32_t>(row[first[i + 3]]));
    to = _mm_setr_epi32(
        static_cast<int32_t>(row[second[i]]), static_cast<int32_t>(row[second[i + 1]]),
        static_cast<int32_t>(row[second[i + 2]]), static_cast<int32_t>(row[second[i + 3]]));
  }
  const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + i));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Mix(from, to, t));
}

}  // namespace

// The last group overlaps the one before it rather than leave a tail: it writes the same values
// again.
__attribute__((target("sse2"))) int32_t MixAcrossSse2(const uint32_t* row, int32_t width,
                                                      const int32_t* first, const int32_t* second,
                                                      const uint32_t* weight, uint32_t* out,
                                                      int32_t count) {
  if (count < 4) return 0;
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) AcrossGroup4(row, width, first, second, weight, out, i);
  if (i < count) AcrossGroup4(row, width, first, second, weight, out, count - 4);
  return count;
}

__attribute__((target("sse2"))) int32_t MixDownSse2(const uint32_t* upper, const uint32_t* lower,
                                                    uint32_t weight, uint32_t* out, int32_t count) {
  if (count < 4) return 0;
  const __m128i t = _mm_set1_epi32(static_cast<int32_t>(weight | weight << 16));
  const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const auto group = [&](int32_t i) __attribute__((target("sse2"))) {
    const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + i));
    const __m128i to = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(Mix(from, to, t), opaque));
  };
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) group(i);
  if (i < count) group(count - 4);
  return count;
}

namespace {

PANEL_AVX2 void AcrossGroup8(const uint32_t* row, int32_t width, const int32_t* first,
                             const int32_t* second, const uint32_t* weight, uint32_t* out,
                             int32_t i) {
  const __m256i seven = _mm256_set1_epi32(7);
  const __m256i firsts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + i));
  const __m256i seconds = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + i));
  // The taps only grow along a row: the group's samples lie in [start, second[i + 7]].
  const int32_t start = first[i];
  const int32_t span = second[i + 7] - start;
  __m256i from, to;
  if (span < 8 && start + 8 <= width) {
    // Eight source pixels hold every sample: one load, picked out lane by lane.
    const __m256i start8 = _mm256_set1_epi32(start);
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + start));
    from = _mm256_permutevar8x32_epi32(pixels, _mm256_sub_epi32(firsts, start8));
    to = _mm256_permutevar8x32_epi32(pixels, _mm256_sub_epi32(seconds, start8));
  } else if (span < 16 && start + 16 <= width) {
    // Sixteen do: each lane picks from the first eight or the next.
    const __m256i start8 = _mm256_set1_epi32(start);
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + start));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + start + 8));
    const __m256i atFrom = _mm256_sub_epi32(firsts, start8);
    const __m256i atTo = _mm256_sub_epi32(seconds, start8);
    from = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, atFrom),
                              _mm256_permutevar8x32_epi32(high, atFrom),
                              _mm256_cmpgt_epi32(atFrom, seven));
    to = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, atTo),
                            _mm256_permutevar8x32_epi32(high, atTo),
                            _mm256_cmpgt_epi32(atTo, seven));
  } else {
    const auto* base = reinterpret_cast<const int*>(row);
    from = _mm256_i32gather_epi32(base, firsts, 4);
    to = _mm256_i32gather_epi32(base, seconds, 4);
  }
  const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + i));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Mix8(from, to, t));
}

}  // namespace

__attribute__((target("avx2"))) int32_t MixAcrossAvx2(const uint32_t* row, int32_t width,
                                                      const int32_t* first, const int32_t* second,
                                                      const uint32_t* weight, uint32_t* out,
                                                      int32_t count) {
  if (count < 8) return 0;
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) AcrossGroup8(row, width, first, second, weight, out, i);
  if (i < count) AcrossGroup8(row, width, first, second, weight, out, count - 8);
  return count;
}

__attribute__((target("avx2"))) int32_t MixDownAvx2(const uint32_t* upper, const uint32_t* lower,
                                                    uint32_t weight, uint32_t* out, int32_t count) {
  if (count < 8) return 0;
  const __m256i t = _mm256_set1_epi32(static_cast<int32_t>(weight | weight << 16));
  const __m256i opaque = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const auto group = [&](int32_t i) __attribute__((target("avx2"))) {
    const __m256i from = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + i));
    const __m256i to = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_or_si256(Mix8(from, to, t), opaque));
  };
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) group(i);
  if (i < count) group(count - 8);
  return count;
}

}  // namespace panel::panels::simd

#else  // not x86: the caller mixes everything

namespace panel::panels::simd {

int32_t MixAcrossSse2(const uint32_t*, int32_t, const int32_t*, const int32_t*, const uint32_t*,
                      uint32_t*, int32_t) {
  return 0;
}
int32_t MixAcrossAvx2(const uint32_t*, int32_t, const int32_t*, const int32_t*, const uint32_t*,
                      uint32_t*, int32_t) {
  return 0;
}
int32_t MixDownSse2(const uint32_t*, const uint32_t*, uint32_t, uint32_t*, int32_t) { return 0; }
int32_t MixDownAvx2(const uint32_t*, const uint32_t*, uint32_t, uint32_t*, int32_t) { return 0; }

}  // namespace panel::panels::simd

#endif
