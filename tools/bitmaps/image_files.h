// SPDX-License-Identifier: MIT
// Bitmaps an artist made: PNG or BMP files read into pictures of a module, by resource id.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/bitmaps/canvas.h"

namespace bitmaps {

// One "ID=FILE" request of the command line: a resource id (decimal, or hexadecimal after 0x)
// and the image file that holds its picture.
struct ImageRequest {
  uint32_t id = 0;
  std::filesystem::path file;
};

// Parses "0x1000=art/dial.png"; throws naming what is wrong with the request.
ImageRequest ParseImageRequest(const std::string& request);

// The picture of an image file. Pure black stays see-through black and (1, 1, 1) the sprite
// window colour; a pixel less than half opaque becomes see-through black; the other colours are
// kept as they are when the picture has at most 256 of them, else reduced to 256.
ModulePicture ReadImageFile(const ImageRequest& request);

}  // namespace bitmaps
