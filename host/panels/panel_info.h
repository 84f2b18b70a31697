// SPDX-License-Identifier: MIT
// panelhost info PANEL.cfg: a panel file's windows, placed gauges and the lines not used.
#pragma once

#include <filesystem>
#include <ostream>

namespace panel::panels {

// Loads the panel (its bitmaps and modules) and describes it; throws Error "FILE:LINE: what".
void DescribePanel(const std::filesystem::path& file, std::ostream& out);

}  // namespace panel::panels
