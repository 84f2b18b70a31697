// SPDX-License-Identifier: MIT
// The panel viewer's loop: passes at the panel's rate, the mouse on the placed gauges, the window
// menu, live reload of the panel file, its bitmaps and the playing script, and the control lines.
#include "host/panels/viewer/panel_viewer.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "host/core/control_lines.h"
#include "host/core/error.h"
#include "host/core/named_block.h"
#include "host/core/state_json.h"
#include "host/core/stop_signal.h"
#include "host/demo/model_command.h"
#include "host/panels/panel_control.h"
#include "host/panels/script_verbs.h"
#include "host/panels/viewer/file_watch.h"
#include "host/panels/viewer/panel_window.h"
#include "host/viewer/control_channel.h"
#include "host/viewer/inspector.h"
#include "host/viewer/script_player.h"
#include "host/viewer/viewer.h"
#include "platform/posix/host_hooks.h"

namespace panel::panels {

namespace {

std::optional<std::pair<int, int>> ParsePosition(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int x = 0, y = 0;
  char comma = 0, rest = 0;
  std::istringstream in(text);
  if (!(in >> x >> comma >> y) || comma != ',' || (in >> rest))
    throw Error("--position must be X,Y, not \"" + text + "\"");
  return std::pair{x, y};
}

class PanelViewer {
 public:
  explicit PanelViewer(const PanelViewRun& run)
      : run_(run),
        panel_(Options()),
        player_(panel_),
        position_(ParsePosition(run.windows.position)) {
    panel_.SetPassesPerSecond(run.passesPerSecond);
    // The state shows the block the instruments and their siblings share, as panelhost run's does.
    try {
      panel_.AttachBlock(NamedBlock::Open());
    } catch (const Error& error) {
      std::cerr << "panelhost view: " << error.what() << "\n";
    }
    draw().sampling = run.windows.nearest ? Sampling::Nearest : Sampling::Bilinear;
    if (!run.feed.source.empty()) {
      feed_ = std::make_unique<feed::Feed>(run.feed);
      feed_->ReportRefusalsTo([](const std::string& line) { std::cerr << line << "\n"; });
      feed_->Attach(panel_, feed_->RealTime());
    }
    scripting_->layout = PanelLayout::Load(run.panelFile, panel_);
    scripting_->layout->Place(panel_);
    for (const PanelWindow& window : layout().Windows())
      shown_[window.config.number] = window.config.visible;
    if (!AnyShown(layout(), shown_))
      throw Error("panelhost view: " + run.panelFile.string() +
                  ": nothing to show: " + NothingShown(layout()));
    OpenWindows();
    if (!run.script.empty()) StartScript();
    WatchFiles();
    if (run.control) control_ = std::make_unique<viewer::ControlChannel>(wakeEvent_);
  }

  ~PanelViewer() {
    *messages_ = nullptr;
    player_.Stop();
    platform::SetActiveWindow(nullptr);
  }

