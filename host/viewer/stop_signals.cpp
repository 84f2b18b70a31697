// SPDX-License-Identifier: MIT
// The viewer's stop handlers: a flag the loop polls, the previous handlers restored afterwards.
#include "host/viewer/stop_signals.h"

#include <SDL.h>
#include <signal.h>

#include <atomic>

namespace panel::viewer {

namespace {

std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

struct sigaction previousTerm {};
struct sigaction previousInt {};

void Note(int signal) { received.store(signal); }

}  // namespace

StopSignals::StopSignals() {
  received = 0;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction action {};
  action.sa_handler = Note;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, &previousTerm);
  sigaction(SIGINT, &action, &previousInt);
}

StopSignals::~StopSignals() {
  sigaction(SIGTERM, &previousTerm, nullptr);
  sigaction(SIGINT, &previousInt, nullptr);
}

int StopSignals::Received() { return received.load(); }

}  // namespace panel::viewer
