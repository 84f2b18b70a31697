// SPDX-License-Identifier: MIT
// Fuzzes a whole panel file: any text is either refused with an Error "FILE:LINE: ..." or loaded
// onto a panel with the built gauges, every window drawn at its own size and at others, hit at
// its corners and every placed box's, and reported as JSON.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "host/core/error.h"
#include "host/core/panel.h"
#include "host/core/state_json.h"
#include "host/panels/panel_config.h"
#include "host/panels/panel_layout.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "panel file fault: %s\n", what);
    std::abort();
  }
}

// A 24-bit BMP whose top rows are pure black (the outside shows there) and the rest grey.
std::string Bitmap(int width, int height) {
  const int stride = (width * 3 + 3) / 4 * 4;
  const uint32_t size = 54 + uint32_t(stride) * uint32_t(height);
  std::string bytes = "BM";
  auto put = [&](uint32_t value, int length) {
    for (int i = 0; i < length; ++i) bytes += char((value >> (8 * i)) & 0xFF);
  };
  put(size, 4), put(0, 4), put(54, 4), put(40, 4), put(uint32_t(width), 4);
  put(uint32_t(height), 4), put(1, 2), put(24, 2), put(0, 4), put(size - 54, 4);
  put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) bytes.append(3, y < height / 4 ? '\0' : '\x40');
    bytes.append(size_t(stride - width * 3), '\0');
  }
  return bytes;
}

// The folder the panel file is read in: the bitmaps its file= lines may name.
const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    char name[] = "/tmp/panel-file-fuzz-XXXXXX";
    Require(::mkdtemp(name) != nullptr, "no folder for the bitmaps");
    std::ofstream(std::filesystem::path(name) / "panel.bmp", std::ios::binary) << Bitmap(320, 200);
    std::ofstream(std::filesystem::path(name) / "Small.BMP", std::ios::binary) << Bitmap(7, 5);
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return std::filesystem::path(name);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  const std::filesystem::path file = Folder() / "panel.cfg";
  const std::string place = file.string() + ":";
  panel::PanelOptions options;
  // A module's message box goes nowhere: the panel file, not the gauges, is under test.
  options.presentMessage = [](const panel::ShownMessage&) { return 1; };
  panel::Panel panel(options);
  std::unique_ptr<panel::panels::PanelLayout> layout;
  try {
    layout = panel::panels::PanelLayout::Load(panel::panels::ParsePanelConfig(text, file), panel);
  } catch (const panel::Error& error) {
    if (!std::string_view(error.what()).starts_with(place)) {
      std::fprintf(stderr, "panel file fault: an error without its place: %s\n", error.what());
      std::abort();
    }
    return 0;
  }
  layout->Place(panel);
  panel.Pass();
  panel::panels::DrawOptions draw;
  draw.outside.colour = 0xFF336699u;
  for (const panel::panels::PanelWindow& window : layout->Windows()) {
    Require(window.Width() > 0 && window.Height() > 0, "a window without a size");
    // Drawing takes the same ways at any size; a large window only takes longer.
    if (int64_t{window.Width()} * window.Height() > (1 << 20)) continue;
    const panel::Framebuffer picture = layout->Picture(panel, window, draw);
    Require(picture.width == window.Width() && picture.height == window.Height(),
            "a picture of another size than its window");
    // A viewer's window at other sizes, by both ways of sampling.
    for (const auto& [width, height] : {std::pair{window.Width() / 3 + 1, window.Height() / 2 + 1},
                                        std::pair{window.Width() + 5, window.Height() + 3}}) {
      draw.sampling = draw.sampling == panel::panels::Sampling::Bilinear
                          ? panel::panels::Sampling::Nearest
                          : panel::panels::Sampling::Bilinear;
      const panel::Framebuffer backdrop =
          panel::panels::PanelLayout::BackdropAt(window, draw.outside, width, height);
      const panel::Framebuffer scaled = layout->PictureAt(panel, window, draw, backdrop);
      Require(scaled.width == width && scaled.height == height, "a scaled picture of another size");
    }
    auto hit = [&](int64_t x, int64_t y) {
      if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return;
      if (auto found = layout->HitAt(panel, window, int32_t(x), int32_t(y))) {
        const panel::panels::Box& box = found->placed->box;
        Require(x >= box.x && y >= box.y && x < int64_t{box.x} + box.width &&
                    y < int64_t{box.y} + box.height,
                "a hit outside its box");
      }
    };
    for (const auto& [x, y] :
         {std::pair{0, 0}, std::pair{window.Width() - 1, window.Height() - 1}, std::pair{-1, -1}})
      hit(x, y);
    for (const panel::panels::PlacedGauge& placed : window.gauges) {
      const panel::panels::Box& box = placed.box;
      hit(box.x, box.y);
      hit(int64_t{box.x} + box.width - 1, int64_t{box.y} + box.height - 1);
      hit(int64_t{box.x} + box.width / 2, int64_t{box.y} + box.height / 2);
    }
  }
  // As every front end writes it: bytes that are not UTF-8 (in a title) replaced.
  (void)panel::JsonText(layout->Json(panel));
  return 0;
}
