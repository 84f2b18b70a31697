// SPDX-License-Identifier: MIT
// The demo's animation: frames of the panel encoded as an animated WebP on threads of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "host/render/scene.h"

namespace panel::demo {

// The threads an animation encodes on: one for each core the calling thread may run on (its
// affinity, so that a process pinned to one core holds one frame at a time), at most two.
unsigned EncodingThreads();

class Animation {
 public:
  // Frames of width × height shown `framesPerSecond` a second. Throws Error when the encoder
  // cannot start.
  Animation(int32_t width, int32_t height, double framesPerSecond);
  ~Animation();
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  // Hands the next frame to the encoders, which work on it while the caller goes on, and gives
  // back a frame buffer to draw the one after into (one no encoding needs any more, when there is
  // one). Waits while every encoding thread has a frame of its own waiting or in work. A frame
  // must have the animation's size. Throws Error when encoding any earlier frame failed.
  Framebuffer Add(Framebuffer frame);
  int32_t Frames() const { return frames_; }
  // Ends the animation, the last frame held `holdSeconds` longer, and writes it to the file once
  // every frame is encoded. Throws Error naming the file, or the frame whose encoding failed.
  void Write(const std::filesystem::path& file, double holdSeconds);

 private:
  struct Encoder;
  std::unique_ptr<Encoder> encoder_;
  int32_t frames_ = 0;
};

}  // namespace panel::demo
