// SPDX-License-Identifier: MIT
// Reading panel.cfg through inih, with the simulator's // comments and every line's number kept.
#include "host/panels/panel_config.h"

#include <ini.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

#include "host/core/error.h"
#include "host/core/regular_file.h"

namespace panel::panels {

namespace {

// inih reads lines into a buffer of this size; a longer line would be cut into pieces.
constexpr size_t kLongestLine = INI_MAX_LINE - 2;

// The lambda takes unsigned char because tolower is undefined for negative char values, which
// bytes above 127 can be.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The result is a view into the argument and lives no longer than its characters; a text of blanks
// gives an empty view.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// A "//" at the start or after a blank begins a comment; "//" inside a word (a path) does not.
std::string_view WithoutSlashComment(std::string_view line) {
  // Keeps searching past a "//" inside a word. In "file=a//b // c" the one at index 6 follows a
  // letter and is skipped, and the one at index 10 follows a blank, so "file=a//b " remains.
  for (size_t at = line.find("//"); at != std::string_view::npos; at = line.find("//", at + 1))
    if (at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t') return line.substr(0, at);
  return line;
}

struct Entry {
  int line;
  std::string section;  // as written
  std::string key;      // as written
  std::string value;
};

// What inih hands over, and the lines it was handed, so that every entry knows its line.
struct Reading {
  std::vector<std::string> lines;  // each line as inih gets it: trimmed, comments removed
  std::vector<std::string> raw;    // as written
  // Index of the next line to hand out. ReadLine raises it before copying it to current, which is
  // why current counts from 1.
  size_t next = 0;
  int current = 0;  // the line inih is parsing
  std::vector<Entry> entries;
  // One flag per line, set by Handle. Lines still unset after parsing are those that yielded no
  // entry.
  std::vector<bool> delivered;
  std::map<std::string, int> sectionLines;  // lower-case name: its first header's line
  // The same keys as sectionLines, each with the spelling of its first header.
  std::map<std::string, std::string> sectionNames;
  // The first line that did not fit the buffer; Interpreter::Run refuses the file for it.
  std::optional<int> tooLong;
};

// inih's line reader. Every line is given without its leading blanks, so that inih never takes an
// indented line as the continuation of the value before it.
char* ReadLine(char* buffer, int size, void* stream) {
  Reading& reading = *static_cast<Reading*>(stream);
  if (reading.next >= reading.lines.size()) return nullptr;
  const std::string& line = reading.lines[reading.next++];
  reading.current = static_cast<int>(reading.next);
  // The 2 makes room for the newline and the terminating zero. A line that does not fit is
  // replaced by an empty one and only noted, so that no exception has to pass through inih's C
  // code.
  if (line.size() > kLongestLine || line.size() + 2 > static_cast<size_t>(size)) {
    if (!reading.tooLong) reading.tooLong = reading.current;
    buffer[0] = '\n';
    buffer[1] = '\0';
    return buffer;
  }
  std::copy(line.begin(), line.end(), buffer);
  buffer[line.size()] = '\n';
  buffer[line.size() + 1] = '\0';
  return buffer;
}

// Depends on ReadLine having set current for the line being parsed. The nonzero return tells inih
// that the entry was accepted.
int Handle(void* user, const char* section, const char* key, const char* value) {
  Reading& reading = *static_cast<Reading*>(user);
  reading.entries.push_back({reading.current, section, key, value});
  reading.delivered[static_cast<size_t>(reading.current - 1)] = true;
  return 1;
}

class Interpreter {
 public:
  Interpreter(Reading& reading, const std::filesystem::path& file)
      : reading_(reading), fileName_(file.string()) {
    config_.file = file;
  }

  PanelConfig Run() {
    if (reading_.tooLong)
      Refuse(*reading_.tooLong,
             "the line is longer than " + std::to_string(kLongestLine) + " characters");
    std::vector<bool> used(reading_.entries.size(), false);
    ReadTitles(used);
    AddUntitled();
    for (WindowConfig& window : config_.windows) ReadWindow(window, used);
    for (WindowConfig& window : config_.windows)
      if (window.untitled)
        window.title = window.ident.empty() ? ShownName(window.number, " ") : window.ident;
    if (config_.windows.empty()) RefuseWithoutWindow();
    for (size_t i = 0; i < reading_.entries.size(); ++i)
      if (!used[i]) {
        const Entry& entry = reading_.entries[i];
        config_.unused.push_back({entry.line, entry.section, entry.key + "=" + entry.value});
      }
    // Lines inih took for neither a section nor a key are kept too.
    for (size_t i = 0; i < reading_.lines.size(); ++i) {
      const std::string& line = reading_.lines[i];
      if (reading_.delivered[i] || line.empty() || line[0] == ';' || line[0] == '#' ||
          (line[0] == '[' && line.find(']') != std::string::npos))
        continue;
      config_.unused.push_back({static_cast<int>(i + 1), SectionAt(static_cast<int>(i + 1)),
                                std::string(Trim(reading_.raw[i]))});
    }
    std::sort(config_.unused.begin(), config_.unused.end(),
              [](const UnusedLine& a, const UnusedLine& b) { return a.line < b.line; });
    return std::move(config_);
  }

 private:
  [[noreturn]] void Refuse(int line, const std::string& what) const {
    throw Error(fileName_ + ":" + std::to_string(line) + ": " + what);
  }

  std::string SectionAt(int line) const {
    std::string section;
    int best = 0;
    for (const auto& [lower, at] : reading_.sectionLines)
      if (at < line && at > best) {
        best = at;
        section = reading_.sectionNames.at(lower);
      }
    return section;
  }

  // WindowNN with NN two digits: NN, else none.
  static std::optional<int> Numbered(std::string_view key, std::string_view prefix) {
    const std::string lower = Lower(key);
    // The prefix must be given in lower case, as the key has been lowered. Exactly two characters
    // must follow it, so "gauge3" and "gauge100" are not numbered keys.
    if (!lower.starts_with(prefix) || lower.size() != prefix.size() + 2) return std::nullopt;
    int number = 0;
    auto [end, error] =
        std::from_chars(lower.data() + prefix.size(), lower.data() + lower.size(), number);
    // The end check refuses a key such as "gauge1x", where from_chars reads the 1 and stops.
    if (error != std::errc() || end != lower.data() + lower.size()) return std::nullopt;
    return number;
  }

  void ReadTitles(std::vector<bool>& used) {
    std::map<int, size_t>& titles = titles_;
    for (size_t i = 0; i < reading_.entries.size(); ++i) {
      const Entry& entry = reading_.entries[i];
      if (Lower(entry.section) != "window titles") continue;
      if (auto number = Numbered(entry.key, "window"); number && *number < 64)
        titles.emplace(*number, i);  // the first of two equal keys counts, as the simulator's
    }
    for (int number = 0; number < 64; ++number) {
      auto found = titles.find(number);
      if (found == titles.end()) break;  // the simulator stops at the first gap
      const Entry& entry = reading_.entries[found->second];
      used[found->second] = true;
      WindowConfig window;
      window.number = number;
      window.title = entry.value;
      window.titleLine = entry.line;
      config_.windows.push_back(std::move(window));
    }
  }

  static std::string SectionName(int number) {
    // Lower case and padded to two digits, window 3 giving "window03", because it is looked up
    // among the lowered names in sectionLines.
    char name[16];
    std::snprintf(name, sizeof name, "window%02d", number);
    return name;
  }

  static std::string ShownName(int number, const char* between = "") {
    char name[16];
    std::snprintf(name, sizeof name, "Window%s%02d", between, number);
    return name;
  }

  // A [WindowNN] section that [Window Titles] does not name at all is still a window: the
  // designer laid gauges out on it, and dropping it would leave them unseen without a word.
  void AddUntitled() {
    for (const auto& [lower, line] : reading_.sectionLines) {
      const std::optional<int> number = Numbered(lower, "window");
      if (!number || titles_.contains(*number)) continue;
      WindowConfig window;
      window.number = *number;
      window.untitled = true;
      config_.windows.push_back(std::move(window));
    }
    std::stable_sort(
        config_.windows.begin(), config_.windows.end(),
        [](const WindowConfig& a, const WindowConfig& b) { return a.number < b.number; });
  }

  // An empty or cut-off file, or one in a form not read, must not pass for a panel of nothing.
  [[noreturn]] void RefuseWithoutWindow() const {
    const int last = std::max<int>(1, static_cast<int>(reading_.lines.size()));
    std::string what =
        "the panel file has no window: it needs Window00=TITLE under [Window Titles] and a "
        "[Window00] section";
    if (!titles_.empty())
      what += " (its titles start at " + ShownName(titles_.begin()->first) +
              "; they are read from Window00 up to the first number missing)";
    Refuse(last, what);
  }

  void ReadWindow(WindowConfig& window, std::vector<bool>& used) {
    const std::string section = SectionName(window.number);
    // A title without its section is refused, and the error points at the title's line because
    // there is no header to point at.
    auto header = reading_.sectionLines.find(section);
    if (header == reading_.sectionLines.end()) {
      char shown[16];
      std::snprintf(shown, sizeof shown, "Window%02d", window.number);
      Refuse(window.titleLine, std::string("window ") + shown + " \"" + window.title +
                                   "\" has no section [" + shown + "]");
    }
    window.sectionLine = header->second;
    std::map<std::string, bool> seen;
    for (size_t i = 0; i < reading_.entries.size(); ++i) {
      const Entry& entry = reading_.entries[i];
      // Compares names only, so entries under a repeated header of the same name, in whatever
      // case, belong to the window too.
      if (Lower(entry.section) != section) continue;
      const std::string key = Lower(entry.key);
      if (seen[key]) continue;  // the first of two equal keys counts, as the simulator's
      // A key is marked as seen only when Take accepts it. A second copy of an accepted key is
      // never parsed, so a bad value there is not refused; it is just listed as unused.
      if (Take(window, key, entry)) {
        seen[key] = true;
        used[i] = true;
      }
    }
    // Gauges are put in order of their number, not of their lines: gauge02 written above gauge01
    // still comes after it. Numbered has a value here because Take adds a gauge only under a key
    // it accepts.
    std::stable_sort(window.gauges.begin(), window.gauges.end(),
                     [](const GaugeLine& a, const GaugeLine& b) {
                       return *Numbered(a.key, "gauge") < *Numbered(b.key, "gauge");
                     });
  }

  // Reads the whole text as a number and refuses the file with the entry's line otherwise. The
  // callers' limits must fit int32_t, since the result is cast to it.
  int32_t Integer(const Entry& entry, std::string_view text, std::string_view what, int64_t lowest,
                  int64_t highest) const {
    text = Trim(text);
    // Parsed in 64 bits, so that a value such as 3000000000 is reported as out of range instead of
    // as no number.
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses "12.5", where parsing stops at the point.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
      Refuse(entry.line,
             std::string(what) + " must be a whole number, not \"" + std::string(text) + "\"");
    if (value < lowest || value > highest)
      Refuse(entry.line, std::string(what) + " " + std::string(text) + " is outside " +
                             std::to_string(lowest) + ".." + std::to_string(highest));
    return static_cast<int32_t>(value);
  }

  // Empty fields are kept: an empty value gives one empty field, and "1,2," gives three. A gauge
  // line ending in a comma after Y therefore has an empty width, which Integer refuses.
  static std::vector<std::string_view> Fields(std::string_view value) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
      const size_t comma = value.find(',', start);
      // After the last comma the count is huge, and substr cuts it at the end of the text.
      fields.push_back(Trim(value.substr(start, comma - start)));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    return fields;
  }

  // Positions and sizes stay well inside what a picture can hold.
  static constexpr int64_t kFar = 1'000'000;

  bool Take(WindowConfig& window, const std::string& key, const Entry& entry) {
    if (key == "file") {
      if (entry.value.empty()) Refuse(entry.line, "file= names no bitmap");
      window.file = entry.value;
      window.fileLine = entry.line;
    } else if (key == "size_mm") {
      const auto fields = Fields(entry.value);
      if (fields.size() != 1 && fields.size() != 2)
        Refuse(entry.line, "size_mm must be WIDTH or WIDTH,HEIGHT, not \"" + entry.value + "\"");
      SizeMm size{Integer(entry, fields[0], "the width", 1, kFar), std::nullopt};
      if (fields.size() == 2) size.height = Integer(entry, fields[1], "the height", 1, kFar);
      window.sizeMm = size;
      window.sizeMmLine = entry.line;
    } else if (key == "position") {
      window.position = Integer(entry, entry.value, "position", 0, 8);
    } else if (key == "visible") {
      window.visible = Integer(entry, entry.value, "visible", 0, 1) == 1;
    } else if (key == "ident") {
      window.ident = entry.value;
    } else if (key == "window_size_ratio") {
      const std::string_view text = Trim(entry.value);
      double ratio = 0;
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ratio);
      if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
          !(ratio > 0) || !std::isfinite(ratio))
        Refuse(entry.line,
               "window_size_ratio must be a number above 0, not \"" + std::string(text) + "\"");
      window.windowSizeRatio = ratio;
    } else if (Numbered(key, "gauge")) {
      window.gauges.push_back(GaugeOf(entry));
    } else {
      return false;
    }
    return true;
  }

