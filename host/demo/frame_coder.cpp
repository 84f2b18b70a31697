// SPDX-License-Identifier: MIT
// Encoding one animation frame: its changed rectangle found, unchanged blocks cleared, WebPEncode.
#include "host/demo/frame_coder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/core/error.h"
#include "host/demo/webp_library.h"

namespace panel::demo {
namespace {

constexpr int32_t kBlock = 8;

bool Similar(uint32_t a, uint32_t b, int tolerance) {
  if (a == b) return true;
  if ((a >> 24) != (b >> 24)) return false;
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        tolerance)
      return false;
  return true;
}

// Pixels of two rows compared four at a time: bit i of a mask is set when pixel i is not
// Similar. The scalar form is the reference the vector form matches.
#if defined(__SSE2__)
class Comparer {
 public:
  explicit Comparer(int tolerance)
      : tolerance_(
            _mm_set1_epi32(static_cast<int>(0x00010101u * static_cast<uint32_t>(tolerance)))),
        scalarTolerance_(tolerance) {}
  // Pixels [x, x + 4).
  unsigned Unlike4(const uint32_t* before, const uint32_t* now, int32_t x) const {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + x));
    const __m128i difference = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
    // Any channel beyond the tolerance, and any change of alpha (whose tolerance is 0).
    const __m128i beyond = _mm_subs_epu8(difference, tolerance_);
    const __m128i alike = _mm_cmpeq_epi32(beyond, _mm_setzero_si128());
    return ~static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(alike))) & 0xFu;
  }
  unsigned Unlike1(uint32_t before, uint32_t now) const {
    return Similar(before, now, scalarTolerance_) ? 0u : 1u;
  }

 private:
  __m128i tolerance_;
  int scalarTolerance_;
};
#else
class Comparer {
 public:
  explicit Comparer(int tolerance) : tolerance_(tolerance) {}
  unsigned Unlike4(const uint32_t* before, const uint32_t* now, int32_t x) const {
    unsigned mask = 0;
    for (int i = 0; i < 4; ++i) mask |= Unlike1(before[x + i], now[x + i]) << i;
    return mask;
  }
  unsigned Unlike1(uint32_t before, uint32_t now) const {
    return Similar(before, now, tolerance_) ? 0u : 1u;
  }

 private:
  int tolerance_;
};
#endif

// The first pixel of [from, to) that is not Similar, or `to`.
int32_t FirstUnlike(const Comparer& compare, const uint32_t* before, const uint32_t* now,
                    int32_t from, int32_t to) {
  int32_t x = from;
  for (; x + 4 <= to; x += 4)
    if (const unsigned mask = compare.Unlike4(before, now, x)) return x + std::countr_zero(mask);
  for (; x < to; ++x)
    if (compare.Unlike1(before[x], now[x])) return x;
  return to;
}

// The last pixel of [from, to) that is not Similar, or from - 1.
int32_t LastUnlike(const Comparer& compare, const uint32_t* before, const uint32_t* now,
                   int32_t from, int32_t to) {
  int32_t x = to;
  for (; x - 4 >= from; x -= 4)
    if (const unsigned mask = compare.Unlike4(before, now, x - 4))
      return x - 4 + 31 - std::countl_zero(mask);
  for (--x; x >= from; --x)
    if (compare.Unlike1(before[x], now[x])) return x;
  return from - 1;
}

// Lossy frames lose about this much in a channel anyway: a smaller change is not worth a frame's
// bits. 4 at quality 80, 1 at 100.
int ToleranceOf(float quality) {
  const double kept = std::sqrt(std::clamp(quality, 0.0f, 100.0f) / 100.0);
  return static_cast<int>(31 * (1 - kept) + kept + 0.5);
}

