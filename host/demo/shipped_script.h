// SPDX-License-Identifier: MIT
// The approach script that ships with panelhost.
#pragma once

#include <filesystem>

namespace panel::demo {

// demo/approach.panel in panelhost's share folder. Throws Error naming where it looked.
std::filesystem::path ShippedScript();

}  // namespace panel::demo
