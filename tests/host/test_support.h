// SPDX-License-Identifier: MIT
// What the host tests share: where the built modules are, and panelhost run as a process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/core/panel.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace panel::test {

inline const std::filesystem::path kGaugeDir = PANEL_TEST_GAUGE_DIR;
inline const std::filesystem::path kProbeGauge = PANEL_TEST_PROBE_GAUGE;
inline const std::filesystem::path kNotAGauge = PANEL_TEST_NOT_A_GAUGE;
inline const std::filesystem::path kPanelhost = PANEL_TEST_PANELHOST;
inline constexpr const char* kThrottles = "QM_tharsis.throttles";

// Panel options that find the build's gauges whatever the environment says.
PanelOptions TestOptions(bool recordServiceCalls = false);

// Runs panelhost with the arguments, in `folder`, with PANEL_GAUGE_PATH set to the build's
// gauge folder. Each entry of `environment` is "NAME=VALUE" to set a variable or "NAME" to take
// it away. A run that has not ended after ten minutes (a hang) is killed.
ProcessResult RunPanelhost(const std::vector<std::string>& arguments,
                           const std::filesystem::path& folder,
                           const std::vector<std::string>& environment = {});

}  // namespace panel::test
