// SPDX-License-Identifier: MIT
// The control lines of panelhost view PANEL.cfg, read into commands before any of them acts:
// every word checked, every number within its bounds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace panel::panels {

struct PanelCommand {
  enum class Verb { Quit, Sync, Windows, Toggle, Where, State };
  Verb verb = Verb::State;
  std::string window;  // toggle: a window's number, ident or title; where: that or a placed gauge
  int32_t x = 0;       // where: a pixel of the panel window or of the gauge
  int32_t y = 0;
};

// Throws Error saying what is wrong with the line (an empty line, an unknown verb, a missing
// word, a number out of its bounds).
PanelCommand ParsePanelCommand(std::string_view line);

// The commands, for --help and for the answer to a line that is not one of them.
extern const char* const kPanelControlCommands;

}  // namespace panel::panels
