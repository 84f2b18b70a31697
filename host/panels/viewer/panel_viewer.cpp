// SPDX-License-Identifier: MIT
// The panel viewer's loop: passes at the panel's rate, the mouse on the placed gauges, the window
// menu, live reload of the panel file, its bitmaps and the playing script, and the control lines.
#include "host/panels/viewer/panel_viewer.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <sstream>

#include "host/core/control_lines.h"
#include "host/core/error.h"
#include "host/core/nearest.h"
#include "host/core/picture.h"
#include "host/core/state_json.h"
#include "host/core/stop_signal.h"
#include "host/panels/panel_control.h"
#include "host/panels/script_verbs.h"
#include "host/panels/viewer/inspector_window.h"
#include "host/panels/viewer/panel_window.h"
#include "host/viewer/control_channel.h"
#include "host/viewer/held_message.h"
#include "host/viewer/inspector.h"
#include "host/viewer/panel_follower.h"
#include "host/viewer/session.h"
#include "host/viewer/viewer.h"
#include "platform/posix/host_hooks.h"

namespace panel::panels {

namespace {

// One loop makes the passes that are due, draws the windows, looks for changed files and then
// waits for SDL events until the next pass. The layout and draw options sit in a state shared with
// the script's lines, so a script and the mouse act on the same windows. Which windows are shown
// is remembered by window number, and OpenWindows makes the open views match. A reload swaps the
// layout but keeps the old one, as script lines may still point into it. Control lines are handled
// as events in the same loop, and a sync is answered from it after a later pass.
std::optional<std::pair<int, int>> ParsePosition(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int x = 0, y = 0;
  char comma = 0, rest = 0;
  std::istringstream in(text);
  // The last read catches anything left over: "10,20" passes and "10,20x" is refused. Blanks are
  // skipped, so "10, 20" passes too.
  if (!(in >> x >> comma >> y) || comma != ',' || (in >> rest))
    throw Error("--position must be X,Y, not \"" + text + "\"");
  return std::pair{x, y};
}

class PanelViewer {
 public:
  explicit PanelViewer(const PanelViewRun& run)
      : run_(run), position_(ParsePosition(run.windows.position)), start_(Clock::now()) {
    // Under control the channel answers from the start, also while a module's box is open as
    // the panel loads (before its windows are, and their "ready" line).
    if (run.control) control_ = std::make_unique<viewer::ControlChannel>(wakeEvent_);
    // A module's message box is modal to the panel's first window, shown from the window's
    // thread also when a playing script's pass raised it (the session hands it over); under
    // control it is held for the channel, as the gauge viewer holds it. Once the viewer is
    // closing (modules killed as the panel goes) the boxes go to stderr.
    session_ = viewer::Session::ForPanelFile(
        run.panelFile, run.passesPerSecond, [this](const ShownMessage& message) {
          if (closing_) return PresentOnStderr(message);
          if (control_)
            return heldMessage_.Hold(
                message, *control_, [this] { return StateAnswer(); }, quit_);
          SDL_Window* parent = views_.empty() ? nullptr : views_.begin()->second->Handle();
          if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, message.caption.c_str(),
                                       message.text.c_str(), parent) != 0)
            return PresentOnStderr(message);
          return 1;
        });
    draw().sampling = run.windows.nearest ? Sampling::Nearest : Sampling::Bilinear;
    if (!run.feed.source.empty())
      session_->AttachFeed(std::make_unique<feed::Feed>(run.feed),
                           [](const std::string& line) { std::cerr << line << "\n"; });
    for (const PanelWindow& window : layout().Windows())
      shown_[window.config.number] = window.config.visible;
    if (!AnyShown(layout(), shown_))
      throw Error("panelhost view: " + run.panelFile.string() +
                  ": nothing to show: " + NothingShown(layout()));
    OpenWindows();
    if (!run.script.empty()) session_->PlayScript(run.script);
    session_->SetPaused(false, Now());
    follower_ = std::make_unique<viewer::PanelFollower>(*session_, run.script, "panelhost view");
  }

  ~PanelViewer() {
    closing_ = true;
    inspector_.reset();
    control_.reset();
    session_.reset();
    views_.clear();
    platform::SetActiveWindow(nullptr);
  }

