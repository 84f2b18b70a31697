// SPDX-License-Identifier: MIT
// The panel windows' options of the view subcommand.
#include <CLI/CLI.hpp>

#include "host/panels/viewer/panel_viewer.h"

namespace panel::panels {

// Binds the window options to fields of the caller's struct, which CLI11 fills when it parses and
// which must therefore still exist then.
void DescribePanelViewOptions(CLI::App& view, PanelViewOptions& options) {
  view.add_flag("--fullscreen", options.fullscreen,
                "a panel file's first window fills its display (see --display)");
  view.add_flag("--borderless", options.borderless, "a panel file's windows have no frame");
  // Kept as text here; the viewer splits and checks it when it starts.
  view.add_option("--position", options.position,
                  "X,Y: a panel file's first window's top-left corner on its display; the others "
                  "follow to its right");
  view.add_option("--display", options.display,
                  "the monitor (0, 1, ...) for a panel file's windows")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  view.add_flag("--nearest", options.nearest,
                "scale a panel file's gauges into their boxes by nearest pixel, not bilinear");
}

// Needs exactly one argument ending in .cfg or .CFG; a mixed spelling such as .Cfg does not count,
// and the file itself is not looked at.
bool NamesPanelFile(const std::vector<std::string>& arguments) {
  return arguments.size() == 1 &&
         (arguments[0].ends_with(".cfg") || arguments[0].ends_with(".CFG"));
}

}  // namespace panel::panels
