// SPDX-License-Identifier: MIT
// A picture kept deflated in memory, for pictures held a long time and looked at once.
#pragma once

#include <cstdint>
#include <vector>

#include "host/render/scene.h"

namespace panel::demo {

struct PackedPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bytes;  // the pixels deflated (zlib)
};

// Throws Error when zlib cannot pack or unpack it (out of memory, or bytes that are not its own).
PackedPicture Pack(const Framebuffer& picture);
Framebuffer Unpack(const PackedPicture& packed);

}  // namespace panel::demo
