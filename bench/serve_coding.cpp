// SPDX-License-Identifier: MIT
// serve_coding_bench: what each way of sending a served window's changed rectangles costs over a
// panel script (by default the demo's approach): bytes per second of panel time and CPU time per
// pass, for the deflated RGBA rows the server sends, PNG and lossless WebP.
//   serve_coding_bench [SCRIPT] [PASSES]
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "host/core/error.h"
#include "host/demo/model_command.h"
#include "host/serve/picture_coder.h"
#include "host/viewer/session.h"

namespace {

using panel::Framebuffer;
using panel::render::PixelRect;

std::vector<uint8_t> Rgba(const Framebuffer& picture, const PixelRect& rect) {
  std::vector<uint8_t> out;
  for (int64_t y = rect.top; y < rect.bottom; ++y)
    for (int64_t x = rect.left; x < rect.right; ++x) {
      const uint32_t p = picture.pixels[static_cast<size_t>(y * picture.width + x)];
      out.insert(out.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                             static_cast<uint8_t>(p), 0xFF});
    }
  return out;
}

size_t Deflated(const std::vector<uint8_t>& rgba, int level) {
  uLongf length = compressBound(static_cast<uLong>(rgba.size()));
  std::vector<uint8_t> out(length);
  compress2(out.data(), &length, rgba.data(), static_cast<uLong>(rgba.size()), level);
  return length;
}

size_t Png(const std::vector<uint8_t>& rgba, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  size_t bytes = 0;
  png_set_write_fn(
      png, &bytes,
      [](png_structp p, png_bytep, png_size_t n) { *static_cast<size_t*>(png_get_io_ptr(p)) += n; },
      nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<uint8_t*>(&rgba[static_cast<size_t>(y) * width * 4]));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

size_t Webp(const std::vector<uint8_t>& rgba, int width, int height) {
  uint8_t* out = nullptr;
  const size_t bytes = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
  WebPFree(out);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string script = argc > 1 ? argv[1] : PANEL_BENCH_APPROACH;
  const int passes = argc > 2 ? std::atoi(argv[2]) : 1800;
  constexpr double kRate = 18;
  try {
    // The session panelhost serve drives, with the script's gauges side by side in one window.
    panel::viewer::Session session({}, kRate, {});
    session.PlayScript(script, panel::demo::ModelScriptExtensions());
    const int window = session.Layout()->Windows().at(0).config.number;
    struct Way {
      const char* name;
      std::function<size_t(const Framebuffer&, const PixelRect&)> encode;
      size_t bytes = 0;
      double seconds = 0;
    };
    std::vector<Way> ways = {
        {"deflated RGBA (level 1, sent)",
         [](const Framebuffer& f, const PixelRect& r) { return Deflated(Rgba(f, r), 1); }},
        {"deflated RGBA (level 6)",
         [](const Framebuffer& f, const PixelRect& r) { return Deflated(Rgba(f, r), 6); }},
        {"PNG (level 1)",
         [](const Framebuffer& f, const PixelRect& r) {
           return Png(Rgba(f, r), int(r.right - r.left), int(r.bottom - r.top));
         }},
        {"lossless WebP",
         [](const Framebuffer& f, const PixelRect& r) {
           return Webp(Rgba(f, r), int(r.right - r.left), int(r.bottom - r.top));
         }},
    };
    size_t rects = 0;
    for (int pass = 0; pass < passes; ++pass) {
      session.Step();
      const panel::panels::PanelWindow& served = session.Layout()->Windows().at(0);
      const auto shown = session.Picture(window, served.Width(), served.Height());
      const auto damage = shown.damage;
      const Framebuffer& picture = shown.picture;
      rects += damage.size();
      for (Way& way : ways)
        for (const PixelRect& rect : damage) {
          const std::clock_t start = std::clock();
          way.bytes += way.encode(picture, rect);
          way.seconds += double(std::clock() - start) / CLOCKS_PER_SEC;
        }
    }
    const double panelSeconds = passes / kRate;
    std::printf("%d passes (%.0f s of panel time), %zu rectangles\n", passes, panelSeconds, rects);
    for (const Way& way : ways)
      std::printf("%-32s %9.1f kB/s  %7.3f ms CPU a pass\n", way.name,
                  way.bytes / panelSeconds / 1000, way.seconds * 1000 / passes);
  } catch (const panel::Error& error) {
    std::cerr << error.what() << "\n";
    return 2;
  }
  return 0;
}
