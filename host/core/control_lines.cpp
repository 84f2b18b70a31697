// SPDX-License-Identifier: MIT
// Bounded control lines and their numbers.
#include "host/core/control_lines.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "host/core/error.h"

namespace panel {

namespace {

// Cuts arriving bytes into lines and turns their words into checked numbers. ControlLines::Add
// carries an unfinished line from call to call, ControlWords splits a finished one, and
// ControlNumber and ControlWhole take a word whole or throw Error. Bounds in messages go through a
// stream, so 1.5 is not shown as 1.500000.
std::string Shown(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

// Add("ab") yields nothing; a following Add("c\nd") yields "abc" and keeps "d" for later.
void ControlLines::Add(std::string_view bytes, std::vector<ControlLine>& lines) {
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (!dropping_) {
      // Tested before appending, so pending_ never grows past the limit however long the line
      // runs. A carriage return counts towards it.
      if (pending_.size() + piece.size() > kLongestControlLine) {
        dropping_ = true;
        pending_.clear();
      } else {
        pending_.append(piece);
      }
    }
    if (end == std::string_view::npos) return;
    bytes.remove_prefix(end + 1);
    if (dropping_) {
      lines.push_back({{}, true});
    } else {
      if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
      lines.push_back({std::move(pending_), false});
    }
    // A moved-from string has no promised content, so it is emptied before the next line.
    pending_.clear();
    dropping_ = false;
  }
}

std::string TooLongLineAnswer() {
  return "error: a line longer than " + std::to_string(kLongestControlLine) +
         " bytes: dropped up to its end";
}

std::vector<std::string> ControlWords(std::string_view line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r' ||
                                line[at] == '\v' || line[at] == '\f'))
      ++at;
    const size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r' &&
           line[at] != '\v' && line[at] != '\f')
      ++at;
    if (at > start) words.emplace_back(line.substr(start, at - start));
  }
  return words;
}

double ControlNumber(const std::string& text, const char* what, double lowest, double highest) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod takes "inf" and "nan", hence the test for a finite value. For an empty text `end`
  // already points at the terminator, so that case needs its own test.
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
    throw Error(std::string(what) + " must be a number, not \"" + Excerpt(text) + "\"");
  if (!(value >= lowest && value <= highest))
    throw Error(std::string(what) + " must be from " + Shown(lowest) + " to " + Shown(highest) +
                ", not " + Excerpt(text));
  return value;
}

long long ControlWhole(const std::string& text, const char* what, long long lowest,
                       long long highest) {
  errno = 0;
  char* end = nullptr;
  // Base 0 lets the prefix choose: "0x10" is 16.
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || errno == ERANGE || value < lowest || value > highest)
    throw Error(std::string(what) + " must be a whole number from " + std::to_string(lowest) +
                " to " + std::to_string(highest) + ", not \"" + Excerpt(text) + "\"");
  return value;
}

}  // namespace panel
