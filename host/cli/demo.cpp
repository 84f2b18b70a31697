// SPDX-License-Identifier: MIT
// panelhost demo: the built-in approach flight, handed to the demo library.
#include <iostream>

#include "host/cli/commands.h"
#include "host/demo/demo_command.h"

namespace panel::cli {

int Demo(const std::filesystem::path& outputFolder, const std::filesystem::path& script) {
  demo::DemoOptions options;
  options.outputFolder = outputFolder;
  options.script = script;
  return demo::RunDemo(options, std::cout, std::cerr);
}

}  // namespace panel::cli
