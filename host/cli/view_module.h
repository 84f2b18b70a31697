// SPDX-License-Identifier: MIT
// What panelhost hands to its view module, the one part of panelhost that links SDL.
#pragma once

#include "host/panels/viewer/panel_viewer.h"
#include "host/viewer/viewer.h"

namespace panel::cli {

struct ViewRequest {
  const viewer::ViewerOptions& viewer;
  const panels::PanelViewOptions& windows;
};

// The module's file, beside our platform library, and its one entry.
inline constexpr const char* kViewModule = "libpanelhost_view.so";
inline constexpr const char* kViewEntry = "panelhost_view";
using ViewEntry = int (*)(const ViewRequest& request);

// panelhost view: the module loaded and run; 2 with one line on stderr when it cannot be loaded.
int View(const ViewRequest& request);

}  // namespace panel::cli
