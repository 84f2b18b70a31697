// SPDX-License-Identifier: MIT
// Recorded feeds: one received record a line, "UNIX-TIME RECORD", the way `panelhost record`
// writes them and the way the fixture flights are kept. In RECORD a NUL byte is written \0 and a
// backslash \\.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace panel::feed {

struct RecordedLine {
  double time;  // seconds since the epoch, as received
  std::string text;
  int line;  // in the file
};

struct Recording {
  std::filesystem::path file;
  std::vector<RecordedLine> lines;    // in file order
  std::vector<std::string> problems;  // "FILE:LINE: why" for each line left out
};

// Throws Error when the file cannot be read; a line without a time stamp is left out and noted.
Recording ReadRecording(const std::filesystem::path& file);

// Appends lines to a recording, each flushed as it is written so that a stopped recorder loses
// nothing it received.
class RecordingWriter {
 public:
  // Throws Error when the file exists (unless `replace`) or cannot be made.
  RecordingWriter(const std::filesystem::path& file, bool replace);
  ~RecordingWriter();
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;

  // A datagram may carry several lines; each is kept with the datagram's time. Returns how many
  // lines were written. Throws Error when the disk refuses.
  size_t Write(double time, std::string_view datagram);

 private:
  std::filesystem::path file_;
  std::FILE* out_ = nullptr;
};

}  // namespace panel::feed
