// SPDX-License-Identifier: MIT
// panelhost demo: flies the approach script and writes its animation, contact sheet and transcript.
#pragma once

#include <filesystem>
#include <iosfwd>

namespace panel::demo {

struct DemoOptions {
  std::filesystem::path outputFolder = "demo-out";
  std::filesystem::path script;  // empty: the approach shipped with panelhost
  double framesPerSecond = 8.0;  // of the animation
  double speedUp = 16.0;         // panel seconds per second of animation
  bool progress = true;          // a progress bar on the error stream
};

// Runs the demo. Returns 0 when it ran and every expectation of the script held, 1 when one
// failed (each is reported on `errors`), 2 when the script, a module or an output is bad.
int RunDemo(const DemoOptions& options, std::ostream& out, std::ostream& errors);

// The shipped approach script: demo/approach.panel in panelhost's share folder. Throws Error
// naming where it looked.
std::filesystem::path ShippedScript();

}  // namespace panel::demo
