// SPDX-License-Identifier: MIT
// The lines of a control channel as bytes arrive, each of bounded length, and the numbers its
// commands take, each within its bounds: what another program writes there is outside input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace panel {

// A line longer than this is dropped up to its end and answered as refused.
inline constexpr size_t kLongestControlLine = 65536;

struct ControlLine {
  std::string text;      // without its newline (and a carriage return before it)
  bool tooLong = false;  // dropped: text is empty
};

class ControlLines {
 public:
  // Takes the bytes that arrived and appends every line they end to `lines`.
  void Add(std::string_view bytes, std::vector<ControlLine>& lines);

 private:
  std::string pending_;
  bool dropping_ = false;  // inside a line already too long
};

// The answer to a line that was too long.
std::string TooLongLineAnswer();

// The words of a line, split at blanks.
std::vector<std::string> ControlWords(std::string_view line);

// A number word within [lowest, highest]; throws Error "WHAT must be ..., not "TEXT"".
double ControlNumber(const std::string& text, const char* what, double lowest, double highest);
// A whole number word (decimal or 0x hex) within [lowest, highest]; throws Error.
long long ControlWhole(const std::string& text, const char* what, long long lowest,
                       long long highest);

}  // namespace panel
