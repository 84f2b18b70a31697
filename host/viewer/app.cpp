// SPDX-License-Identifier: MIT
// The viewer's loop: events in, passes at the panel rate, the panel and the inspector drawn.
#include "host/viewer/app.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <iostream>

#include "host/core/error.h"
#include "host/core/picture.h"
#include "host/core/stop_signal.h"
#include "platform/posix/host_hooks.h"

namespace panel::viewer {

App::App(const ViewerOptions& options, Window& window)
    : options_(options),
      window_(window),
      inspector_(options.script.string()),
      startTicks_(SDL_GetPerformanceCounter()) {
  view_.smooth = options.smooth;
  wakeEvent_ = SDL_RegisterEvents(1);
  // Under control the channel answers from the start, also while a module's box is open.
  if (options.control) control_ = std::make_unique<ControlChannel>(wakeEvent_);
  session_ = std::make_unique<Session>(
      options.modules, options.passesPerSecond, [this](const ShownMessage& message) {
        return control_ ? HoldMessage(message) : window_.ShowMessage(message);
      });
  if (!options.feed.source.empty())
    session_->AttachFeed(std::make_unique<feed::Feed>(options.feed));
  actions_.screenshot = [this] { Screenshot(); };
#if PANEL_VIEWER_HAVE_DEMO
  actions_.playDemo = [this] { session_->PlayApproach(Now()); };
#endif

  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing left behind in the user's folder
  ImGui::StyleColorsDark();
  ImGui_ImplSDL2_InitForSDLRenderer(window_.Handle());
  ImGui_ImplSDLRenderer_Init(window_.Renderer());

  FitWindow(options.scale);
  if (!options.script.empty()) session_->PlayScript(options.script);
  session_->SetPaused(options.paused, Now());
  AnnounceReady();
}

void App::AnnounceReady() {
  if (!control_ || readyAnnounced_) return;
  readyAnnounced_ = true;
  ControlChannel::Answer("ready window=" + std::to_string(window_.NativeId()));
}

// The channel goes first, which joins its reader thread. A message raised while the session closes
// then finds control_ null and goes to the window instead of to HoldMessage.
App::~App() {
  control_.reset();
  ImGui_ImplSDLRenderer_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  session_.reset();
}

// Seconds since construction. The ticks are subtracted as integers before the division, so no
// precision is lost to a large counter: 2,500,000 ticks at 1,000,000 a second give 2.5.
double App::Now() const {
  return static_cast<double>(SDL_GetPerformanceCounter() - startTicks_) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

void App::FitWindow(int scale) {
  UpdateLayout();
  const int32_t width = layout_.size.width * scale + static_cast<int32_t>(kInspectorWidth);
  const int32_t height = std::max(layout_.size.height * scale, 640);
  // On a small display the panel takes what the inspector leaves of it.
  window_.FitOnDisplay(width, height);
  UpdateLayout();
}

void App::UpdateLayout() {
  std::vector<GaugeSize> sizes;
  for (Gauge* gauge : session_->Current().Gauges()) sizes.push_back(gauge->Size());
  layout_ = LayOut(sizes);
  int32_t width = 0, height = 0;
  window_.Size(width, height);
  // Never negative: a window 400 wide with the inspector shown leaves 0 for the panel, not -80.
  panelAreaWidth_ =
      view_.inspectorShown ? std::max(0, width - static_cast<int32_t>(kInspectorWidth)) : width;
  placement_ = Place(layout_.size, 0, 0, panelAreaWidth_, height, view_.smooth);
}

void App::Loop() {
  while (!view_.quit && !StopSignal()) {
    std::deque<SDL_Event> batch;
    batch.swap(deferred_);
    // Woken by any event (a control line too), else when the next pass is due, or the caret
    // of a text field blinks; at once while events wait for their frame or one more is owed.
    const bool typing = ImGui::GetIO().WantTextInput;
    int wait = typing ? 50 : 100;
    if (!batch.empty() || framesOwed_ > 0) {
      wait = 0;
    } else if (const double due = session_->NextPassDue() - Now(); due < wait / 1000.0) {
      wait = std::max(1, static_cast<int>(std::ceil(std::max(due, 0.0) * 1000)));
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, wait)) {
      batch.push_back(event);
      while (SDL_PollEvent(&event)) batch.push_back(event);
    }
    // An event or a line answered is drawn, and a frame after it: Dear ImGui takes some of its
    // input a frame late (a popup opens, a hover shows).
    if (!batch.empty()) framesOwed_ = 2;
    // This ImGui sees the pointer and buttons once per frame: a press where the pointer has only
    // just arrived, or a press and its release in one frame (a quick click), would be lost, so
    // such a button event waits for the next frame.
    bool moved = false, pressed = false;
    while (!batch.empty()) {
      const SDL_Event next = batch.front();
      const bool button = next.type == SDL_MOUSEBUTTONDOWN || next.type == SDL_MOUSEBUTTONUP;
      if (button && (moved || pressed)) break;
      moved = moved || next.type == SDL_MOUSEMOTION;
      pressed = pressed || next.type == SDL_MOUSEBUTTONDOWN;
      batch.pop_front();
      Handle(next);
    }
    deferred_ = std::move(batch);
    if (control_) {
      // A command answered at the next frame holds back the ones after it, so answers keep the
      // order of their commands.
      while (!syncPending_ && !windowShotPending_)
        if (auto line = control_->NextLine()) {
          framesOwed_ = 2;
          if (auto answer = Control(*line)) ControlChannel::Answer(*answer);
        } else {
          break;
        }
      // The program driving the viewer has gone: so does the viewer.
      if (control_->Closed() && !syncPending_ && !windowShotPending_) {
        control_.reset();
        view_.quit = true;
      }
    }
    // Nothing is drawn while nothing changed: no pass, no event, no line, no text field
    // blinking its caret.
    if (session_->Advance(Now()) > 0 || typing) framesOwed_ = std::max(framesOwed_, 1);
    if (framesOwed_ > 0) {
      --framesOwed_;
      Render();
    }
  }
}

void App::Handle(const SDL_Event& event) {
  ImGui_ImplSDL2_ProcessEvent(&event);
  switch (event.type) {
    case SDL_QUIT:
      view_.quit = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) view_.quit = true;
      break;
    case SDL_KEYDOWN:
      // Keys meant for an inspector field stay there. Ignoring repeats keeps a held space bar from
      // flipping the pause back and forth.
      if (!ImGui::GetIO().WantCaptureKeyboard && event.key.repeat == 0) HandleKey(event.key.keysym);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
      HandleMouse(event);
      break;
    default:
      break;
  }
}

