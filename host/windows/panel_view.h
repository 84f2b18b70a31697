// SPDX-License-Identifier: MIT
// panelhost.exe view: a panel file's windows, or modules' gauges, in plain Win32 windows.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace panel::windows {

struct ViewRun {
  std::vector<std::string> subjects;  // one PANEL.cfg, or gauge names or module paths
  std::string position;               // "X,Y" of the first window; empty: where Windows puts it
  bool fullscreen = false;
  bool nearest = false;
  bool control = false;  // commands on standard input: windows, state, sync, quit
  double passesPerSecond = 18.0;
};

void DescribeViewOptions(CLI::App& view, ViewRun& run);

// Shows the windows and runs until the last is closed, Ctrl-C or the console closes. 0, or 2 when
// the panel file, a module or an option is bad.
int View(const ViewRun& run);

}  // namespace panel::windows
