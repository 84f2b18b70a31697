// SPDX-License-Identifier: MIT
// What panelhost demo is asked for: where its outputs go, the script it flies, the animation's
// pace.
#pragma once

#include <filesystem>

namespace panel::demo {

struct DemoOptions {
  std::filesystem::path outputFolder = "demo-out";
  std::filesystem::path script;  // empty: the approach shipped with panelhost
  double framesPerSecond = 8.0;  // of the animation
  double speedUp = 16.0;         // panel seconds per second of animation
  bool progress = true;          // a progress bar on the error stream
};

}  // namespace panel::demo
