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

}  // namespace

std::optional<std::string> App::Control(const std::string& line) {
  const std::vector<std::string> words = ControlWords(line);
  if (words.empty()) return std::nullopt;
  const std::string& verb = words[0];
  try {
    Panel& panel = session_->Current();
    if (std::optional<std::string> answer = session_->Command(words, Now())) return answer;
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
    if (verb == "windows") {
      // The gauges are one window, as a panel file's windows are listed by number.
      Expect(words, 1, "windows");
      return "ok 0=" + std::to_string(window_.NativeId());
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
