// SPDX-License-Identifier: MIT
// Change times of the watched files.
#include "host/panels/viewer/file_watch.h"

namespace panel::panels {

namespace {

// Detects changes by comparing modification times on request; a file whose time cannot be read
// counts as the minimum time, so vanishing and reappearing both show as changes.
std::filesystem::file_time_type TimeOf(const std::filesystem::path& file) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(file, error);
  return error ? std::filesystem::file_time_type::min() : time;
}

}  // namespace

void FileWatch::Watch(const std::vector<std::filesystem::path>& files) {
  std::map<std::filesystem::path, std::filesystem::file_time_type> times;
  for (const auto& file : files) {
    auto known = times_.find(file);
    // A file already watched keeps its remembered time, so a change since the last look is still
    // reported after the list is set again.
    times[file] = known != times_.end() ? known->second : TimeOf(file);
  }
  times_ = std::move(times);
}

std::vector<std::filesystem::path> FileWatch::Changed() {
  std::vector<std::filesystem::path> changed;
  for (auto& [file, time] : times_) {
    const auto now = TimeOf(file);
    // Any difference counts, so putting back an older file is a change too.
    if (now != time) {
      time = now;
      changed.push_back(file);
    }
  }
  return changed;
}

}  // namespace panel::panels
