// SPDX-License-Identifier: MIT
// One frame of the demo's animation as a still WebP: whole, or as what changed since the frame
// before.
#pragma once

#include <cstdint>
#include <vector>

#include "host/render/scene.h"

namespace panel::demo {

struct Rectangle {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The smallest rectangle holding every pixel of `frame` that differs from `previous` by more than
// `tolerance` in a channel, widened to even left and top (where an animation frame may start);
// a 1×1 rectangle at the corner when nothing differs. Both frames have one size.
Rectangle ChangedRectangle(const Framebuffer& previous, const Framebuffer& frame, int tolerance);

struct CodedFrame {
  std::vector<uint8_t> webp;  // a still WebP of the frame's rectangle
  Rectangle place;            // where it goes on the canvas
  bool key = false;           // replaces the canvas whole; otherwise blended over the frame before
};

// Encodes frames one at a time with the settings it was made with; one coder for each thread.
class FrameCoder {
 public:
  // Lossy `quality` (0-100) at libwebp's `method` (0 fast - 6 small).
  FrameCoder(float quality, int method);

  // A key frame when `previous` is null. Else only the changed rectangle is encoded, and in it
  // every 8×8 block of the canvas that still looks as it did is left clear, showing the frame
  // before: the encoder spends nothing on it. Throws Error saying why a frame cannot be encoded.
  CodedFrame Code(const Framebuffer* previous, const Framebuffer& frame);

 private:
  float quality_;
  int method_;
  int tolerance_;               // a channel difference that is not worth encoding again
  std::vector<uint8_t> alpha_;  // an opaque change's alpha plane, kept between frames
};

}  // namespace panel::demo
