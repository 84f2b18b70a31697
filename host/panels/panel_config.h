// SPDX-License-Identifier: MIT
// The simulator's panel configuration file (panel.cfg) as records: windows, backgrounds, gauges.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace panel::panels {

// One gaugeNN= line: GAUGE or FILE!GAUGE, X, Y[, W[, H]] in the background bitmap's pixels.
struct GaugeLine {
  int line = 0;
  std::string key;     // as written, "gauge03"
  std::string module;  // the module file's name without ".gau", relative: "sub/NAME" at most
  std::string gauge;   // the gauge's name inside it
  int32_t x = 0;
  int32_t y = 0;
  std::optional<int32_t> width;
  std::optional<int32_t> height;
  std::string extra;  // fields after H, kept as written
};

// size_mm=W[,H]: without H the height follows the window's bitmap, else the box around its gauges.
struct SizeMm {
  int32_t width = 0;
  std::optional<int32_t> height;
  bool operator==(const SizeMm&) const = default;
};

struct WindowConfig {
  int number = 0;  // NN of WindowNN
  std::string title;
  int titleLine = 0;      // 0: untitled
  bool untitled = false;  // a [WindowNN] section with no WindowNN= line under [Window Titles]:
                          // titled by its ident, else "Window NN"
  int sectionLine = 0;
  std::string file;  // background bitmap, in the panel's folder; empty: none
  int fileLine = 0;
  std::optional<SizeMm> sizeMm;
  int sizeMmLine = 0;
  std::optional<int32_t> position;  // where the simulator first puts the window, 0..8
  bool visible = true;
  std::string ident;
  std::optional<double> windowSizeRatio;
  std::vector<GaugeLine> gauges;  // in file order
};

// A line the simulator may use that this system does not: kept, and listed by `panelhost info`.
struct UnusedLine {
  int line = 0;
  std::string section;  // as written
  std::string text;     // the key=value line, or the line as written when it is not one
};

struct PanelConfig {
  std::filesystem::path file;
  std::vector<WindowConfig> windows;  // by number, Window00 first; never empty
  std::vector<UnusedLine> unused;     // in file order
};

// Reads a panel file; throws Error "FILE:LINE: what" for the first line refused, and for a file
// that gives no window at all.
PanelConfig ReadPanelConfig(const std::filesystem::path& file);
PanelConfig ParsePanelConfig(std::string_view text, const std::filesystem::path& file);

}  // namespace panel::panels
