// SPDX-License-Identifier: MIT
// Commands on standard input, one a line, for driving the viewer from another program (tests,
// scripts): the same edits the inspector makes, and questions about what the window shows.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/core/control_lines.h"

namespace panel::viewer {

// Reads lines from standard input on a thread of its own and wakes the window's loop with an SDL
// event of `wakeEvent` for each. Answers go to standard output, one line each.
class ControlChannel {
 public:
  explicit ControlChannel(uint32_t wakeEvent);
  ~ControlChannel();
  ControlChannel(const ControlChannel&) = delete;
  ControlChannel& operator=(const ControlChannel&) = delete;

  // The next line; a line longer than kLongestControlLine is answered as refused on the way.
  std::optional<std::string> NextLine();
  bool Closed() const { return closed_; }  // standard input has ended
  static void Answer(const std::string& line);

 private:
  void Read();

  uint32_t wakeEvent_;
  // Written to stop the reader, which otherwise sleeps until standard input has something.
  int stopPipe_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::atomic<bool> closed_{false};
  std::mutex mutex_;
  std::deque<ControlLine> lines_;
  std::thread reader_;
};

// The commands, for --help and for the answer to a line that is not one of them.
extern const char* const kControlCommands;

}  // namespace panel::viewer
