// SPDX-License-Identifier: MIT
// Test support: the build's gauges, and panelhost as a child process.
#include "test_support.h"

namespace panel::test {

// Points both kinds of host test at the build's own gauge folder: a panel inside the test process
// gets it through its options, a panelhost child through its environment.
PanelOptions TestOptions(bool recordServiceCalls) {
  PanelOptions options;
  options.recordServiceCalls = recordServiceCalls;
  options.gaugePath = {kGaugeDir};
  return options;
}

ProcessResult RunPanelhost(const std::vector<std::string>& arguments,
                           const std::filesystem::path& folder,
                           const std::vector<std::string>& environment) {
  // The program is its own first argument, so callers pass only what follows.
  std::vector<std::string> argv = {kPanelhost.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> changes = {"PANEL_GAUGE_PATH=" + kGaugeDir.string()};
  changes.insert(changes.end(), environment.begin(), environment.end());
  return FinishProcess(StartProcess(argv, folder, changes), 600);
}

}  // namespace panel::test
