// SPDX-License-Identifier: MIT
// The INI reader of the Windows build (see ini.h for what it takes from inih's behaviour).
#include <cctype>
#include <cstring>
#include <string>

#include "ini.h"

namespace {

// inih keeps at most this many bytes of a section name and of the name a continuation belongs to.
constexpr size_t kLongestName = 49;

bool Blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The first of `stops` in `text`, or a ';' after a blank (an inline comment), or the end.
size_t FindStopOrComment(const std::string& text, size_t from, const char* stops) {
  bool afterBlank = false;
  for (size_t at = from; at < text.size(); ++at) {
    const char c = text[at];
    if (stops && std::strchr(stops, c) && c != '\0') return at;
    if (afterBlank && c == ';') return at;
    afterBlank = Blank(c);
  }
  return text.size();
}

std::string RightTrimmed(std::string text) {
  while (!text.empty() && Blank(text.back())) text.pop_back();
  return text;
}

size_t FirstNonBlank(const std::string& text, size_t from) {
  while (from < text.size() && Blank(text[from])) ++from;
  return from;
}

}  // namespace

extern "C" int ini_parse_stream(ini_reader reader, void* stream, ini_handler handler, void* user) {
  char buffer[INI_MAX_LINE];
  std::string section;
  std::string previousName;
  int lineNumber = 0;
  int error = 0;
  while (reader(buffer, INI_MAX_LINE, stream) != nullptr) {
    ++lineNumber;
    std::string line(buffer, strnlen(buffer, sizeof buffer));
    if (lineNumber == 1 && line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF &&
        static_cast<unsigned char>(line[1]) == 0xBB && static_cast<unsigned char>(line[2]) == 0xBF)
      line.erase(0, 3);
    const size_t indent = FirstNonBlank(line, 0);
    line = RightTrimmed(line);
    const std::string start = indent < line.size() ? line.substr(indent) : std::string();
    if (!start.empty() && (start[0] == ';' || start[0] == '#')) continue;
    if (!previousName.empty() && !start.empty() && indent > 0) {
      // A continuation of the value before, as it stands: inih takes no inline comment off it.
      if (!handler(user, section.c_str(), previousName.c_str(), start.c_str()) && !error)
        error = lineNumber;
      continue;
    }
    if (start.empty()) continue;
    if (start[0] == '[') {
      const size_t end = FindStopOrComment(start, 1, "]");
      if (end < start.size() && start[end] == ']') {
        section = start.substr(1, std::min(end - 1, kLongestName));
        previousName.clear();
      } else if (!error) {
        error = lineNumber;
      }
      continue;
    }
    const size_t end = FindStopOrComment(start, 0, "=:");
    if (end < start.size() && (start[end] == '=' || start[end] == ':')) {
      const std::string name = RightTrimmed(start.substr(0, end));
      std::string value = start.substr(end + 1);
      value = value.substr(0, FindStopOrComment(value, 0, nullptr));
      value = RightTrimmed(value.substr(FirstNonBlank(value, 0)));
      previousName = name.substr(0, kLongestName);
      if (!handler(user, section.c_str(), name.c_str(), value.c_str()) && !error)
        error = lineNumber;
    } else if (!error) {
      error = lineNumber;
    }
  }
  return error;
}
