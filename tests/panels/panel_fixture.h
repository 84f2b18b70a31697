// SPDX-License-Identifier: MIT
// What the panel-file tests share: the built gauges, panelhost as a process, bitmaps to lay
// panels on, and a panel of the host core with the gauge folder of the build.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/core/panel.h"
#include "tests/support/pictures.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace panel::test {

inline const std::filesystem::path kGaugeDir = PANEL_TEST_GAUGE_DIR;
inline const std::filesystem::path kPanelhost = PANEL_TEST_PANELHOST;
inline const std::filesystem::path kShareDir = PANEL_TEST_SHARE_DIR;
#ifdef PANEL_TEST_LOUD_OBJECT
// A shared object whose constructor writes "loud object: constructor ran" to stderr.
inline const std::filesystem::path kLoudObject = PANEL_TEST_LOUD_OBJECT;
#endif

PanelOptions PanelOptionsForTests();

// panelhost in `folder` with the build's gauge folder (and the `environment` changes after it);
// killed after two minutes.
ProcessResult RunPanelhost(const std::vector<std::string>& arguments,
                           const std::filesystem::path& folder,
                           const std::vector<std::string>& environment = {});

}  // namespace panel::test