void App::HandleKey(const SDL_Keysym& key) {
  switch (key.sym) {
    case SDLK_SPACE:
      session_->SetPaused(!session_->Paused(), Now());
      break;
    case SDLK_PERIOD:
      if (!session_->Paused()) session_->SetPaused(true, Now());
      session_->Step();
      break;
    case SDLK_s:
      Screenshot();
      break;
    case SDLK_i:
    case SDLK_TAB:
      view_.inspectorShown = !view_.inspectorShown;
      break;
    case SDLK_F1:
    case SDLK_h:
      view_.helpShown = !view_.helpShown;
      break;
    case SDLK_F10:
    case SDLK_m:
      Menu();
      break;
    case SDLK_q:
    case SDLK_ESCAPE:
      view_.quit = true;
      break;
    default:
      break;
  }
}

void App::HandleMouse(const SDL_Event& event) {
  UpdateLayout();
  ImGuiIO& io = ImGui::GetIO();
  const std::optional<size_t> held = session_->HeldGauge();
  if (event.type == SDL_MOUSEBUTTONUP) {
    if (event.button.button == SDL_BUTTON_LEFT && held) {
      session_->Release();
      SDL_CaptureMouse(SDL_FALSE);
    }
    return;
  }
  const int32_t x = event.type == SDL_MOUSEMOTION ? event.motion.x : event.button.x;
  const int32_t y = event.type == SDL_MOUSEMOTION ? event.motion.y : event.button.y;
  if (held) {
    if (event.type == SDL_MOUSEMOTION)
      session_->DragTo(PointOnGauge(layout_, placement_, *held, x, y));
    return;
  }
  const bool overPanel = x < panelAreaWidth_ && !io.WantCaptureMouse;
  // The right button over the panel opens the window menu, as in view PANEL.cfg.
  if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_RIGHT && overPanel) {
    Menu();
    return;
  }
  const std::optional<GaugeHit> hit = overPanel ? GaugeAt(layout_, placement_, x, y) : std::nullopt;
  const bool onGauge = hit && hit->inside;
  // Over the gauges the areas choose the cursor; elsewhere the inspector does.
  if (onGauge) {
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    window_.ShowCursor(session_->CursorAt(hit->gauge, hit->point));
  } else if (io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) {
    io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
    window_.ShowCursor(CursorNone);
  }
  if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT && onGauge) {
    session_->Press(hit->gauge, hit->point);
    if (session_->HeldGauge()) SDL_CaptureMouse(SDL_TRUE);
  }
}

