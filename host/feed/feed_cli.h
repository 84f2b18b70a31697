// SPDX-License-Identifier: MIT
// The feed's command-line options, shared by panelhost run and view, and panelhost record.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>

#include "host/feed/feed.h"

namespace panel::feed {

// --feed, --feed-interface, --protocol, --replay-clock, --feed-input.
void AddFeedOptions(CLI::App& command, FeedSettings& settings);

struct RecordSettings {
  std::string source;     // udp://127.0.0.1:PORT or udp://GROUP:PORT
  std::string interface;  // where a multicast group is joined; empty: the routing table's
  std::filesystem::path file;
  double seconds = 0;    // 0: until interrupted
  uint64_t records = 0;  // 0: no limit
  bool replace = false;
};

void AddRecordOptions(CLI::App& command, RecordSettings& settings);

// Writes every datagram to the file with its arrival time until the limit or SIGINT/SIGTERM.
// 0 when it ran; 2 with the reason on `errors` when it could not start.
int Record(const RecordSettings& settings, std::ostream& report, std::ostream& errors);

}  // namespace panel::feed
