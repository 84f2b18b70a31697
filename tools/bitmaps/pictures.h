// SPDX-License-Identifier: MIT
// The picture sets the generator draws: every bitmap of one gauge module, by resource id.
#pragma once

#include <string_view>
#include <vector>

#include "tools/bitmaps/canvas.h"
#include "tools/bitmaps/text.h"

namespace bitmaps {

std::vector<ModulePicture> ThrottlePictures(const Font& font);
std::vector<ModulePicture> EadiPictures(const Font& font);

struct PictureSet {
  std::string_view name;
  std::vector<ModulePicture> (*draw)(const Font& font);
};

inline constexpr PictureSet PictureSets[] = {
    {"throttles", ThrottlePictures},
    {"eadi", EadiPictures},
};

}  // namespace bitmaps
