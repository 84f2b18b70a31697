// SPDX-License-Identifier: MIT
// The control channel's reader thread.
#include "host/viewer/control_channel.h"

#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace panel::viewer {

// Reads standard input on its own thread, cuts it into lines and queues them under a mutex for the
// window's loop to take with NextLine. Each line is queued before its SDL event is pushed, so the
// woken loop finds it there. The thread ends when the input does or when the destructor asks.
ControlChannel::ControlChannel(uint32_t wakeEvent)
    : wakeEvent_(wakeEvent), reader_([this] { Read(); }) {}

ControlChannel::~ControlChannel() {
  stop_ = true;
  reader_.join();
}

void ControlChannel::Read() {
  std::string pending;
  char buffer[4096];
  while (!stop_) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    // Short, so that a closing viewer is not kept waiting for this thread.
    const int ready = poll(&input, 1, 20);
    // Zero is a timeout and a negative value a failed or interrupted poll; both go back to look at
    // stop_.
    if (ready <= 0) continue;
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
      closed_ = true;
      return;
    }
    // A line may arrive in pieces: "se" stays here until "t 3 1" and its newline follow.
    pending.append(buffer, static_cast<size_t>(count));
    for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      std::string line = pending.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending.erase(0, end + 1);
      {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
      }
      SDL_Event wake{};
      wake.type = wakeEvent_;
      SDL_PushEvent(&wake);
    }
  }
}

std::optional<std::string> ControlChannel::NextLine() {
  std::lock_guard lock(mutex_);
  if (lines_.empty()) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

void ControlChannel::Answer(const std::string& line) { std::cout << line << std::endl; }

}  // namespace panel::viewer
