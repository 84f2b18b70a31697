// SPDX-License-Identifier: MIT
// Composing a drawn scene into pixels, and PNG files of frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/core/error.h"
#include "host/render/scene.h"

namespace panel {

// Draws scenes with the renderer; keeps its caches between frames.
class Compositor {
 public:
  Compositor();
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  void Draw(const GaugeScene& scene, Framebuffer& frame);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Why this build's pictures are not the gauges as drawn (a host without the renderer draws only
// static images and sliders), or "" when they are.
std::string PicturesIncomplete();

// How the rows of a PNG are prepared for compression: libpng's choice for each row, best for
// rendered gauges; or none, smaller and twice as fast for pictures of flat fills and text.
enum class PngRows { Filtered, Unfiltered };

// The largest picture made from outside input (a panel's window, a placed gauge, an image file):
// at most so many pixels a side and so many in all (64 megapixels, 256 MB of pixels).
constexpr int64_t kLargestPictureSide = 16384;
constexpr int64_t kLargestPictureArea = int64_t{64} << 20;
// Why a picture of width x height pixels is not made ("WxH pixels, more than a picture may
// have (...)"), or "" when it may be.
std::string PictureSizeProblem(int64_t width, int64_t height);

// The picture `draw` makes. The renderer says what it cannot draw (a text without FreeType or
// fontconfig) as std::runtime_error; that reaches the caller as Error, the host's own.
template <typename Draw>
Framebuffer DrawnPicture(const Draw& draw) {
  try {
    return draw();
  } catch (const Error&) {
    throw;
  } catch (const std::runtime_error& error) {
    throw Error(error.what());
  }
}

// Writes an opaque RGB PNG, creating the file's folder; throws Error naming the file.
void WritePng(const Framebuffer& frame, const std::filesystem::path& file,
              PngRows rows = PngRows::Filtered);
// Reads a PNG into 0xFFRRGGBB pixels; throws Error naming the file, also for a file that is not
// a regular one or a picture larger than PictureSizeProblem allows.
Framebuffer ReadPng(const std::filesystem::path& file);

}  // namespace panel
