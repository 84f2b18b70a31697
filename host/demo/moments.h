// SPDX-License-Identifier: MIT
// A key moment of the demo flight: its panel time, the script's caption and the panel then.
#pragma once

#include <string>

#include "host/demo/packed_picture.h"

namespace panel::demo {

struct Moment {
  double time = 0;
  std::string caption;
  // The panel as drawn at that pass, at the contact sheet's half size: a flight holds dozens.
  PackedPicture thumbnail;
};

}  // namespace panel::demo
