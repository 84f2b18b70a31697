// SPDX-License-Identifier: MIT
// What the evaluator hands the renderer: a gauge's elements in tree order with their drawn values.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "frame/gauge.h"

namespace panel {

// One module bitmap as loaded: 8-bit indices, top row first, and a palette of 0x00RRGGBB colours.
struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> indices;         // width * height, row-major, top row first
  std::array<uint32_t, 256> palette{};  // 0x00RRGGBB

  uint32_t Pixel(int32_t x, int32_t y) const { return palette[indices[y * width + x]]; }
};

// A module's bitmaps by numeric id.
class BitmapSet {
 public:
  void Add(uint32_t id, Bitmap bitmap) {
    bitmaps_[id] = std::make_shared<Bitmap>(std::move(bitmap));
  }
  const Bitmap* Find(uint32_t id) const {
    auto found = bitmaps_.find(id);
    return found == bitmaps_.end() ? nullptr : found->second.get();
  }
  const std::map<uint32_t, std::shared_ptr<Bitmap>>& All() const { return bitmaps_; }

 private:
  std::map<uint32_t, std::shared_ptr<Bitmap>> bitmaps_;
};

// The values an element is drawn with, fixed at evaluation time. Which fields count depends on the
// kind: a slider uses x and y, a sprite x, y and rotation, a needle angle, an icon state; a text
// draws its element's buffer. Values are before scaling, as the element's callbacks returned them.
struct DrawnValues {
  double x = 0.0;
  double y = 0.0;
  double rotation = 0.0;
  double angle = 0.0;
  int32_t state = 0;
  bool hidden = false;
};

struct SceneElement {
  const ElementHeader* element =
      nullptr;  // the module's record: kind, image, position, scales, style
  DrawnValues values;
};

struct GaugeScene {
  GaugeSize size{};                    // the root image's size
  std::vector<SceneElement> elements;  // tree order, which is drawing order
  const BitmapSet* bitmaps = nullptr;
};

// 32-bit pixels 0xFFRRGGBB, top row first.
struct Framebuffer {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;

  Framebuffer() = default;
  Framebuffer(int32_t w, int32_t h, uint32_t fill = 0xFF000000u)
      : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

}  // namespace panel
