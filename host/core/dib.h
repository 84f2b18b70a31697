// SPDX-License-Identifier: MIT
// Reading a module bitmap: a packed 8-bit DIB (info header, palette, bottom-up rows) into a Bitmap.
#pragma once

#include <cstdint>
#include <span>

#include "host/render/scene.h"

namespace panel {

// Throws Error naming what is wrong ("rows need 1520 bytes, 800 given"); the caller adds which
// bitmap of which module it was.
Bitmap ParsePackedDib(std::span<const uint8_t> bytes);

// Checks the DIB as ParsePackedDib does, every pixel's colour included, without making the
// bitmap: its size. Throws the same Error for the same fault.
BitmapSet::Size CheckPackedDib(std::span<const uint8_t> bytes);

}  // namespace panel
