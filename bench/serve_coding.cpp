// SPDX-License-Identifier: MIT
// serve_coding_bench: what each way of sending a served window's changed rectangles costs over a
// panel script (by default the demo's approach): bytes per second of panel time and CPU time per
// pass, for the message the server sends (deflated RGBA rows; min and median of five flights),
// deflate at level 6, PNG and lossless WebP.
//   serve_coding_bench [SCRIPT] [PASSES]
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <span>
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

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A way of coding a pass's changed rectangles: the bytes it gives for them.
struct Way {
  const char* name;
  std::function<size_t(const Framebuffer&, std::span<const PixelRect>)> encode;
  size_t bytes = 0;
  double seconds = 0;
};

size_t EachRectangle(const std::function<size_t(const Framebuffer&, const PixelRect&)>& code,
                     const Framebuffer& picture, std::span<const PixelRect> rects) {
  size_t bytes = 0;
  for (const PixelRect& rect : rects) bytes += code(picture, rect);
  return bytes;
}

// Flies the script once in the session panelhost serve drives and gives each way every pass's
// changed rectangles; returns how many rectangles there were.
size_t Fly(const std::string& script, int passes, double rate, std::vector<Way>& ways) {
  panel::viewer::Session session({}, rate, {});
  session.PlayScript(script, panel::demo::ModelScriptExtensions());
  const int window = session.Layout()->Windows().at(0).config.number;
  size_t rects = 0;
  for (int pass = 0; pass < passes; ++pass) {
    session.Step();
    const panel::panels::PanelWindow& served = session.Layout()->Windows().at(0);
    const auto shown = session.Picture(window, served.Width(), served.Height());
    rects += shown.damage.size();
    for (Way& way : ways) {
      const double start = CpuSeconds();
      way.bytes += way.encode(shown.picture, shown.damage);
      way.seconds += CpuSeconds() - start;
    }
  }
  return rects;
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code ignored;
  const std::string script =
      std::filesystem::absolute(argc > 1 ? argv[1] : PANEL_BENCH_APPROACH, ignored).string();
  const int passes = argc > 2 ? std::atoi(argv[2]) : 1800;
  constexpr double kRate = 18;
  constexpr int kFlights = 5;
  // The instrument finds its click sound relative to the folder the host runs in.
  if (std::filesystem::exists(std::filesystem::path(PANEL_BENCH_RUN_DIR) / "Sound", ignored))
    std::filesystem::current_path(PANEL_BENCH_RUN_DIR, ignored);
  if (passes <= 0) {
    std::cerr << "serve_coding_bench [SCRIPT] [PASSES]: PASSES must be a whole number above 0\n";
    return 2;
  }
  try {
    // What the server sends (one message a pass, timed over five flights), and the ways it was
    // chosen against (timed over the first).
    std::vector<Way> others = {
        {"deflated RGBA (level 6)",
         [](const Framebuffer& f, std::span<const PixelRect> r) {
           return EachRectangle([](auto& p, auto& q) { return Deflated(Rgba(p, q), 6); }, f, r);
         }},
        {"PNG (level 1)",
         [](const Framebuffer& f, std::span<const PixelRect> r) {
           return EachRectangle(
               [](auto& p, auto& q) {
                 return Png(Rgba(p, q), int(q.right - q.left), int(q.bottom - q.top));
               },
               f, r);
         }},
        {"lossless WebP",
         [](const Framebuffer& f, std::span<const PixelRect> r) {
           return EachRectangle(
               [](auto& p, auto& q) {
                 return Webp(Rgba(p, q), int(q.right - q.left), int(q.bottom - q.top));
               },
               f, r);
         }},
    };
    const auto sent = [](const Framebuffer& f, std::span<const PixelRect> r) {
      return panel::serve::EncodePicture(f, r).size();
    };
    std::vector<double> perPass;
    size_t sentBytes = 0, rects = 0;
    for (int flight = 0; flight < kFlights; ++flight) {
      std::vector<Way> ways = {{"sent", sent}};
      rects = Fly(script, passes, kRate, ways);
      perPass.push_back(ways[0].seconds * 1000 / passes);
      sentBytes = ways[0].bytes;
    }
    Fly(script, passes, kRate, others);
    const double panelSeconds = passes / kRate;
    std::sort(perPass.begin(), perPass.end());
    std::printf("%d passes (%.0f s of panel time), %zu rectangles\n", passes, panelSeconds, rects);
    std::printf("%-34s %9.1f kB/s  %7.3f ms CPU a pass (min of %d flights), %.3f (median)\n",
                "sent: deflated RGBA (level 1)", sentBytes / panelSeconds / 1000, perPass.front(),
                kFlights, perPass[perPass.size() / 2]);
    for (const Way& way : others)
      std::printf("%-34s %9.1f kB/s  %7.3f ms CPU a pass (one flight)\n", way.name,
                  way.bytes / panelSeconds / 1000, way.seconds * 1000 / passes);
  } catch (const panel::Error& error) {
    std::cerr << error.what() << "\n";
    return 2;
  }
  return 0;
}
