// SPDX-License-Identifier: MIT
// The fast path's converted bitmaps, kept per module bitmap for as long as that bitmap lives.
#include "host/render/bitmap_cache.h"

#include <iterator>

namespace panel::render {
namespace {

// Same control block: the very bitmap the forms were made from, even if a dropped bitmap's
// address has been reused since.
bool SameOwner(const std::weak_ptr<Bitmap>& made, const std::shared_ptr<Bitmap>& current) {
  return !made.owner_before(current) && !current.owner_before(made);
}

}  // namespace

PreparedBitmap* BitmapCache::Find(const BitmapSet& set, uint32_t id) {
  const auto& all = set.All();
  const auto found = all.find(id);
  if (found == all.end() || !found->second) return nullptr;
  const std::shared_ptr<Bitmap>& bitmap = found->second;
  PreparedBitmap& entry = entries_[bitmap.get()];
  if (!SameOwner(entry.source, bitmap)) {
    entry = PreparedBitmap{};
    entry.source = bitmap;
  }
  return &entry;
}

void BitmapCache::DropUnused() {
  std::erase_if(entries_, [](const auto& entry) { return entry.second.source.expired(); });
}

}  // namespace panel::render
