// Where the shipped approach script lives: panelhost's share folder, installed or in a build tree.
#include <system_error>

#include "host/core/error.h"
#include "host/core/install_layout.h"
#include "host/demo/demo_command.h"

namespace panel::demo {

std::filesystem::path ShippedScript() {
  const std::filesystem::path script = ShareFolder() / "demo/approach.panel";
  std::error_code error;
  if (std::filesystem::is_regular_file(script, error)) return script;
  throw Error("the demo's approach script is missing (looked for " + script.string() +
              "); give one with --script FILE");
}

}  // namespace panel::demo
