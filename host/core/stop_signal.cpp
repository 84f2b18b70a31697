// SPDX-License-Identifier: MIT
// The stop-signal handlers and the flag they set.
#include "host/core/stop_signal.h"

#include <csignal>

namespace panel {

namespace {

volatile std::sig_atomic_t received = 0;

extern "C" void NoteStopSignal(int signal) { received = signal; }

}  // namespace

Interrupted::Interrupted(int signal)
    : std::runtime_error("stopped by " + SignalName(signal)), signal_(signal) {}

void CatchStopSignals() {
#if defined(_WIN32)
  std::signal(SIGINT, NoteStopSignal);
  std::signal(SIGTERM, NoteStopSignal);
#else
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  // Without SA_RESTART a blocking read or wait returns early, so the loop around it sees the flag.
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
#endif
}

int StopSignal() { return received; }

void ThrowIfStopped() {
  if (const int signal = received) throw Interrupted(signal);
}

std::string SignalName(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return "signal " + std::to_string(signal);
}

}  // namespace panel
