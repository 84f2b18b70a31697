// SPDX-License-Identifier: MIT
// Finding panelhost's folders from its own path, in a build tree and in a relocated installation.
#include "host/core/install_layout.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "host/core/error.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace panel {

namespace {

// Reads one key and path per line; a key given twice keeps its last path. Any unusable line throws
// with its number, so a misspelt key is reported instead of leaving a folder unset.
InstallLayout FromLayoutFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw Error(file.string() + ": cannot read the layout file");
  const std::filesystem::path folder = file.parent_path();
  InstallLayout layout;
  layout.origin = file.string();
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before comments and blank lines are skipped, so the number in an error matches the
    // line in the file.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    std::istringstream words(line);
    std::string key, path;
    // Extraction splits at whitespace: the path is the second word and the rest of the line is
    // ignored. A line holding only spaces is not empty, so it yields no key and throws below.
    words >> key >> path;
    std::filesystem::path* slot = key == "gauges"      ? &layout.gauges
                                  : key == "simulator" ? &layout.simulator
                                  : key == "share"     ? &layout.share
                                                       : nullptr;
    if (!slot || path.empty())
      throw Error(file.string() + ":" + std::to_string(number) +
                  ": expected \"gauges|simulator|share PATH\"");
    // Relative to the file, so that a build tree moved as a whole still finds its own folders.
    *slot = (folder / path).lexically_normal();
  }
  if (layout.gauges.empty() || layout.simulator.empty() || layout.share.empty())
    throw Error(file.string() + ": names not all of gauges, simulator and share");
  return layout;
}

// The error_code overload does not throw; a path that cannot be examined counts as absent.
bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

bool IsFolder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace

// The first rule that fits wins, so a layout file beside the program takes precedence over an
// installation around it. For /opt/x/bin/panelhost, bin is /opt/x/bin and prefix is /opt/x, giving
// gauges in /opt/x/lib/panelhost.
std::optional<InstallLayout> LayoutOf(const std::filesystem::path& program) {
  // The suffix is appended to the full file name and replaces no extension: panelhost gives
  // panelhost.layout.
  const std::filesystem::path layoutFile = program.string() + kLayoutFileSuffix;
  if (Exists(layoutFile)) return FromLayoutFile(layoutFile);
  const std::filesystem::path bin = program.parent_path();
  const std::filesystem::path prefix = bin.parent_path();
  if (bin.filename() == "bin" && IsFolder(prefix / "share/panelhost"))
    return InstallLayout{.gauges = prefix / "lib/panelhost",
                         .simulator = prefix / "share/panelhost/sim",
                         .share = prefix / "share/panelhost",
                         .origin = "the installation in " + prefix.string()};
  std::filesystem::path top = bin;
  // The search starts in the program's own folder and tries at most four folders. For
  // /b/tests/unit/t it looks under /b/tests/unit, /b/tests and /b, then stops at the root, whose
  // parent is itself and which has no relative part.
  for (int up = 0; up < 4 && top.has_relative_path(); ++up, top = top.parent_path()) {
    const std::filesystem::path builtPanelhost = top / "host/cli/panelhost";
    if (Exists(builtPanelhost.string() + kLayoutFileSuffix))
      return FromLayoutFile(builtPanelhost.string() + kLayoutFileSuffix);
  }
  return std::nullopt;
}

std::filesystem::path ProgramFolder() {
#if defined(_WIN32)
  wchar_t program[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  // A path too long for the buffer is cut and reported with the buffer's full size, so a length of
  // MAX_PATH is refused like a failure rather than used as a wrong folder.
  if (length == 0 || length >= MAX_PATH) return {};
  return std::filesystem::path(program).parent_path();
#else
  std::error_code error;
  // This link names the running executable whatever the working directory or the command line was.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
#endif
}

const std::optional<InstallLayout>& ThisInstallLayout() {
  static const std::optional<InstallLayout> layout = []() -> std::optional<InstallLayout> {
#if defined(_WIN32)
    const std::filesystem::path folder = ProgramFolder();
    if (folder.empty()) return std::nullopt;
    // In the simulator's own layout panelhost.exe lies in its Gauges folder beside the modules,
    // and the simulator's folder, which holds Sound, is the one above.
    const bool inGauges = _wcsicmp(folder.filename().c_str(), L"Gauges") == 0;
    return InstallLayout{.gauges = IsFolder(folder / "gauges") ? folder / "gauges" : folder,
                         .simulator = inGauges ? folder.parent_path() : folder,
                         .share = folder / "share",
                         .origin = "the folder of " + (folder / "panelhost.exe").string()};
#else
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::nullopt : LayoutOf(program);
#endif
  }();
  return layout;
}

// Whichever of the three folder functions runs first may do the search, so each of them can throw
// Error for a bad layout file.
std::filesystem::path GaugeFolder() {
  const std::optional<InstallLayout>& layout = ThisInstallLayout();
  return layout ? layout->gauges : std::filesystem::path();
}

std::filesystem::path SimulatorFolder() {
  const std::optional<InstallLayout>& layout = ThisInstallLayout();
  return layout ? layout->simulator : std::filesystem::path();
}

std::filesystem::path ShareFolder() {
  const std::optional<InstallLayout>& layout = ThisInstallLayout();
  return layout ? layout->share : std::filesystem::path();
}

}  // namespace panel