// The 8-bit studio-swing Y, U and V of a colour, as the lossy encoder's planes hold them.
struct Yuv {
  uint8_t y, u, v;
};
Yuv YuvOf(uint32_t r, uint32_t g, uint32_t b) {
  constexpr int kHalf = 1 << 15;
  auto clamped = [](int value) { return static_cast<uint8_t>(std::clamp(value >> 16, 0, 255)); };
  const int ri = static_cast<int>(r), gi = static_cast<int>(g), bi = static_cast<int>(b);
  return {clamped(16839 * ri + 33059 * gi + 6420 * bi + (16 << 16) + kHalf),
          clamped(-9719 * ri - 19081 * gi + 28800 * bi + (128 << 16) + kHalf),
          clamped(28800 * ri - 24116 * gi - 4684 * bi + (128 << 16) + kHalf)};
}

// Clears every whole 8×8 block of the canvas inside `place` whose pixels all look as they did in
// `previous`, in the picture's planes (which hold `place` of `frame`): coloured as the block's
// average before, so that the lossy encoder's smoothing across its edge stays small. The blocks
// start at the first multiple of 8 past the rectangle's start; `place` starts at even
// coordinates, so a block's chroma is a 4×4 block of its own.
void ClearUnchangedBlocks(const Framebuffer& previous, const Framebuffer& frame,
                          const Rectangle& place, int tolerance, WebPPicture& picture) {
  const Comparer compare(tolerance);
  const int32_t top = (place.top + kBlock) & ~(kBlock - 1);
  const int32_t bottom = (place.top + place.height) & ~(kBlock - 1);
  const int32_t left = (place.left + kBlock) & ~(kBlock - 1);
  const int32_t right = (place.left + place.width) & ~(kBlock - 1);
  for (int32_t y0 = top; y0 < bottom; y0 += kBlock)
    for (int32_t x0 = left; x0 < right; x0 += kBlock) {
      bool same = true;
      for (int32_t y = y0; same && y < y0 + kBlock; ++y) {
        const uint32_t* before = previous.pixels.data() + static_cast<size_t>(y) * previous.width;
        const uint32_t* now = frame.pixels.data() + static_cast<size_t>(y) * frame.width;
        uint32_t alpha = 0xFF;
        for (int32_t x = x0; x < x0 + kBlock; ++x) alpha &= before[x] >> 24;
        same = alpha == 0xFF && compare.Unlike4(before, now, x0) == 0 &&
               compare.Unlike4(before, now, x0 + 4) == 0;
      }
      if (!same) continue;
      uint32_t sum[3] = {0, 0, 0};
      for (int32_t y = y0; y < y0 + kBlock; ++y) {
        const uint32_t* before = previous.pixels.data() + static_cast<size_t>(y) * previous.width;
        for (int32_t x = x0; x < x0 + kBlock; ++x) {
          sum[0] += (before[x] >> 16) & 0xFF;
          sum[1] += (before[x] >> 8) & 0xFF;
          sum[2] += before[x] & 0xFF;
        }
      }
      constexpr uint32_t kCount = kBlock * kBlock;
      const Yuv clear = YuvOf(sum[0] / kCount, sum[1] / kCount, sum[2] / kCount);
      const int32_t px = x0 - place.left, py = y0 - place.top;
      for (int32_t y = py; y < py + kBlock; ++y) {
        std::fill_n(picture.a + static_cast<size_t>(y) * picture.a_stride + px, kBlock, 0);
        std::fill_n(picture.y + static_cast<size_t>(y) * picture.y_stride + px, kBlock, clear.y);
      }
      for (int32_t y = py / 2; y < (py + kBlock) / 2; ++y) {
        std::fill_n(picture.u + static_cast<size_t>(y) * picture.uv_stride + px / 2, kBlock / 2,
                    clear.u);
        std::fill_n(picture.v + static_cast<size_t>(y) * picture.uv_stride + px / 2, kBlock / 2,
                    clear.v);
      }
    }
}

}  // namespace

