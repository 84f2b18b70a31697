// SPDX-License-Identifier: MIT
// The compositor front and the PNG reader and writer (libpng).
#include "host/core/picture.h"

#if PANEL_HAVE_PNG
#include <png.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/core/error.h"
#include "host/core/replace_file.h"

#if PANEL_HAVE_RENDERER
#include "host/render/renderer.h"
#endif

namespace panel {

#if PANEL_HAVE_RENDERER
struct Compositor::State {
  Renderer renderer;
};

void Compositor::Draw(const GaugeScene& scene, Framebuffer& frame) {
  state_->renderer.Draw(scene, frame);
}
#else
// Without the renderer only static images and sliders are drawn: enough to see a quadrant.
struct Compositor::State {};

void Compositor::Draw(const GaugeScene& scene, Framebuffer& frame) {
  if (!scene.bitmaps) return;
  for (const SceneElement& drawn : scene.elements) {
    const ElementHeader* element = drawn.element;
    if (drawn.values.hidden || (element->kind != StaticImage && element->kind != Slider)) continue;
    const Bitmap* bitmap = scene.bitmaps->Find(static_cast<uint32_t>(element->imageId));
    if (!bitmap) continue;
    double left = element->position.x, top = element->position.y;
    if (element->kind == Slider) {
      const auto* slider = reinterpret_cast<const SliderElement*>(element);
      left += drawn.values.x * slider->xScale;
      top += drawn.values.y * slider->yScale;
    }
    if (!std::isfinite(left) || !std::isfinite(top)) continue;
    const auto x0 = static_cast<int64_t>(std::floor(std::clamp(left, -1e9, 1e9) + 0.5));
    const auto y0 = static_cast<int64_t>(std::floor(std::clamp(top, -1e9, 1e9) + 0.5));
    for (int32_t y = 0; y < bitmap->height; ++y)
      for (int32_t x = 0; x < bitmap->width; ++x) {
        const int64_t fx = x0 + x, fy = y0 + y;
        if (fx < 0 || fy < 0 || fx >= frame.width || fy >= frame.height) continue;
        const uint32_t colour = bitmap->Pixel(x, y);
        if ((element->flags & Transparent) && colour == 0) continue;
        frame.pixels[static_cast<size_t>(fy) * frame.width + fx] = 0xFF000000u | colour;
      }
  }
}
#endif

std::string PicturesIncomplete() {
#if PANEL_HAVE_RENDERER
  return "";
#else
  return "this build of the host has no renderer: it draws only static images and sliders";
#endif
}

Compositor::Compositor() : state_(std::make_unique<State>()) {}
Compositor::~Compositor() = default;

#if PANEL_HAVE_PNG
void WritePng(const Framebuffer& frame, const std::filesystem::path& file) {
  if (frame.width <= 0 || frame.height <= 0)
    throw Error(file.string() + ": nothing to write, the picture is empty");
  std::error_code error;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(frame.width);
  image.height = static_cast<png_uint_32>(frame.height);
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(static_cast<size_t>(frame.width) * frame.height * 3);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    rgb[i * 3] = static_cast<uint8_t>(frame.pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(frame.pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(frame.pixels[i]);
  }
  // Encoded in memory first, so that the file is replaced whole or not at all.
  png_alloc_size_t size = 0;
  std::vector<uint8_t> encoded;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
    encoded.resize(size);
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr))
      size = 0;
  }
  if (size == 0) throw Error(file.string() + ": cannot write PNG: " + image.message);
  ReplaceFile(file, {reinterpret_cast<const char*>(encoded.data()), static_cast<size_t>(size)});
}

Framebuffer ReadPng(const std::filesystem::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str()))
    throw Error(file.string() + ": cannot read PNG: " + image.message);
  image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
  Framebuffer frame(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height));
  if (!png_image_finish_read(&image, nullptr, frame.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    throw Error(file.string() + ": cannot read PNG: " + image.message);
  }
  return frame;
}

#else
// A build without libpng (the Windows host) reports its states as JSON only.
void WritePng(const Framebuffer&, const std::filesystem::path& file) {
  throw Error(file.string() + ": cannot write PNG: this build of the host has no PNG support");
}

Framebuffer ReadPng(const std::filesystem::path& file) {
  throw Error(file.string() + ": cannot read PNG: this build of the host has no PNG support");
}
#endif

}  // namespace panel
