// SPDX-License-Identifier: MIT
// The pages' files, built into panelhost (assets.cpp is made from host/serve/page at configure).
#pragma once

#include <cstddef>
#include <string_view>

namespace panel::serve {

struct Asset {
  std::string_view name;  // "window.js"
  std::string_view type;  // its Content-Type
  std::string_view bytes;
};

// The asset of that name, or null.
const Asset* FindAsset(std::string_view name);

}  // namespace panel::serve
