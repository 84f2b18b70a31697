// SPDX-License-Identifier: MIT
// The control channel's commands: each does what the inspector's widget or the key for it does.
#include <cctype>
#include <filesystem>
#include <sstream>
#include <vector>

#include "host/core/control_lines.h"
#include "host/core/error.h"
#include "host/core/nearest.h"
#include "host/core/picture.h"
#include "host/core/state_json.h"
#include "host/core/variables.h"
#include "host/viewer/app.h"

namespace panel::viewer {

namespace {

double NumberFrom(const std::string& text, const char* what, double lowest, double highest) {
  return ControlNumber(text, what, lowest, highest);
}

long long WholeFrom(const std::string& text, const char* what, long long lowest,
                    long long highest) {
  return ControlWhole(text, what, lowest, highest);
}

// A file the viewer writes goes into a folder that is already there: a mistyped path is an
// error, not a new tree of folders.
void CheckFolderOf(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path();
  if (folder.empty()) return;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error))
    throw Error(Excerpt(folder.string(), 512) + ": no such folder");
}

void Expect(const std::vector<std::string>& words, size_t count, const char* usage) {
  if (words.size() != count) throw Error(std::string("usage: ") + usage);
}

std::string Show(double value) {
  std::ostringstream text;
  text.precision(17);
  text << value;
  return text.str();
}

}  // namespace

std::optional<std::string> App::Control(const std::string& line) {
  const std::vector<std::string> words = ControlWords(line);
  if (words.empty()) return std::nullopt;
  const std::string& verb = words[0];
  try {
    Panel& panel = session_->Current();
    if (verb == "set") {
      Expect(words, 3, "set ID VALUE");
      const auto id = static_cast<uint32_t>(WholeFrom(words[1], "a variable id", 0, UINT32_MAX));
      if (!FindVariable(id) && !session_->VariablesRead().contains(id))
        throw Error("unknown variable " + words[1]);
      session_->SetVariable(id, NumberFrom(words[2], "a value", -1e300, 1e300));
      return "ok " + Show(panel.Variables().Value(id));
    }
    if (verb == "bit") {
      Expect(words, 4, "bit ID BIT 0|1");
      const auto id = static_cast<uint32_t>(WholeFrom(words[1], "a variable id", 0, UINT32_MAX));
      if (panel.Variables().TypeOf(id) != VariableType::Flags)
        throw Error("variable " + words[1] + " is not a flag word");
      session_->SetFlagBit(id, static_cast<int>(WholeFrom(words[2], "a bit", 0, 31)),
                           WholeFrom(words[3], "a bit value", 0, 1) == 1);
      return "ok " + Show(panel.Variables().Value(id));
    }
    if (verb == "get") {
      Expect(words, 2, "get ID");
      const auto id = static_cast<uint32_t>(WholeFrom(words[1], "a variable id", 0, UINT32_MAX));
      return "ok " + Show(panel.Variables().Value(id));
    }
    if (verb == "block") {
      Expect(words, 3, "block WORD-OR-OFFSET VALUE");
      std::optional<size_t> offset = BlockWordOffset(words[1]);
      if (!offset)
        offset = static_cast<size_t>(WholeFrom(words[1], "a block word name or byte offset", 0,
                                               static_cast<long long>(kSharedBlockSize - 4)));
      session_->WriteBlockWord(*offset, static_cast<uint32_t>(WholeFrom(words[2], "a block value",
                                                                        INT32_MIN, UINT32_MAX)));
      return "ok";
    }
    if (verb == "pause" || verb == "run") {
      Expect(words, 1, verb.c_str());
      session_->SetPaused(verb == "pause", Now());
      return "ok";
    }
    if (verb == "step") {
      Expect(words, 1, "step");
      if (!session_->Paused()) session_->SetPaused(true, Now());
      session_->Step();
      return "ok pass " + std::to_string(panel.Passes());
    }
    if (verb == "rate") {
      Expect(words, 2, "rate PASSES-PER-SECOND");
      session_->SetRate(NumberFrom(words[1], "a rate", kLeastRate, kMostRate), Now());
      return "ok";
    }
    if (verb == "speed") {
      Expect(words, 2, "speed FACTOR");
      session_->SetSpeed(NumberFrom(words[1], "a speed", -1e300, 1e300), Now());
      return "ok";
    }
    if (verb == "where") {
      Expect(words, 4, "where GAUGE X Y");
      UpdateLayout();
      const std::vector<Gauge*> gauges = panel.Gauges();
      for (size_t i = 0; i < gauges.size(); ++i)
        if (gauges[i]->Name() == words[1]) {
          const GaugePoint point{
              static_cast<int32_t>(WholeFrom(words[2], "x", INT32_MIN / 4, INT32_MAX / 4)),
              static_cast<int32_t>(WholeFrom(words[3], "y", INT32_MIN / 4, INT32_MAX / 4))};
          const GaugePoint window = WindowPointOf(layout_, placement_, i, point);
          return "ok " + std::to_string(window.x) + " " + std::to_string(window.y);
        }
      throw Error("no gauge " + words[1] + " on the panel");
    }
    if (verb == "state") {
      Expect(words, 1, "state");
      return StateAnswer();
    }
    if (verb == "sync") {
      Expect(words, 1, "sync");
      syncPending_ = true;
      syncAfterPasses_ = panel.Passes();
      return std::nullopt;
    }
    if (verb == "screenshot") {
      Expect(words, 2, "screenshot FILE");
      CheckFolderOf(words[1]);
      WritePng(panel.PanelPicture(), words[1]);
      return "ok " + words[1];
    }
    if (verb == "window") {
      Expect(words, 2, "window FILE");
      CheckFolderOf(words[1]);
      windowShotPending_ = words[1];
      return std::nullopt;
    }
    if (verb == "script") {
      Expect(words, 2, "script FILE");
      session_->PlayScript(words[1]);
      return "ok";
    }
    if (verb == "demo") {
      Expect(words, 1, "demo");
      if (!actions_.playDemo) throw Error("this panelhost has no approach flight built in");
      actions_.playDemo();
      if (!session_->Player().Playing())
        throw Error("the approach flight did not start (see the log)");
      return "ok";
    }
    if (verb == "quit") {
      view_.quit = true;
      return "ok";
    }
    std::vector<std::string> verbs;  // the first word of each usage in the list
    std::istringstream usages{std::string(kControlCommands)};
    for (std::string usage; std::getline(usages, usage, '|');) {
      std::istringstream words{usage};
      if (std::string first; words >> first && std::isalpha(static_cast<unsigned char>(first[0])))
        verbs.push_back(first);
    }
    throw Error("unknown command \"" + verb + "\"" + DidYouMean(verb, verbs) + " (" +
                kControlCommands + ")");
  } catch (const Error& error) {
    return "error: " + Excerpt(error.what(), 2048);
  }
}

}  // namespace panel::viewer
