// SPDX-License-Identifier: MIT
// A key moment of the demo flight: its panel time, the script's caption and the panel then.
#pragma once

#include <string>

#include "host/render/scene.h"

namespace panel::demo {

struct Moment {
  double time = 0;
  std::string caption;
  Framebuffer thumbnail;  // the panel as drawn at that pass, at the contact sheet's half size
};

}  // namespace panel::demo