  void Loop() {
    DrawAll();
    if (run_.control) {
      for (const auto& [number, view] : views_)
        std::cout << "window " << number << " id=" << view->NativeId() << "\n";
      std::cout << "ready window=" << (views_.empty() ? 0 : views_.begin()->second->NativeId())
                << std::endl;
    }
    while (!quit_ && !StopSignal()) {
      // The program driving the viewer has gone: so does the viewer, once it has answered the
      // lines that came before the end.
      if (control_ && control_->Closed()) {
        TakeLines();
        break;
      }
      if (session_->Advance(Now()) > 0) {
        if (inspector_) inspector_->Changed();
        DrawAll();
        if (syncAfter_ && panel().Passes() > *syncAfter_) {
          viewer::ControlChannel::Answer("ok pass " + std::to_string(panel().Passes()));
          syncAfter_.reset();
        }
      }
      if (syncAfter_ && session_->Paused()) {
        viewer::ControlChannel::Answer("ok pass " + std::to_string(panel().Passes()));
        syncAfter_.reset();
      }
      Reload();
      if (inspector_) {
        if (inspector_->Closing())
          inspector_.reset();
        else
          inspector_->Frame(Now());
      }
      // Woken by any event (a control line too), else when the next pass is due; the inspector
      // is drawn a hundred times a second while it is open.
      const double due = session_->NextPassDue() - Now();
      const int most = inspector_ ? 10 : 100;
      const int wait =
          due < most / 1000.0 ? static_cast<int>(std::ceil(std::max(due, 0.0) * 1000)) : most;
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, inspector_ && inspector_->Owes() ? 0 : std::max(wait, 1))) {
        Handle(event);
        while (SDL_PollEvent(&event)) Handle(event);
      }
    }
  }

 private:
  using Clock = std::chrono::steady_clock;

  double Now() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
  Panel& panel() { return session_->Current(); }
  const PanelLayout& layout() const { return *session_->Layout(); }
  DrawOptions& draw() { return session_->Draw(); }

  static bool AnyShown(const PanelLayout& layout, const std::map<int, bool>& shown) {
    for (const PanelWindow& window : layout.Windows())
      if (auto known = shown.find(window.config.number); known != shown.end() && known->second)
        return true;
    return false;
  }

  static std::string NothingShown(const PanelLayout& layout) {
    const size_t count = layout.Windows().size();
    if (count == 0) return "the panel file has no window";
    return (count == 1 ? std::string("its one window is not visible")
                       : "none of its " + std::to_string(count) + " windows is visible") +
           " (visible=1 shows one)";
  }

  void OpenWindows() {
    std::map<int, std::unique_ptr<PanelWindowView>> views;
    int nextX = position_ ? position_->first : 0;
    bool first = true;
    for (const PanelWindow& window : layout().Windows()) {
      const int number = window.config.number;
      if (!shown_[number]) continue;
      auto existing = views_.find(number);
      if (existing != views_.end()) {
        existing->second->Show(window);
        views[number] = std::move(existing->second);
        continue;
      }
      Placement placement;
      placement.display = run_.windows.display;
      placement.borderless = run_.windows.borderless;
      placement.fullscreen = first && views_.empty() && run_.windows.fullscreen;
      placement.scale = run_.scale;
      if (position_) placement.position = std::pair{nextX, position_->second};
      views[number] = std::make_unique<PanelWindowView>(window, placement);
      int width = 0, height = 0;
      SDL_GetWindowSize(views[number]->Handle(), &width, &height);
      nextX += width + 16;
      first = false;
    }
    views_ = std::move(views);
    shownLayout_ = session_->LayoutSerial();
    // The modules note the active window at install as the owner of their message boxes.
    platform::SetActiveWindow(views_.empty() ? nullptr : views_.begin()->second->Handle());
  }

  void DrawAll() {
    // A layout made anew (the inspector's reset, the approach flight): the screen windows take
    // its windows, as after a reload.
    if (session_->LayoutSerial() != shownLayout_) {
      held_.reset();
      for (const PanelWindow& window : layout().Windows())
        shown_.try_emplace(window.config.number, window.config.visible);
      OpenWindows();
    }
    const feed::Feed* feed = session_->LiveFeed();
    const std::string banner = feed ? viewer::FeedBannerText(feed->Status()) : std::string();
    for (auto& [number, view] : views_) view->Draw(panel(), draw(), banner);
  }

  // Null for an event whose window has no view any more, which callers have to check.
  PanelWindowView* ViewOf(uint32_t windowId) {
    for (auto& [number, view] : views_)
      if (view->Id() == windowId) return view.get();
    return nullptr;
  }

  // The result points into the current layout and is good until the next reload; null when no
  // window has the number.
  const PanelWindow* PanelWindowOf(int number) {
    for (const PanelWindow& window : layout().Windows())
      if (window.config.number == number) return &window;
    return nullptr;
  }

  void Toggle(int number) {
    if (!PanelWindowOf(number)) return;
    shown_[number] = !shown_[number];
    Release();
    OpenWindows();
    DrawAll();
  }

  // The simulator's panel menu: every window by title, ticked when shown.
  void Menu() {
    std::vector<std::string> labels;
    std::vector<SDL_MessageBoxButtonData> buttons;
    const auto& windows = layout().Windows();
    labels.reserve(windows.size());
    for (const PanelWindow& window : windows)
      labels.push_back((shown_[window.config.number] ? "[x] " : "[ ] ") + window.config.title);
    // The buttons keep pointers to the label text, so all labels are finished first and must not
    // change until the box has closed.
    for (size_t i = 0; i < windows.size(); ++i)
      buttons.push_back({0, windows[i].config.number, labels[i].c_str()});
    buttons.push_back({SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, -1, "Close"});
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION,
                                 views_.empty() ? nullptr : views_.begin()->second->Handle(),
                                 "Panel windows",
                                 "Show or hide a window of the panel",
                                 static_cast<int>(buttons.size()),
                                 buttons.data(),
                                 nullptr};
    int chosen = -1;
    // A button's id is its window's number and Close has -1, so a negative result changes nothing.
    if (SDL_ShowMessageBox(&box, &chosen) == 0 && chosen >= 0) Toggle(chosen);
  }

  // The window an input or window event is for; 0 for the others.
  static uint32_t WindowOf(const SDL_Event& event) {
    switch (event.type) {
      case SDL_WINDOWEVENT:
        return event.window.windowID;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        return event.key.windowID;
      case SDL_TEXTINPUT:
        return event.text.windowID;
      case SDL_TEXTEDITING:
        return event.edit.windowID;
      case SDL_MOUSEMOTION:
        return event.motion.windowID;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
      case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
      default:
        return 0;
    }
  }

  void ToggleInspector() {
    if (inspector_)
      inspector_.reset();
    else
      inspector_ = std::make_unique<InspectorWindow>(*session_, run_.windows.display);
  }

  void Handle(const SDL_Event& event) {
    if (inspector_ && WindowOf(event) == inspector_->Id()) {
      inspector_->Take(event);
      return;
    }
    switch (event.type) {
      case SDL_QUIT:
        quit_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          if (PanelWindowView* view = ViewOf(event.window.windowID)) Toggle(view->Number());
          if (views_.empty()) quit_ = true;
        } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                   event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          if (PanelWindowView* view = ViewOf(event.window.windowID)) view->Exposed();
          DrawAll();
        }
        break;
      case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        if (key == SDLK_q || key == SDLK_ESCAPE) quit_ = true;
        if (key == SDLK_F10 || key == SDLK_m) Menu();
        if (key == SDLK_i || key == SDLK_TAB) ToggleInspector();
        // Shift+1..9 shows or hides the first nine windows, as in the simulator.
        if ((event.key.keysym.mod & KMOD_SHIFT) && key >= SDLK_1 && key <= SDLK_9) {
          const size_t index = static_cast<size_t>(key - SDLK_1);
          if (index < layout().Windows().size()) Toggle(layout().Windows()[index].config.number);
        }
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_RIGHT) {
          Menu();
        } else if (event.button.button == SDL_BUTTON_LEFT) {
          Press(event.button.windowID, event.button.x, event.button.y);
        }
        break;
      case SDL_MOUSEMOTION:
        if (held_ && (event.motion.state & SDL_BUTTON_LMASK)) Drag(event.motion.x, event.motion.y);
        break;
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) Release();
        break;
      default:
        if (event.type == wakeEvent_ && control_) TakeLines();
        break;
    }
  }

  void TakeLines() {
    if (inspector_) inspector_->Changed();
    while (auto line = control_->NextLine())
      if (std::string answer = Command(*line); !answer.empty())
        viewer::ControlChannel::Answer(answer);
  }

  // The left button on a placed gauge: the session clicks the area under it and holds the one
  // that takes drags, which follows the pointer in this window's pixels.
  void Press(uint32_t windowId, int32_t x, int32_t y) {
    PanelWindowView* view = ViewOf(windowId);
    if (!view) return;
    const auto [px, py] = view->ToPanel(x, y);
    if (!session_->PointerDown(view->Number(), px, py)) return;
    if (session_->HeldGauge()) held_ = view;
    DrawAll();
  }

  void Drag(int32_t x, int32_t y) {
    const auto [px, py] = (*held_)->ToPanel(x, y);
    session_->PointerMove(px, py);
  }

  void Release() {
    held_.reset();
    session_->PointerUp();
  }

  // What changed on disk is taken up (the session's follower says what on stderr); a panel file
  // that loads but would leave no window on the screen is refused, and the screen kept.
  void Reload() {
    std::map<int, bool> shown;
    const viewer::PanelFollower::Taken taken = follower_->Follow(
        [&](const PanelLayout& reloaded) {
          // A file cut short while it is saved reads as a panel without windows: the windows
          // on the screen stay until the file shows one again.
          shown = shown_;
          for (const PanelWindow& window : reloaded.Windows())
            shown.try_emplace(window.config.number, window.config.visible);
          if (!AnyShown(reloaded, shown))
            throw Error(run_.panelFile.string() + ": nothing to show (" + NothingShown(reloaded) +
                        "); the panel on the screen is kept");
        },
        Clock::now());
    if (taken.panel) {
      held_.reset();
      shown_ = std::move(shown);
      OpenWindows();
    }
    if (taken.panel || taken.script) DrawAll();
  }

  // The answer to "state": the session's, the pixels uploaded, a held message box. Before the
  // session is made (a box while the panel loads) only the box.
  std::string StateAnswer() {
    nlohmann::ordered_json state = nlohmann::ordered_json::object();
    if (session_) {
      state = session_->State();
      uint64_t uploaded = 0, sent = 0;
      for (const auto& [number, view] : views_) {
        uploaded += view->UploadedPixels();
        sent += view->SentPixels();
      }
      state["uploadedPixels"] = uploaded;
      state["sentPixels"] = sent;
    }
    heldMessage_.AddTo(state);
    return "ok " + JsonText(state);
  }

  // A file the viewer writes goes into a folder that is already there: a mistyped path is an
  // error, not a new tree of folders.
  static void CheckFolderOf(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    std::error_code error;
    if (!folder.empty() && !std::filesystem::is_directory(folder, error))
      throw Error(Excerpt(folder.string(), 512) + ": no such folder");
  }

  // A shown window by number, ident or title; the first shown one when none is named.
  std::pair<int, PanelWindowView*> ShownWindow(const std::string* name) {
    if (!name) {
      if (views_.empty()) throw Error("no window is shown");
      return {views_.begin()->first, views_.begin()->second.get()};
    }
    const int number = layout().FindWindow(*name).config.number;
    auto view = views_.find(number);
    if (view == views_.end()) throw Error("window " + std::to_string(number) + " is not shown");
    return {number, view->second.get()};
  }

  // "screenshot" (the window's picture at its own size) and "window" (what its screen window
  // shows), as the gauge viewer answers them.
  std::optional<std::string> PictureCommand(const std::vector<std::string>& words) {
    if (words.empty()) return std::nullopt;
    const std::string& verb = words[0];
    if (verb != "screenshot" && verb != "window") return std::nullopt;
    if (words.size() != 2 && words.size() != 3) throw Error("usage: " + verb + " [WINDOW] FILE");
    const std::filesystem::path file = words.back();
    const auto [number, view] = ShownWindow(words.size() == 3 ? &words[1] : nullptr);
    CheckFolderOf(file);
    if (verb == "screenshot") {
      WritePng(session_->WindowShot(number), file);
    } else {
      const feed::Feed* feed = session_->LiveFeed();
      view->Draw(panel(), draw(), feed ? viewer::FeedBannerText(feed->Status()) : std::string(),
                 file);
    }
    return "ok " + file.string();
  }

  std::string Command(const std::string& line) {
    try {
      const std::vector<std::string> words = ControlWords(line);
      if (std::optional<std::string> answer = PictureCommand(words)) return *answer;
      static const std::vector<std::string> windowVerbs = {
          "quit", "sync", "windows", "toggle", "where", "state", "screenshot", "window"};
      if (!words.empty() &&
          std::find(windowVerbs.begin(), windowVerbs.end(), words[0]) == windowVerbs.end()) {
        // The lines every front end speaks on its session.
        if (std::optional<std::string> answer = session_->Command(words, Now())) {
          DrawAll();
          return *answer;
        }
        if (std::optional<std::string> answer = viewer::HeldMessage::Answer(words)) return *answer;
        std::vector<std::string> verbs = windowVerbs;
        for (const char* verb : {"set", "bit", "get", "block", "pause", "run", "step", "rate",
                                 "speed", "script", "demo", "ok"})
          verbs.push_back(verb);
        throw Error("unknown command \"" + Excerpt(words[0]) + "\"" + DidYouMean(words[0], verbs) +
                    " (" + kPanelControlCommands +
                    " | screenshot [WINDOW] FILE | window [WINDOW] FILE | " +
                    viewer::kSessionCommands + " | ok (closes an open message box))");
      }
      const PanelCommand command = ParsePanelCommand(line);
      switch (command.verb) {
        case PanelCommand::Verb::Quit:
          quit_ = true;
          return "ok";
        case PanelCommand::Verb::Sync:
          // Answered once a pass made after everything so far is drawn.
          syncAfter_ = panel().Passes();
          return "";
        case PanelCommand::Verb::Windows: {
          std::string answer = "ok";
          for (const auto& [number, view] : views_)
            answer += " " + std::to_string(number) + "=" + std::to_string(view->NativeId());
          return answer;
        }
        case PanelCommand::Verb::Toggle:
          Toggle(layout().FindWindow(command.window).config.number);
          return "ok";
        case PanelCommand::Verb::Where: {
          // A window's pixel, or a placed gauge's on the window it is placed on.
          const viewer::Session::WindowPoint at =
              session_->PointNamed(command.window, command.x, command.y);
          auto view = views_.find(at.window);
          if (view == views_.end())
            throw Error("window " + std::to_string(at.window) + " is not shown");
          const auto [x, y] = view->second->FromPanel(at.x, at.y);
          return "ok " + std::to_string(x) + " " + std::to_string(y);
        }
        case PanelCommand::Verb::State:
          return StateAnswer();
      }
      return "";
    } catch (const std::exception& error) {
      // What was wrong quotes the line: its control bytes escaped, its length bounded.
      return "error: " + Excerpt(error.what(), 2048);
    }
  }

  PanelViewRun run_;
  std::optional<std::pair<int, int>> position_;
  Clock::time_point start_;
  bool closing_ = false;
  std::unique_ptr<viewer::Session> session_;
  std::map<int, bool> shown_;
  std::map<int, std::unique_ptr<PanelWindowView>> views_;
  std::optional<PanelWindowView*> held_;
  std::unique_ptr<viewer::PanelFollower> follower_;
  uint32_t wakeEvent_ = SDL_RegisterEvents(1);
  std::unique_ptr<viewer::ControlChannel> control_;
  std::unique_ptr<InspectorWindow> inspector_;
  viewer::HeldMessage heldMessage_;
  uint64_t shownLayout_ = 0;  // the session's layout the screen windows show
  bool quit_ = false;
  std::optional<uint64_t> syncAfter_;
};

}  // namespace

int RunPanelView(const PanelViewRun& run) {
  if (auto missing = viewer::MissingDisplay()) {
    std::cerr << *missing << "\n";
    return 2;
  }
  viewer::ChooseSoundOutput(run.realAudio);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::cerr << "panelhost view: cannot open the display: " << SDL_GetError() << "\n";
    return 2;
  }
  viewer::ChooseRenderer();
  int code = 0;
  try {
    PanelViewer viewer(run);
    viewer.Loop();
  } catch (const Error& error) {
    std::cerr << error.what() << "\n";
    code = 2;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return code;
}

}  // namespace panel::panels
