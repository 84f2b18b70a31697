// SPDX-License-Identifier: MIT
// Ctrl-C and SIGTERM as a request to stop: noted by the handler, acted on where work can end
// cleanly (between passes, in a command's wait loop), so that gauges are killed and the block
// released by the objects that own them.
#pragma once

#include <stdexcept>
#include <string>

namespace panel {

// A run ended by a stop signal. Not an Error: nothing catches it as a bad line or module, and it
// unwinds to the command's entry, which exits with 128 + the signal.
class Interrupted : public std::runtime_error {
 public:
  explicit Interrupted(int signal);
  int Signal() const { return signal_; }

 private:
  int signal_;
};

// Installs the handlers for SIGINT and SIGTERM. A second signal ends the process at once, for a
// run that does not get to its next check.
void CatchStopSignals();

// The stop signal received since CatchStopSignals, or 0.
int StopSignal();

// Throws Interrupted once a stop signal came.
void ThrowIfStopped();

// "SIGINT", "SIGTERM" or "signal N".
std::string SignalName(int signal);

}  // namespace panel