  GaugeLine GaugeOf(const Entry& entry) const {
    const auto fields = Fields(entry.value);
    if (fields.size() < 3)
      Refuse(entry.line, "a gauge line is GAUGE, X, Y[, W[, H]], not \"" + entry.value + "\"");
    GaugeLine gauge;
    gauge.line = entry.line;
    gauge.key = entry.key;
    const std::string_view name = fields[0];
    const size_t bang = name.find('!');
    gauge.module = std::string(bang == std::string_view::npos ? name : name.substr(0, bang));
    gauge.gauge = std::string(bang == std::string_view::npos ? name : name.substr(bang + 1));
    if (gauge.module.empty() || gauge.gauge.empty())
      Refuse(entry.line, "no gauge name in \"" + std::string(name) + "\"");
    CheckModuleName(entry, gauge.module);
    gauge.x = Integer(entry, fields[1], "x", -kFar, kFar);
    gauge.y = Integer(entry, fields[2], "y", -kFar, kFar);
    if (fields.size() > 3) gauge.width = Integer(entry, fields[3], "the width", 1, kFar);
    if (fields.size() > 4) gauge.height = Integer(entry, fields[4], "the height", 1, kFar);
    for (size_t i = 5; i < fields.size(); ++i)
      gauge.extra += (gauge.extra.empty() ? "" : ", ") + std::string(fields[i]);
    return gauge;
  }

