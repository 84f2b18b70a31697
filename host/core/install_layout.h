// Where panelhost finds its gauges, its simulator folder and its shared files, from its own path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace panel {

struct InstallLayout {
  std::filesystem::path gauges;     // the gauge modules
  std::filesystem::path simulator;  // the simulator's folder, holding Sound/Vexo_Click1.wav
  std::filesystem::path share;      // demo/, flightgear/, throttles/, README.md
  std::string origin;               // what the folders were found from, for messages
};

// The file beside a build tree's program that names its folders, relative to the file's own
// folder: one "gauges PATH", "simulator PATH" and "share PATH" line each.
constexpr const char* kLayoutFileSuffix = ".layout";

// The layout of `program`: the folders its layout file names when one lies beside it (a build
// tree), else PREFIX/lib/panelhost, PREFIX/share/panelhost/sim and PREFIX/share/panelhost when
// it lives in PREFIX/bin beside PREFIX/share/panelhost (an installation, wherever it was moved).
// Nothing for a program that is neither (a test program). Throws Error for a layout file that
// cannot be read or names no folder.
std::optional<InstallLayout> LayoutOf(const std::filesystem::path& program);

// The layout of the running program (/proc/self/exe), found once.
const std::optional<InstallLayout>& ThisInstallLayout();

}  // namespace panel
