// SPDX-License-Identifier: MIT
// Encoding one animation frame: its changed rectangle found, unchanged blocks cleared, WebPEncode.
#include "host/demo/frame_coder.h"

#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "host/core/error.h"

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

// Lossy frames lose about this much in a channel anyway: a smaller change is not worth a frame's
// bits. 4 at quality 80, 1 at 100.
int ToleranceOf(float quality) {
  const double kept = std::sqrt(std::clamp(quality, 0.0f, 100.0f) / 100.0);
  return static_cast<int>(31 * (1 - kept) + kept + 0.5);
}

// Clears every whole 8×8 block of the canvas inside `place` whose pixels all look as they did,
// coloured as their average so that the lossy encoder's smoothing across its edge stays small.
// The blocks start at the first multiple of 8 past the rectangle's start.
void ClearUnchangedBlocks(const Framebuffer& previous, const Rectangle& place, int tolerance,
                          uint32_t* pixels) {
  const int32_t top = (place.top + kBlock) & ~(kBlock - 1);
  const int32_t bottom = (place.top + place.height) & ~(kBlock - 1);
  const int32_t left = (place.left + kBlock) & ~(kBlock - 1);
  const int32_t right = (place.left + place.width) & ~(kBlock - 1);
  for (int32_t y0 = top; y0 < bottom; y0 += kBlock)
    for (int32_t x0 = left; x0 < right; x0 += kBlock) {
      uint32_t sum[3] = {0, 0, 0};
      bool same = true;
      for (int32_t y = y0; same && y < y0 + kBlock; ++y) {
        const uint32_t* before = previous.pixels.data() + static_cast<size_t>(y) * previous.width;
        const uint32_t* now =
            pixels + static_cast<size_t>(y - place.top) * place.width - place.left;
        for (int32_t x = x0; x < x0 + kBlock; ++x) {
          if ((before[x] >> 24) != 0xFF || !Similar(before[x], now[x], tolerance)) {
            same = false;
            break;
          }
          sum[0] += (before[x] >> 16) & 0xFF;
          sum[1] += (before[x] >> 8) & 0xFF;
          sum[2] += before[x] & 0xFF;
        }
      }
      if (!same) continue;
      constexpr uint32_t kCount = kBlock * kBlock;
      const uint32_t clear = (sum[0] / kCount) << 16 | (sum[1] / kCount) << 8 | sum[2] / kCount;
      for (int32_t y = y0; y < y0 + kBlock; ++y) {
        uint32_t* now = pixels + static_cast<size_t>(y - place.top) * place.width - place.left;
        std::fill(now + x0, now + x0 + kBlock, clear);
      }
    }
}

}  // namespace

Rectangle ChangedRectangle(const Framebuffer& previous, const Framebuffer& frame, int tolerance) {
  int32_t left = frame.width, right = -1, top = frame.height, bottom = -1;
  for (int32_t y = 0; y < frame.height; ++y) {
    const uint32_t* before = previous.pixels.data() + static_cast<size_t>(y) * frame.width;
    const uint32_t* now = frame.pixels.data() + static_cast<size_t>(y) * frame.width;
    int32_t first = 0;
    while (first < frame.width && Similar(before[first], now[first], tolerance)) ++first;
    if (first == frame.width) continue;
    int32_t last = frame.width - 1;
    while (last > right && Similar(before[last], now[last], tolerance)) --last;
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
  // A key frame is encoded where it lies; a change is copied out, for its cleared blocks.
  uint32_t* pixels = const_cast<uint32_t*>(frame.pixels.data());
  int32_t stride = frame.width;
  if (!coded.key) {
    scratch_.resize(static_cast<size_t>(place.width) * place.height);
    for (int32_t y = 0; y < place.height; ++y) {
      const auto row = frame.pixels.begin() + static_cast<size_t>(place.top + y) * frame.width;
      std::copy(row + place.left, row + place.left + place.width,
                scratch_.begin() + static_cast<size_t>(y) * place.width);
    }
    ClearUnchangedBlocks(*previous, place, tolerance_, scratch_.data());
    pixels = scratch_.data();
    stride = place.width;
  }

  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
    throw Error("libwebp does not match the version built against");
  config.quality = quality_;
  config.method = method_;
  // 0xAARRGGBB words are libwebp's own ARGB.
  picture.use_argb = 1;
  picture.width = place.width;
  picture.height = place.height;
  picture.argb = pixels;  // only read: the encoder converts it into planes of its own
  picture.argb_stride = stride;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool encoded = WebPEncode(&config, &picture) != 0;
  const WebPEncodingError why = picture.error_code;
  WebPPictureFree(&picture);  // the encoder's planes; the pixels are not its own
  if (encoded) coded.webp.assign(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  if (!encoded) throw Error("the WebP encoder failed (error " + std::to_string(why) + ")");
  return coded;
}

}  // namespace panel::demo
