// SPDX-License-Identifier: MIT
// Panel scripts: one command a line, checked and resolved completely when loaded, then run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "host/core/panel.h"

namespace panel {

namespace command {

struct Load {
  ModuleLibrary* library;
};
struct Set {
  uint32_t id;
  double value;
};
struct Block {
  size_t offset;
  uint32_t value;
};
struct Click {
  ModuleLibrary* gauge;
  MouseArea* area;  // null: by position
  GaugePoint point;
};
struct Drag {
  ModuleLibrary* gauge;
  std::vector<GaugePoint> points;  // pressed at the first, held through the rest
};
struct Pass {
  int64_t count;
};
struct Wait {
  double seconds;
};
struct Ramp {
  uint32_t id;
  double from;
  double to;
  double seconds;
};
struct Rate {
  double passesPerSecond;
};
struct Png {
  ModuleLibrary* gauge;  // null: the whole panel
  std::filesystem::path file;
};

// expect GAUGE ELEMENT "text" | hidden | shown | x|y|rotation|angle|state VALUE [TOLERANCE]
struct ExpectElement {
  enum class What { Text, Hidden, Shown, X, Y, Rotation, Angle, State };
  ModuleLibrary* gauge;
  const TreeEntry* element;
  What what;
  std::string text;
  double value = 0;
  double tolerance = 0;
};
struct ExpectPixel {
  ModuleLibrary* gauge;
  GaugePoint point;
  uint32_t rgb;
};
struct ExpectEvent {
  uint32_t id;
  int32_t value;
};
struct ExpectVariable {
  uint32_t id;
  double value;
  double tolerance;
};
struct ExpectBlock {
  size_t offset;
  std::string name;
  uint32_t value;
};
// A command that a front end added to the language (ScriptExtensions); runs as it was parsed.
struct Extension {
  std::function<void(Panel&)> run;
};

using Any = std::variant<Load, Set, Block, Click, Drag, Pass, Wait, Ramp, Rate, Png, ExpectElement,
                         ExpectPixel, ExpectEvent, ExpectVariable, ExpectBlock, Extension>;

}  // namespace command

// What an added verb may ask of the script it is read in.
class ScriptReading {
 public:
  // A file the line reads: a relative path starts from the script's folder.
  virtual std::filesystem::path Input(const std::string& path) const = 0;
  // A file the line writes: a relative path starts from the folder the script's outputs go to.
  virtual std::filesystem::path Output(const std::string& path) = 0;
  // Later lines reach the module's gauge by its name (expect, click, drag, png GAUGE).
  virtual void AddGauge(ModuleLibrary& library) = 0;

 protected:
  ~ScriptReading() = default;
};

// What a front end adds to the script language (the demo's flight model): verbs of its own, and a
// check of every line that sets or ramps a variable. Both run while the script loads, in line
// order, and refuse a line by throwing Error with what was wrong.
struct ScriptExtensions {
  struct Verb {
    std::string name;
    std::function<command::Extension(std::span<const std::string> arguments)> parse;
    // Set: the verb shares a built-in verb's name and takes only the lines this accepts.
    std::function<bool(std::span<const std::string> arguments)> claims = nullptr;
    // Set instead of `parse` by a verb that names files or loads modules.
    std::function<command::Extension(std::span<const std::string> arguments,
                                     ScriptReading& reading)>
        read = nullptr;
  };
  std::vector<Verb> verbs;
  std::function<void(uint32_t id)> checkSet;
};

struct ScriptLine {
  int number;
  std::string text;  // as written, for messages
  command::Any command;
};

class Script {
 public:
  // The most passes one line may run (a pass count, or a wait or ramp at the rate in force).
  static constexpr int64_t kMostPasses = 100'000'000;
  // The largest script file Load reads (a long recorded flight is a few megabytes).
  static constexpr std::uintmax_t kMostScriptBytes = 64u << 20;

  // Reads and checks the whole script against the panel, opening the modules it loads (their
  // gauges are installed when the load line runs). Throws Error "FILE:LINE: what" for the first
  // line that does not parse or names something unknown, and for a file that is not a regular
  // file or is larger than kMostScriptBytes. The files the script writes (png) go to `outputs`
  // when it is given, else beside the script.
  static Script Load(const std::filesystem::path& file, Panel& panel,
                     const ScriptExtensions& extensions = {},
                     const std::filesystem::path& outputs = {});
  // Relative paths in `text` (load, panel, outside) start from `folder`; Load gives the script's
  // own folder. Empty: from the current folder. Relative paths of the files it writes start from
  // `outputs`, when empty from `folder`.
  static Script Parse(std::string_view text, const std::string& fileName, Panel& panel,
                      const ScriptExtensions& extensions = {},
                      const std::filesystem::path& folder = {},
                      const std::filesystem::path& outputs = {});

  // Runs every line; a failed expectation is reported "FILE:LINE: expected ..., got ..." to
  // `failures` and the run goes on. Returns the number of failed expectations. Throws Error
  // "FILE:LINE: what" when a line cannot be carried out (a PNG that cannot be written).
  int Run(Panel& panel, std::ostream& failures) const;
  // The same, with the warnings (a click that no area takes) written to a stream of their own.
  int Run(Panel& panel, std::ostream& failures, std::ostream& warnings) const;

  const std::vector<ScriptLine>& Lines() const { return lines_; }
  const std::string& FileName() const { return fileName_; }
  // The files its lines write, in line order, each once.
  const std::vector<std::filesystem::path>& Outputs() const { return outputs_; }

 private:
  std::string fileName_;
  std::vector<ScriptLine> lines_;
  std::vector<std::filesystem::path> outputs_;
};

}  // namespace panel
