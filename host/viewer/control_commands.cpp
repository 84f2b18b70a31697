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

// The count includes the command word itself.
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
    if (std::optional<std::string> answer = HeldMessage::Answer(words)) return answer;
    if (verb == "where") {
      Expect(words, 4, "where WINDOW X Y or where GAUGE X Y");
      UpdateLayout();
      // A pixel of the one window (number 0), or of a gauge on it; bounded as view PANEL.cfg
      // bounds them.
      constexpr long long kFarthest = 1 << 20;
      const Session::WindowPoint at = session_->PointNamed(
          words[1], static_cast<int32_t>(WholeFrom(words[2], "x", -kFarthest, kFarthest)),
          static_cast<int32_t>(WholeFrom(words[3], "y", -kFarthest, kFarthest)));
      // The one window's pixels are the panel picture's, drawn at the placement.
      const GaugePoint window = WindowPointOf(
          PanelLayout{{GaugeSlot{0, layout_.size}}, layout_.size}, placement_, 0, {at.x, at.y});
      return "ok " + std::to_string(window.x) + " " + std::to_string(window.y);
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
      if (words.size() != 2 && words.size() != 3) throw Error("usage: screenshot [WINDOW] FILE");
      const std::string& file = words.back();
      CheckFolderOf(file);
      const int number =
          words.size() == 3 ? session_->Layout()->FindWindow(words[1]).config.number : 0;
      WritePng(session_->WindowShot(number), file);
      return "ok " + file;
    }
    if (verb == "window") {
      if (words.size() != 2 && words.size() != 3) throw Error("usage: window [WINDOW] FILE");
      if (words.size() == 3) session_->Layout()->FindWindow(words[1]);
      CheckFolderOf(words.back());
      windowShotPending_ = words.back();
      return std::nullopt;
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

std::string App::StateAnswer() {
  nlohmann::ordered_json state = nlohmann::ordered_json::object();
  if (session_) {
    state = session_->State();
    state["uploadedPixels"] = window_.UploadedPixels();
    state["framesDrawn"] = framesDrawn_;
  }
  held_.AddTo(state);
  return "ok " + JsonText(state);
}

int App::HoldMessage(const ShownMessage& message) {
  AnnounceReady();
  return held_.Hold(
      message, *control_, [this] { return StateAnswer(); }, view_.quit);
}

}  // namespace panel::viewer
