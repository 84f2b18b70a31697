// SPDX-License-Identifier: MIT
// panelhost demo: flies the approach script and writes its animation, contact sheet and transcript.
// The script is played through on a session without a window (host/viewer/session.h), by the
// same player as panelhost run; this library (panel_demo_command) sits above the session, which
// itself takes the flight model's script lines from panel_demo.
#pragma once

#include <iosfwd>

#include "host/demo/demo_options.h"

namespace panel::demo {

// Runs the demo. Returns 0 when it ran and every expectation of the script held, 1 when one
// failed (each is reported on `errors`), 2 when the script, a module or an output is bad.
int RunDemo(const DemoOptions& options, std::ostream& out, std::ostream& errors);

}  // namespace panel::demo
