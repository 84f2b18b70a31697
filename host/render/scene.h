// SPDX-License-Identifier: MIT
// What the evaluator hands the renderer: a gauge's elements in tree order with their drawn values.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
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

// A module's bitmaps by numeric id. One added with its maker (AddLater) is made, with every other
// such, the first time pixels are looked up (Find, All): a process that draws nothing never makes
// them. Sizes are known at once. Bitmaps are added before any lookup, on one thread.
class BitmapSet {
 public:
  struct Size {
    int32_t width = 0;
    int32_t height = 0;
  };

  void Add(uint32_t id, Bitmap bitmap) {
    sizes_[id] = {bitmap.width, bitmap.height};
    bitmaps_[id] = std::make_shared<Bitmap>(std::move(bitmap));
  }
  void AddLater(uint32_t id, Size size, std::function<Bitmap()> make) {
    sizes_[id] = size;
    later_[id] = std::move(make);
    pending_.store(true, std::memory_order_release);
  }
  bool Contains(uint32_t id) const { return sizes_.contains(id); }
  const Size* SizeOf(uint32_t id) const {
    auto found = sizes_.find(id);
    return found == sizes_.end() ? nullptr : &found->second;
  }
  const Bitmap* Find(uint32_t id) const {
    const auto& all = All();
    auto found = all.find(id);
    return found == all.end() ? nullptr : found->second.get();
  }
  const std::map<uint32_t, std::shared_ptr<Bitmap>>& All() const {
    if (pending_.load(std::memory_order_acquire)) MakeLater();
    return bitmaps_;
  }

 private:
  void MakeLater() const {
    // A lock of its own: not every build this header serves has std::mutex. Bitmaps are made
    // once, and rarely while another thread looks.
    while (making_.test_and_set(std::memory_order_acquire)) {
    }
    struct Unlock {
      std::atomic_flag& flag;
      ~Unlock() { flag.clear(std::memory_order_release); }
    } unlock{making_};
    if (!pending_.load(std::memory_order_relaxed)) return;
    for (auto& [id, make] : later_) bitmaps_[id] = std::make_shared<Bitmap>(make());
    later_.clear();
    pending_.store(false, std::memory_order_release);
  }

  std::map<uint32_t, Size> sizes_;
  mutable std::map<uint32_t, std::function<Bitmap()>> later_;
  mutable std::map<uint32_t, std::shared_ptr<Bitmap>> bitmaps_;
  mutable std::atomic_flag making_;
  mutable std::atomic<bool> pending_{false};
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
