// SPDX-License-Identifier: MIT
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

// The layout of `program`, from its own place only, so that a moved tree finds its own folders:
// - the folders its layout file names when one lies beside it (panelhost in a build tree);
// - PREFIX/lib/panelhost, PREFIX/share/panelhost/sim and PREFIX/share/panelhost when it lives in
//   PREFIX/bin beside PREFIX/share/panelhost (an installation, wherever it was moved);
// - the layout of the build tree's panelhost (host/cli/panelhost.layout in a folder up to four
//   above it) for another program of the same build tree (a test, a benchmark).
// Nothing for a program that is none of these. Throws Error for a layout file that cannot be
// read or does not name all three folders.
std::optional<InstallLayout> LayoutOf(const std::filesystem::path& program);

// The layout of the running program (on Windows: everything beside panelhost.exe, the gauges in
// its gauges folder when there is one), found once.
const std::optional<InstallLayout>& ThisInstallLayout();

// The folder of the running program; empty when the system does not say.
std::filesystem::path ProgramFolder();

// ThisInstallLayout's folders; empty for a program without one.
std::filesystem::path GaugeFolder();
std::filesystem::path SimulatorFolder();
std::filesystem::path ShareFolder();

}  // namespace panel
