// SPDX-License-Identifier: MIT
// The fast path's converted bitmaps, kept per module bitmap for as long as that bitmap lives.
#pragma once

#include <unordered_map>

#include "host/render/prepared.h"
#include "host/render/scene.h"

namespace panel::render {

class BitmapCache {
 public:
  // The prepared forms of the set's bitmap with this id, or null when the set has none. Forms made
  // from a bitmap that has since been dropped are never handed out for a new one.
  PreparedBitmap* Find(const BitmapSet& set, uint32_t id);

  // Forgets the forms of bitmaps that no set holds any more.
  void DropUnused();

 private:
  std::unordered_map<const Bitmap*, PreparedBitmap> entries_;
};

}  // namespace panel::render
