// Finding panelhost's folders from the program's own place.
#include "host/core/install_layout.h"

#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace panel {

namespace {

bool IsFolder(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

struct Layout {
  std::filesystem::path gauges;
  std::filesystem::path simulator;
  std::filesystem::path share;
};

#if defined(_WIN32)

// A Windows build keeps everything beside panelhost.exe.
Layout FindLayout() {
  const std::filesystem::path program = ProgramFolder();
  return {IsFolder(program / "gauges") ? program / "gauges" : program, program, program / "share"};
}

#else

// An installed tree is PREFIX/bin beside PREFIX/lib/panelhost and PREFIX/share/panelhost. A build
// tree has the program a few folders below its top, which holds gauges/, Sound/ and
// share/panelhost. Without either, the installed places are named, so that what is missing is
// told as missing from there.
Layout FindLayout() {
  const std::filesystem::path program = ProgramFolder();
  const std::filesystem::path prefix = program.parent_path();
  const Layout installed{prefix / "lib/panelhost", prefix / "share/panelhost/sim",
                         prefix / "share/panelhost"};
  if (IsFolder(installed.gauges) && IsFolder(installed.share)) return installed;
  std::filesystem::path top = program;
  for (int up = 0; up < 4 && !top.empty(); ++up, top = top.parent_path()) {
    if (IsFolder(top / "gauges") && IsFolder(top / "share/panelhost"))
      return {top / "gauges", top, top / "share/panelhost"};
    if (!top.has_relative_path()) break;
  }
  return installed;
}

#endif

const Layout& TheLayout() {
  static const Layout layout = FindLayout();
  return layout;
}

}  // namespace

std::filesystem::path ProgramFolder() {
#if defined(_WIN32)
  wchar_t program[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::filesystem::path(program).parent_path();
#else
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path();
#endif
}

std::filesystem::path GaugeFolder() { return TheLayout().gauges; }

std::filesystem::path SimulatorFolder() { return TheLayout().simulator; }

std::filesystem::path ShareFolder() { return TheLayout().share; }

}  // namespace panel