  void Loop() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    uint64_t passes = 0;
    auto nextWatch = start;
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
      const auto now = Clock::now();
      const double elapsed = std::chrono::duration<double>(now - start).count();
      const auto due = static_cast<uint64_t>(elapsed * panel_.PassesPerSecond());
      if (due > passes) {
        // A machine too slow for the rate skips passes instead of falling behind for ever.
        passes = std::max(passes, due - std::min<uint64_t>(due, 3));
        while (passes < due) {
          if (!player_.Pass()) panel_.Pass();
          ++passes;
        }
        DrawAll();
        if (syncAfter_ && panel_.Passes() > *syncAfter_) {
          viewer::ControlChannel::Answer("ok pass " + std::to_string(panel_.Passes()));
          syncAfter_.reset();
        }
      }
      if (now >= nextWatch) {
        Reload();
        nextWatch = now + std::chrono::milliseconds(400);
      }
      const double next = (passes + 1) / panel_.PassesPerSecond() - elapsed;
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, std::clamp(static_cast<int>(next * 1000), 1, 100))) {
        Handle(event);
        while (SDL_PollEvent(&event)) Handle(event);
      }
    }
  }

 private:
  PanelOptions Options() {
    PanelOptions options;
    options.passesPerSecond = run_.passesPerSecond;
    // A module's message box is modal to the panel's first window, shown from the window's
    // thread also when a playing script's pass raised it.
    // Once the viewer is closing (modules killed as the panel goes) the boxes go to stderr.
    *messages_ = [this](const ShownMessage& message) {
      return player_.OnWindowThread([&] {
        SDL_Window* parent = views_.empty() ? nullptr : views_.begin()->second->Handle();
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, message.caption.c_str(),
                                     message.text.c_str(), parent) != 0)
          return PresentOnStderr(message);
        return 1;
      });
    };
    options.presentMessage = [target = messages_](const ShownMessage& message) {
      return *target ? (*target)(message) : PresentOnStderr(message);
    };
    return options;
  }
  PanelLayout& layout() { return *scripting_->layout; }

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
  DrawOptions& draw() { return scripting_->draw; }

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
    // The modules note the active window at install as the owner of their message boxes.
    platform::SetActiveWindow(views_.empty() ? nullptr : views_.begin()->second->Handle());
  }

  void DrawAll() {
    const std::string banner = feed_ ? viewer::FeedBannerText(feed_->Status()) : std::string();
    for (auto& [number, view] : views_) view->Draw(panel_, draw(), banner);
  }

  PanelWindowView* ViewOf(uint32_t windowId) {
    for (auto& [number, view] : views_)
      if (view->Id() == windowId) return view.get();
    return nullptr;
  }

  const PanelWindow* PanelWindowOf(int number) {
    for (const PanelWindow& window : layout().Windows())
      if (window.config.number == number) return &window;
    return nullptr;
  }

  void Toggle(int number) {
    if (!PanelWindowOf(number)) return;
    shown_[number] = !shown_[number];
    held_.reset();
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
    if (SDL_ShowMessageBox(&box, &chosen) == 0 && chosen >= 0) Toggle(chosen);
  }

  void Handle(const SDL_Event& event) {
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
          DrawAll();
        }
        break;
      case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        if (key == SDLK_q || key == SDLK_ESCAPE) quit_ = true;
        if (key == SDLK_F10 || key == SDLK_m) Menu();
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
        if (event.button.button == SDL_BUTTON_LEFT) held_.reset();
        break;
      default:
        if (event.type == wakeEvent_ && control_) TakeLines();
        break;
    }
  }

  void TakeLines() {
    while (auto line = control_->NextLine())
      if (std::string answer = Command(*line); !answer.empty())
        viewer::ControlChannel::Answer(answer);
  }

  struct Held {
    PanelWindowView* view;
    const PlacedGauge* placed;
    Gauge* gauge;
    MouseArea* area;
  };

  void Press(uint32_t windowId, int32_t x, int32_t y) {
    PanelWindowView* view = ViewOf(windowId);
    if (!view) return;
    const PanelWindow* window = PanelWindowOf(view->Number());
    const auto [px, py] = view->ToPanel(x, y);
    const auto hit = layout().HitAt(panel_, *window, px, py);
    if (!hit) return;
    panel_.Click(*hit->gauge, hit->point);
    MouseArea* area = hit->gauge->HitArea(hit->point, LeftDrag);
    if (area) {
      held_ = Held{view, hit->placed, hit->gauge, area};
      panel_.DragTo(*hit->gauge, *area, hit->point);
    }
    DrawAll();
  }

  void Drag(int32_t x, int32_t y) {
    const auto [px, py] = held_->view->ToPanel(x, y);
    panel_.DragTo(*held_->gauge, *held_->area,
                  PanelLayout::ToGauge(*held_->placed, held_->gauge->Size(), px, py));
  }

  ScriptExtensions Extensions() {
    ScriptExtensions extensions = demo::ModelScriptExtensions();
    AddPanelVerbs(extensions, panel_, scripting_);
    return extensions;
  }

  void StartScript() { player_.Start(run_.script, Extensions()); }

  void WatchFiles() {
    std::vector<std::filesystem::path> files = {run_.panelFile};
    for (const PanelWindow& window : layout().Windows())
      if (!window.bitmap.empty()) files.push_back(window.bitmap);
    if (!run_.script.empty()) files.push_back(run_.script);
    watch_.Watch(files);
  }

  // What changed on disk is taken up; a file that no longer loads keeps what was there, and says
  // why on stderr.
  void Reload() {
    const auto changed = watch_.Changed();
    if (changed.empty()) return;
    bool panelChanged = false, scriptChanged = false;
    for (const auto& file : changed) (file == run_.script ? scriptChanged : panelChanged) = true;
    if (panelChanged) {
      try {
        auto reloaded = PanelLayout::Load(run_.panelFile, panel_);
        // A file cut short while it is saved reads as a panel without windows: the windows on
        // the screen stay until the file shows one again.
        std::map<int, bool> shown = shown_;
        for (const PanelWindow& window : reloaded->Windows())
          shown.try_emplace(window.config.number, window.config.visible);
        if (!AnyShown(*reloaded, shown))
          throw Error(run_.panelFile.string() + ": nothing to show (" + NothingShown(*reloaded) +
                      "); the panel on the screen is kept");
        // Its lines point into the layout it was checked against; once stopped nothing else
        // does, and the layout it replaces goes with its bitmaps.
        player_.Stop();
        held_.reset();
        reloaded->Place(panel_);
        shown_ = std::move(shown);
        scripting_->layout = std::move(reloaded);
        OpenWindows();
        scriptChanged = !run_.script.empty();
        std::cerr << "panelhost view: reloaded " << run_.panelFile.string() << "\n";
      } catch (const Error& error) {
        std::cerr << "panelhost view: " << error.what() << "\n";
      }
    }
    if (scriptChanged) {
      try {
        StartScript();
        std::cerr << "panelhost view: playing " << run_.script.string() << " again\n";
      } catch (const Error& error) {
        std::cerr << "panelhost view: " << error.what() << "\n";
      }
    }
    WatchFiles();
    DrawAll();
  }

  std::string Command(const std::string& line) {
    try {
      const PanelCommand command = ParsePanelCommand(line);
      switch (command.verb) {
        case PanelCommand::Verb::Quit:
          quit_ = true;
          return "ok";
        case PanelCommand::Verb::Sync:
          // Answered once a pass made after everything so far is drawn.
          syncAfter_ = panel_.Passes();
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
          const PanelWindow& window = layout().FindWindow(command.window);
          auto view = views_.find(window.config.number);
          if (view == views_.end())
            throw Error("window " + std::to_string(window.config.number) + " is not shown");
          const auto [x, y] = view->second->FromPanel(command.x, command.y);
          return "ok " + std::to_string(x) + " " + std::to_string(y);
        }
        case PanelCommand::Verb::State: {
          nlohmann::ordered_json state = PanelState(panel_);
          state["windows"] = layout().Json(panel_);
          uint64_t uploaded = 0;
          for (const auto& [number, view] : views_) uploaded += view->UploadedPixels();
          state["uploadedPixels"] = uploaded;
          if (feed_) state["feed"] = feed::StatusJson(feed_->Status());
          return "ok " + JsonText(state);
        }
      }
      return "";
    } catch (const std::exception& error) {
      // What was wrong quotes the line: its control bytes escaped, its length bounded.
      return "error: " + Excerpt(error.what(), 2048);
    }
  }

  PanelViewRun run_;
  std::shared_ptr<std::function<int(const ShownMessage&)>> messages_ =
      std::make_shared<std::function<int(const ShownMessage&)>>();
  Panel panel_;
  viewer::ScriptPlayer player_;
  std::shared_ptr<PanelScripting> scripting_ = std::make_shared<PanelScripting>();
  std::optional<std::pair<int, int>> position_;
  std::map<int, bool> shown_;
  std::map<int, std::unique_ptr<PanelWindowView>> views_;
  std::optional<Held> held_;
  FileWatch watch_;
  uint32_t wakeEvent_ = SDL_RegisterEvents(1);
  std::unique_ptr<viewer::ControlChannel> control_;
  std::unique_ptr<feed::Feed> feed_;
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
