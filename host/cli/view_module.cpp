// SPDX-License-Identifier: MIT
// The view module's entry: a panel file opens its windows, gauge modules open the gauge viewer.
#include "host/cli/view_module.h"

extern "C" __attribute__((visibility("default"))) int panelhost_view(
    const panel::cli::ViewRequest& request) {
  const panel::viewer::ViewerOptions& options = request.viewer;
  if (panel::panels::NamesPanelFile(options.modules))
    return panel::panels::RunPanelView({options.modules[0], options.script,
                                        static_cast<double>(options.scale), options.passesPerSecond,
                                        options.control, options.realAudio, options.feed,
                                        request.windows});
  return panel::viewer::Run(options);
}

// The entry's type is the one panelhost calls it through.
static_assert(std::is_same_v<decltype(&panelhost_view), panel::cli::ViewEntry>);
