// SPDX-License-Identifier: MIT
// Panel backgrounds: BMP files only, their headers checked before a pixel is decoded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "host/render/scene.h"

namespace panel::panels {

// What a BMP header says, once it has been checked.
struct BmpShape {
  int32_t width = 0;
  int32_t height = 0;   // rows, whichever way they run
  int bits = 0;         // a pixel's
  uint64_t length = 0;  // bytes from the file's start that hold the pixels
};

// Checks the header at the start of a BMP file of `fileSize` bytes: the signature, a size within
// PictureSizeProblem's bounds, and a file long enough for the pixels it declares (`fileSize`
// UINT64_MAX: not known yet, the length is checked once read). Throws Error
// saying what is wrong (without the file's name).
BmpShape CheckBmpHeader(std::string_view start, uint64_t fileSize);

// Decodes a whole BMP file held in memory into 0xFFRRGGBB pixels (stb_image's BMP decoder, the
// only one built in); throws Error as CheckBmpHeader does, or with the decoder's reason.
Framebuffer DecodeBmp(std::string_view bytes);

// Reads a background bitmap; throws Error "FILE: cannot read the bitmap: why".
Framebuffer ReadBitmap(const std::filesystem::path& file);

}  // namespace panel::panels
