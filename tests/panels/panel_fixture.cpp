// SPDX-License-Identifier: MIT
// The panel-file tests' shared helpers.
#include "tests/panels/panel_fixture.h"

#include <cstdlib>
#include <fstream>

namespace panel::test {

// Points both in-process panels and panelhost processes at the build's gauge folder, and answers
// each message an in-process panel presents with 1.
PanelOptions PanelOptionsForTests() {
  PanelOptions options;
  options.gaugePath = {kGaugeDir};
  options.presentMessage = [](const ShownMessage&) { return 1; };
  return options;
}

ProcessResult RunPanelhost(const std::vector<std::string>& arguments,
                           const std::filesystem::path& folder,
                           const std::vector<std::string>& environment) {
  // The program's own path goes first, as argv[0], so callers pass just the arguments that follow
  // it.
  std::vector<std::string> argv = {kPanelhost.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> changes = {"PANEL_GAUGE_PATH=" + kGaugeDir.string()};
  changes.insert(changes.end(), environment.begin(), environment.end());
  return FinishProcess(StartProcess(argv, folder, changes), 600);
}

}  // namespace panel::test
