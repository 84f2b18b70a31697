// SPDX-License-Identifier: MIT
// Reading and writing recorded feeds.
#include "host/feed/recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/core/error.h"
#include "host/core/regular_file.h"

namespace panel::feed {

namespace {

// A record is kept on its line as received, except for the two bytes a line could not give back
// whole: a NUL is written as a backslash and a 0, a backslash doubled; any other backslash reads
// as itself.
std::string Escaped(std::string_view record) {
  std::string out;
  out.reserve(record.size());
  for (const char c : record) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\0')
      out += "\\0";
    else
      out += c;
  }
  return out;
}

// One pass from left to right takes each recognised pair whole, so a doubled backslash followed by
// 0 comes back as a backslash and a 0, not as a NUL. A backslash at the end of the line or before
// another character stays as it is.
std::string Unescaped(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '0')) {
      out += line[i + 1] == '0' ? '\0' : '\\';
      ++i;
      continue;
    }
    out += line[i];
  }
  return out;
}

}  // namespace

Recording ReadRecording(const std::filesystem::path& file) {
  // A missing file is said as it always was; a FIFO or a folder is named for what it is.
  std::string problem;
  const std::optional<std::string> text = TryReadRegularFile(file, problem);
  if (!text)
    throw Error(file.string() + ": cannot open the recording" +
                (problem.starts_with("it is ") ? ": " + problem : ""));
  std::istringstream in(*text);
  Recording recording;
  recording.file = file;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) continue;
    const size_t blank = line.find(' ');
    const std::string stamp = line.substr(0, blank);
    char* end = nullptr;
    // strtod reports overflow through errno but does not clear it on success, so a stale ERANGE
    // would get a good line refused.
    errno = 0;
    const double time = std::strtod(stamp.c_str(), &end);
    // The blank test also guards the substr below: npos + 1 wraps to 0 and would take the stamp
    // itself as the record. The end test refuses a stamp such as 12.5x, and isfinite refuses nan
    // and inf, which strtod accepts.
    if (blank == std::string::npos || stamp.empty() || *end != '\0' || errno == ERANGE ||
        !std::isfinite(time)) {
      recording.problems.push_back(file.string() + ":" + std::to_string(number) +
                                   ": no time stamp before the record");
      continue;
    }
    recording.lines.push_back({time, Unescaped(std::string_view(line).substr(blank + 1)), number});
  }
  if (in.bad()) throw Error(file.string() + ": read error");
  return recording;
}

RecordingWriter::RecordingWriter(const std::filesystem::path& file, bool replace) : file_(file) {
  // O_EXCL makes the check for an existing file and its creation one step, so a file made in
  // between is not overwritten.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
  const int descriptor = ::open(file.c_str(), flags, 0644);
  if (descriptor < 0) {
    if (errno == EEXIST)
      throw Error(file.string() + ": exists already; name another file or pass --force");
    throw Error(file.string() + ": cannot write the recording: " + std::strerror(errno));
  }
  out_ = fdopen(descriptor, "w");
  // The destructor does not run when the constructor throws, so the descriptor is closed here;
  // once fdopen succeeds, the stream owns it.
  if (!out_) {
    ::close(descriptor);
    throw Error(file.string() + ": cannot write the recording: " + std::strerror(errno));
  }
}

RecordingWriter::~RecordingWriter() {
  if (out_) std::fclose(out_);
}

// Cuts the datagram at newlines and drops pieces that are empty once trailing carriage returns are
// gone: A, an empty line and B give two lines and a return of 2.
size_t RecordingWriter::Write(double time, std::string_view datagram) {
  size_t written = 0;
  while (!datagram.empty()) {
    const size_t end = datagram.find('\n');
    std::string_view line = datagram.substr(0, end);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) {
      const std::string kept = Escaped(line) + "\n";
      if (std::fprintf(out_, "%.6f ", time) < 0 ||
          std::fwrite(kept.data(), 1, kept.size(), out_) != kept.size())
        throw Error(file_.string() + ": write error: " + std::strerror(errno));
      ++written;
    }
    // The last piece may lack a newline; going on would wrap end + 1 to 0, remove nothing and loop
    // forever.
    if (end == std::string_view::npos) break;
    datagram.remove_prefix(end + 1);
  }
  // Buffered write errors can surface as late as this, so the count is returned only after the
  // flush succeeds.
  if (std::fflush(out_) != 0)
    throw Error(file_.string() + ": write error: " + std::strerror(errno));
  return written;
}

}  // namespace panel::feed
