// SPDX-License-Identifier: MIT
// The Windows build's INI reader against Debian's inih, which the Linux build reads panel files
// with: for written cases and many generated ones, both hand the same sections, names and values
// to the handler, and return the same line.
#include <gtest/gtest.h>
#include <ini.h>  // Debian's inih

#include <random>
#include <string>
#include <vector>

// The Windows reader, built here under another name beside inih.
extern "C" int windows_ini_parse_stream(ini_reader reader, void* stream, ini_handler handler,
                                        void* user);

namespace {

struct Lines {
  std::vector<std::string> lines;
  size_t next = 0;
};

// As the panel reader hands lines over: each within the buffer, ended by a newline.
char* ReadLine(char* buffer, int size, void* stream) {
  Lines& lines = *static_cast<Lines*>(stream);
  if (lines.next >= lines.lines.size()) return nullptr;
  const std::string& line = lines.lines[lines.next++];
  const size_t kept = std::min(line.size(), static_cast<size_t>(size) - 2);
  line.copy(buffer, kept);
  buffer[kept] = '\n';
  buffer[kept + 1] = '\0';
  return buffer;
}

struct Calls {
  std::vector<std::string> seen;
};

int Record(void* user, const char* section, const char* name, const char* value) {
  auto& calls = *static_cast<Calls*>(user);
  calls.seen.push_back(std::string(section) + "|" + name + "|" + value);
  return std::string(name) != "stop";  // a handler that refuses a name makes an error line
}

struct Parsed {
  int result;
  std::vector<std::string> calls;
};

Parsed Parse(decltype(&ini_parse_stream) parser, const std::vector<std::string>& text) {
  Lines lines{text};
  Calls calls;
  const int result = parser(ReadLine, &lines, Record, &calls);
  return {result, calls.seen};
}

void ExpectSame(const std::vector<std::string>& text) {
  std::string shown;
  for (const std::string& line : text) shown += line + "\\n";
  const Parsed inih = Parse(ini_parse_stream, text);
  const Parsed windows = Parse(windows_ini_parse_stream, text);
  EXPECT_EQ(windows.result, inih.result) << shown;
  EXPECT_EQ(windows.calls, inih.calls) << shown;
}

TEST(WindowsIniReader, WrittenCasesReadAsInihReadsThem) {
  const std::vector<std::vector<std::string>> cases = {
      {"[Window00]", "file=panel.bmp", "gauge00=Vexo_EADI, 1, 2"},
      {"\xEF\xBB\xBF[Window Titles]", "Window00=Main"},
      {"; a comment", "# another", "[s]", "a = b ; inline", "c = d;not inline", "e:f"},
      {"[s] ; after", "[unclosed", "name without value", "=value without name", "  [indented]"},
      {"[s]", "key=first", "  continued", "\tand tabbed", "key2 = x", "   ; comment indented"},
      {"[" + std::string(80, 's') + "]", "k=v", "  more"},
      {std::string(70, 'k') + "=v", "  continuation of a long name"},
      {"[s]", "stop=1", "ok=2", "stop=3"},
      {"", "   ", "\t", "[]", "=", ":", ";", "k==v", "k=:v", "k:=v", "k= v = w ;c"},
      {"k=" + std::string(300, 'x'), "[s" + std::string(300, ']')},
  };
  for (const auto& text : cases) ExpectSame(text);
}

TEST(WindowsIniReader, GeneratedTextsReadAsInihReadsThem) {
  std::mt19937 random(20270104);
  const std::vector<std::string> pieces = {"[",  "]",  "=",    ":",           ";", "#",
                                           " ",  "\t", "a",    "Key",         "0", ",",
                                           "//", "\r", "\xA0", "\xEF\xBB\xBF"};
  std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> lineCount(1, 8), lineLength(0, 24), longLine(0, 40);
  for (int text = 0; text < 50000; ++text) {
    std::vector<std::string> lines(static_cast<size_t>(lineCount(random)));
    for (std::string& line : lines) {
      const int length = longLine(random) == 0 ? 120 : lineLength(random);
      for (int i = 0; i < length; ++i) line += pieces[piece(random)];
    }
    ExpectSame(lines);
    if (HasFailure()) return;
  }
}

}  // namespace