Rectangle ChangedRectangle(const Framebuffer& previous, const Framebuffer& frame, int tolerance) {
  const Comparer compare(tolerance);
  int32_t left = frame.width, right = -1, top = frame.height, bottom = -1;
  for (int32_t y = 0; y < frame.height; ++y) {
    const uint32_t* before = previous.pixels.data() + static_cast<size_t>(y) * frame.width;
    const uint32_t* now = frame.pixels.data() + static_cast<size_t>(y) * frame.width;
    if (std::memcmp(before, now, static_cast<size_t>(frame.width) * sizeof(uint32_t)) == 0)
      continue;
    const int32_t first = FirstUnlike(compare, before, now, 0, frame.width);
    if (first == frame.width) continue;
    const int32_t last =
        std::max(right, LastUnlike(compare, before, now, std::max(right + 1, first), frame.width));
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (bottom < 0) return {0, 0, 1, 1};
  Rectangle place{left & ~1, top & ~1, 0, 0};
  place.width = right + 1 - place.left;
  place.height = bottom + 1 - place.top;
  return place;
}

FrameCoder::FrameCoder(float quality, int method)
    : quality_(quality), method_(method), tolerance_(ToleranceOf(quality)) {}

CodedFrame FrameCoder::Code(const Framebuffer* previous, const Framebuffer& frame) {
  CodedFrame coded;
  coded.key = previous == nullptr;
  coded.place = coded.key ? Rectangle{0, 0, frame.width, frame.height}
                          : ChangedRectangle(*previous, frame, tolerance_);
  const Rectangle& place = coded.place;
  const WebPCalls& webp = WebP();
  WebPConfig config;
  WebPPicture picture;
  if (!webp.WebPConfigInitInternal(&config, WEBP_PRESET_DEFAULT, 75.f, WEBP_ENCODER_ABI_VERSION) ||
      !webp.WebPPictureInitInternal(&picture, WEBP_ENCODER_ABI_VERSION))
    throw Error("libwebp does not match the version built against");
  config.quality = quality_;
  config.method = method_;
  // The cleared blocks' alpha is flat in runs, which no prediction filter shortens: libwebp's
  // fast filter trial picks none for it, after spending a plane's memory on each thread.
  config.alpha_filtering = 0;
  picture.width = place.width;
  picture.height = place.height;
  // Both ways, the frame is only read: the encoder works on planes of its own.
  if (coded.key) {
    // 0xAARRGGBB words are libwebp's own ARGB.
    picture.use_argb = 1;
    picture.argb = const_cast<uint32_t*>(frame.pixels.data());
    picture.argb_stride = frame.width;
  } else {
    // A change is made into planes first, where its unchanged blocks are cleared: the frame
    // stays as it is for the one after, which is encoded as the change from it.
    const auto* corner = reinterpret_cast<const uint8_t*>(
        frame.pixels.data() + static_cast<size_t>(place.top) * frame.width + place.left);
    if (!webp.WebPPictureImportBGRA(&picture, corner, frame.width * 4))
      throw Error("the WebP encoder cannot take the frame (error " +
                  std::to_string(picture.error_code) + ")");
    if (!picture.a) {  // an opaque frame: the clear blocks are its only transparency
      alpha_.assign(static_cast<size_t>(place.width) * place.height, 0xFF);
      picture.colorspace = WEBP_YUV420A;
      picture.a = alpha_.data();
      picture.a_stride = place.width;
    }
    ClearUnchangedBlocks(*previous, frame, place, tolerance_, picture);
  }
  WebPMemoryWriter writer;
  webp.WebPMemoryWriterInit(&writer);
  picture.writer = webp.WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool encoded = webp.WebPEncode(&config, &picture) != 0;
  const WebPEncodingError why = picture.error_code;
  webp.WebPPictureFree(&picture);  // the encoder's planes; the frame and alpha_ are not its own
  if (encoded) coded.webp.assign(writer.mem, writer.mem + writer.size);
  webp.WebPMemoryWriterClear(&writer);
  if (!encoded) throw Error("the WebP encoder failed (error " + std::to_string(why) + ")");
  return coded;
}

}  // namespace panel::demo
