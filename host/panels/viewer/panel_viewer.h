// SPDX-License-Identifier: MIT
// panelhost view PANEL.cfg: the panel file's windows on the screen, on one monitor or several.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/feed/feed.h"

namespace CLI {
class App;
}

namespace panel::panels {

struct PanelViewOptions {
  bool fullscreen = false;
  bool borderless = false;
  std::string position;  // "X,Y" on the display
  int display = 0;
  bool nearest = false;
};

// Adds the panel windows' own options to the view subcommand.
void DescribePanelViewOptions(CLI::App& view, PanelViewOptions& options);

// The view subcommand's arguments name a panel file (one argument ending in .cfg).
bool NamesPanelFile(const std::vector<std::string>& arguments);

struct PanelViewRun {
  std::filesystem::path panelFile;
  std::filesystem::path script;  // played at the panel's pace, reloaded when it changes
  double scale = 1.0;
  double passesPerSecond = 18.0;
  bool control = false;
  bool realAudio = false;   // --audio: the system's sound device even where it does not open
  feed::FeedSettings feed;  // live or recorded simulator data; empty source: none
  PanelViewOptions windows;
};

// Opens the panel's visible windows and runs until the last is closed or q/Esc. Returns 0, or 2
// when there is no display or the panel file, a module or the script is bad.
int RunPanelView(const PanelViewRun& run);

}  // namespace panel::panels