void App::Render() {
  ++framesDrawn_;
  UpdateLayout();
  Panel& panel = session_->Current();
  if (uploadedPasses_ != panel.Passes() || uploadedPanel_ != &panel) {
    // The session's one window at the panel's own size, only what changed since the last look
    // (all of it for a new panel); the texture scales it to the window.
    const Session::WindowPicture shown =
        session_->Picture(0, layout_.size.width, layout_.size.height);
    window_.Upload(shown.picture, shown.damage);
    uploadedPasses_ = panel.Passes();
    uploadedPanel_ = &panel;
  }

  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  // The backend places the pointer only while the window has the keyboard focus; the pointer is
  // over the window whenever SDL says so, focused or not (no window manager, a click-through).
  if (SDL_GetMouseFocus() == window_.Handle()) {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    ImGui::GetIO().MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
  }
  ImGui::NewFrame();
  int32_t width = 0, height = 0;
  window_.Size(width, height);
  if (view_.inspectorShown)
    inspector_.Draw(*session_, view_, actions_, Now(), static_cast<float>(panelAreaWidth_),
                    kInspectorWidth, static_cast<float>(height));
  DrawHelp(view_.helpShown);
  DrawFeedBanner(*session_);
  ImGui::Render();

  SDL_Renderer* renderer = window_.Renderer();
  SDL_SetRenderDrawColor(renderer, 24, 24, 28, 255);
  SDL_RenderClear(renderer);
  window_.DrawPanel(placement_, view_.smooth);
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());

  if (windowShotPending_) {
    try {
      window_.SaveContents(*windowShotPending_);
      ControlChannel::Answer("ok " + windowShotPending_->string());
    } catch (const Error& error) {
      ControlChannel::Answer(std::string("error: ") + error.what());
    }
    windowShotPending_.reset();
  }
  SDL_RenderPresent(renderer);
  if (syncPending_ && (session_->Paused() || panel.Passes() > syncAfterPasses_)) {
    syncPending_ = false;
    ControlChannel::Answer("ok pass " + std::to_string(panel.Passes()));
  }
}

void App::Menu() {
  // The panel viewer's window menu: here the panel has one window, always shown (closing it ends
  // the viewer).
  const panels::PanelLayout* layout = session_->Layout();
  if (!layout) return;
  std::vector<std::string> labels;
  for (const panels::PanelWindow& window : layout->Windows())
    labels.push_back("[x] " + window.config.title);
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (size_t i = 0; i < labels.size(); ++i)
    buttons.push_back({0, layout->Windows()[i].config.number, labels[i].c_str()});
  buttons.push_back({SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, -1, "Close"});
  const SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION,
                               window_.Handle(),
                               "Panel windows",
                               "The gauges named on the command line are one window",
                               static_cast<int>(buttons.size()),
                               buttons.data(),
                               nullptr};
  int chosen = -1;
  SDL_CaptureMouse(SDL_FALSE);
  if (SDL_ShowMessageBox(&box, &chosen) == 0 && chosen >= 0)
    session_->Note("window " + std::to_string(chosen) + " is the only one, and stays shown");
}

void App::Screenshot() {
  std::error_code ignored;
  std::filesystem::create_directories(options_.shots, ignored);
  for (int number = 1; number < 10000; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "panel-%04d.png", number);
    const std::filesystem::path file = options_.shots / name;
    if (std::filesystem::exists(file, ignored)) continue;
    try {
      WritePng(session_->WindowShot(0), file);
      session_->Note("screenshot " + file.string());
      std::cerr << "screenshot " << file.string() << "\n";
    } catch (const Error& error) {
      session_->Note(error.what());
    }
    return;
  }
  session_->Note("screenshot: " + options_.shots.string() + " already holds 9999 of them");
}

}  // namespace panel::viewer
