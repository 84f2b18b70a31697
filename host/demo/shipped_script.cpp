// Where the shipped approach script lives relative to the program, installed or in a build tree.
#include <string>
#include <system_error>
#include <vector>

#include "host/core/error.h"
#include "host/demo/demo_command.h"

namespace panel::demo {

std::filesystem::path ShippedScript() {
  std::vector<std::filesystem::path> places;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path folder = program.parent_path();
    places.push_back(folder / "share/demo/approach.panel");
    places.push_back(folder.parent_path() / "share/panel/demo/approach.panel");
  }
#ifdef PANEL_SOURCE_SHARE_DIR
  places.push_back(std::filesystem::path(PANEL_SOURCE_SHARE_DIR) / "demo/approach.panel");
#endif
  std::string looked;
  for (const std::filesystem::path& place : places) {
    if (std::filesystem::is_regular_file(place, error)) return place;
    looked += (looked.empty() ? "" : ", ") + place.string();
  }
  throw Error("the demo's approach script is missing (looked in " + looked +
              "); give one with --script FILE");
}

}  // namespace panel::demo
