// SPDX-License-Identifier: MIT
// Writing the bitmaps a module's loader read, one file per bitmap, for comparison with another
// build's: "<id>.bitmap" holds the line "bitmap ID WIDTH HEIGHT", then the 256 palette entries
// (0x00RRGGBB, 4 bytes little-endian each), then the indices, row-major, top row first.
#pragma once

#include <filesystem>

#include "host/render/scene.h"

namespace panel::windows {

// Writes every bitmap of the set; returns how many. Throws Error naming
// the file that cannot be written.
int DumpBitmaps(const BitmapSet& bitmaps, const std::filesystem::path& folder);

}  // namespace panel::windows
