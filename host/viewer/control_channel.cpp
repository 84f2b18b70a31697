// SPDX-License-Identifier: MIT
// The control channel's reader thread.
#include "host/viewer/control_channel.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace panel::viewer {

ControlChannel::ControlChannel(uint32_t wakeEvent) : wakeEvent_(wakeEvent) {
  if (pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) stopPipe_[0] = stopPipe_[1] = -1;
  reader_ = std::thread([this] { Read(); });
}

ControlChannel::~ControlChannel() {
  stop_ = true;
  if (stopPipe_[1] >= 0) {
    const char stop = 1;
    [[maybe_unused]] const ssize_t written = write(stopPipe_[1], &stop, 1);
  }
  reader_.join();
  for (int end : stopPipe_)
    if (end >= 0) close(end);
}

void ControlChannel::Read() {
  ControlLines assembler;
  std::vector<ControlLine> arrived;
  char buffer[4096];
  auto wake = [this] {
    SDL_Event event{};
    event.type = wakeEvent_;
    SDL_PushEvent(&event);
  };
  while (!stop_) {
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    // Asleep until a line comes or the viewer closes; without the stop pipe, woken often enough
    // that a closing viewer is not kept waiting for this thread.
    const int ready = poll(watched, stopPipe_[0] >= 0 ? 2 : 1, stopPipe_[0] >= 0 ? -1 : 20);
    if (ready <= 0 || watched[0].revents == 0) continue;
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
      closed_ = true;
      wake();  // the loop ends at once, not at its next event
      return;
    }
    arrived.clear();
    assembler.Add({buffer, static_cast<size_t>(count)}, arrived);
    if (arrived.empty()) continue;
    {
      std::lock_guard lock(mutex_);
      for (ControlLine& line : arrived) lines_.push_back(std::move(line));
    }
    wake();
  }
}

std::optional<std::string> ControlChannel::NextLine() {
  std::lock_guard lock(mutex_);
  // A line too long to take is answered here, in its place among the others.
  while (!lines_.empty() && lines_.front().tooLong) {
    lines_.pop_front();
    Answer(TooLongLineAnswer());
  }
  if (lines_.empty()) return std::nullopt;
  std::string line = std::move(lines_.front().text);
  lines_.pop_front();
  return line;
}

void ControlChannel::Answer(const std::string& line) { std::cout << line << std::endl; }

}  // namespace panel::viewer