  // A panel's gauges are code, found only in the gauge search path: FILE names a module in one of
  // its folders (a subfolder at most, "/" or "\\" between), never a path of its own.
  void CheckModuleName(const Entry& entry, std::string& module) const {
    std::replace(module.begin(), module.end(), '\\', '/');
    const bool drive = module.size() >= 2 && module[1] == ':' &&
                       std::isalpha(static_cast<unsigned char>(module[0]));
    const std::string rule =
        "a panel's gauges come only from the gauge search path (the panel's folder, its gauges "
        "folder, PANEL_GAUGE_PATH, the shipped gauges)";
    if (module.front() == '/' || drive)
      Refuse(entry.line, "the gauge file \"" + module + "\" is an absolute path: " + rule);
    for (size_t start = 0; start <= module.size();) {
      const size_t slash = std::min(module.find('/', start), module.size());
      if (module.substr(start, slash - start) == "..")
        Refuse(entry.line, "the gauge file \"" + module + "\" goes up a folder (\"..\"): " + rule);
      start = slash + 1;
    }
  }

  Reading& reading_;
  std::string fileName_;
  PanelConfig config_;
  std::map<int, size_t> titles_;  // WindowNN= lines under [Window Titles], by number
};

}  // namespace

PanelConfig ParsePanelConfig(std::string_view text, const std::filesystem::path& file) {
  auto refuse = [&](int line, const std::string& what) {
    throw Error(file.string() + ":" + std::to_string(line) + ": " + what);
  };
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
    refuse(1,
           "the panel file is UTF-16 text (it starts with a UTF-16 byte-order mark), which is not "
           "read: save it as UTF-8 or ANSI text");
  // A UTF-8 byte-order mark is no part of the first line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Reading reading;
  // Lines end in CR LF, LF or a CR alone (files saved by old Macintosh editors).
  std::vector<std::string> split;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    split.emplace_back(text.substr(start, end - start));
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  for (std::string& line : split) {
    if (const size_t nul = line.find('\0'); nul != std::string::npos)
      refuse(static_cast<int>(reading.raw.size() + 1),
             "the line holds a NUL byte at column " + std::to_string(nul + 1) +
                 " (a panel file is text: UTF-8 or ANSI, not UTF-16)");
    reading.raw.push_back(line);
    const std::string_view kept = Trim(WithoutSlashComment(line));
    reading.lines.emplace_back(kept);
    if (kept.starts_with('[')) {
      const size_t close = kept.find(']');
      if (close != std::string_view::npos) {
        const std::string name(Trim(kept.substr(1, close - 1)));
        const std::string lower = Lower(name);
        if (reading.sectionLines.emplace(lower, static_cast<int>(reading.lines.size())).second)
          reading.sectionNames[lower] = name;
      }
    }
  }
  reading.delivered.assign(reading.lines.size(), false);
  // inih's own refusals (a line with no '=') are not the simulator's: such lines are kept as
  // unused, so its return value is not an error here.
  ini_parse_stream(ReadLine, &reading, Handle, &reading);
  return Interpreter(reading, file).Run();
}

PanelConfig ReadPanelConfig(const std::filesystem::path& file) {
  return ParsePanelConfig(ReadRegularFile(file, "panel file"), file);
}

}  // namespace panel::panels
