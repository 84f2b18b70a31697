// Finding panelhost's folders from its own path, in a build tree and in a relocated installation.
#include "host/core/install_layout.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "host/core/error.h"

namespace panel {

namespace {

std::optional<InstallLayout> FromLayoutFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw Error(file.string() + ": cannot read the layout file");
  const std::filesystem::path folder = file.parent_path();
  InstallLayout layout;
  layout.origin = file.string();
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.empty() || line.front() == '#') continue;
    std::istringstream words(line);
    std::string key, path;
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

}  // namespace

std::optional<InstallLayout> LayoutOf(const std::filesystem::path& program) {
  std::error_code error;
  const std::filesystem::path layoutFile = program.string() + kLayoutFileSuffix;
  if (std::filesystem::exists(layoutFile, error)) return FromLayoutFile(layoutFile);
  const std::filesystem::path bin = program.parent_path();
  const std::filesystem::path prefix = bin.parent_path();
  if (bin.filename() != "bin" || !std::filesystem::is_directory(prefix / "share/panelhost", error))
    return std::nullopt;
  return InstallLayout{.gauges = prefix / "lib/panelhost",
                       .simulator = prefix / "share/panelhost/sim",
                       .share = prefix / "share/panelhost",
                       .origin = "the installation in " + prefix.string()};
}

const std::optional<InstallLayout>& ThisInstallLayout() {
  static const std::optional<InstallLayout> layout = [] {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::nullopt : LayoutOf(program);
  }();
  return layout;
}

}  // namespace panel
