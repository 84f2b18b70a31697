// SPDX-License-Identifier: MIT
// The contact sheet: the flight's key moments as captioned thumbnails on one picture.
#pragma once

#include <string>
#include <vector>

#include "host/demo/caption.h"
#include "host/demo/moments.h"

namespace panel::demo {

// A moment's thumbnail: the picture at half size, each pixel the mean of a 2 × 2 block.
Framebuffer Thumbnail(const Framebuffer& picture);

// The moments' thumbnails in rows of `columns`, each with its panel time and caption beneath,
// under a title line.
Framebuffer ContactSheet(const std::vector<Moment>& moments, const std::string& title,
                         int32_t columns, CaptionWriter& captions);

// "m:ss" of panel time.
std::string PanelClock(double seconds);

}  // namespace panel::demo
