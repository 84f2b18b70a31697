// SPDX-License-Identifier: MIT
// Where the shipped approach script lives: in panelhost's share folder, installed or in a build
// tree.
#include "host/demo/shipped_script.h"

#include <system_error>

#include "host/core/error.h"
#include "host/core/install_layout.h"

namespace panel::demo {

std::filesystem::path ShippedScript() {
  const std::optional<InstallLayout>& layout = ThisInstallLayout();
  if (!layout)
    throw Error(
        "the demo's approach script is not known to this program (no layout beside it, "
        "not installed); give one with --script FILE");
  const std::filesystem::path script = layout->share / "demo/approach.panel";
  std::error_code error;
  if (std::filesystem::is_regular_file(script, error)) return script;
  throw Error("the demo's approach script " + script.string() + " is missing (folders from " +
              layout->origin + "); give one with --script FILE");
}

}  // namespace panel::demo
