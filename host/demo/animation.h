// The demo's animation: frames of the panel encoded as an animated WebP as they come.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "host/render/scene.h"

namespace panel::demo {

class Animation {
 public:
  // Frames of width × height shown `framesPerSecond` a second. Throws Error when the encoder
  // cannot start.
  Animation(int32_t width, int32_t height, double framesPerSecond);
  ~Animation();
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  // Adds the next frame; it must have the animation's size. Throws Error when encoding fails.
  void Add(const Framebuffer& frame);
  int32_t Frames() const { return frames_; }
  // Ends the animation, the last frame held `holdSeconds` longer, and writes it to the file.
  // Throws Error naming the file.
  void Write(const std::filesystem::path& file, double holdSeconds);

 private:
  struct Encoder;
  std::unique_ptr<Encoder> encoder_;
  int32_t width_;
  int32_t height_;
  double frameMilliseconds_;
  int32_t frames_ = 0;
};

}  // namespace panel::demo
