// SPDX-License-Identifier: MIT
// SIGTERM and SIGINT for the viewer: noted by a handler, acted on by the window's loop.
#pragma once

namespace panel::viewer {

// While it lives, SIGTERM and SIGINT set a flag instead of ending the process, so the loop can
// close the window, kill the gauges and release the block first. Installed before SDL starts, it
// also keeps SDL's own handlers out.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that asked to stop, or 0.
  static int Received();
};

}  // namespace panel::viewer
