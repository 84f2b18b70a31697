// SPDX-License-Identifier: MIT
// The running viewer: the window, the session on the panel, the inspector and the loop that ties
// them together.
#pragma once

#include <SDL.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "host/viewer/control_channel.h"
#include "host/viewer/held_message.h"
#include "host/viewer/inspector.h"
#include "host/viewer/panel_view.h"
#include "host/viewer/session.h"
#include "host/viewer/viewer.h"
#include "host/viewer/window.h"

namespace panel::viewer {

class App {
 public:
  // The window must already be the platform's active window, so the modules that note their
  // owner window at install note this one.
  App(const ViewerOptions& options, Window& window);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Session& Current() { return *session_; }
  // Runs until the window is closed or quit is asked for.
  void Loop();

 private:
  double Now() const;
  void FitWindow(int scale);
  void Handle(const SDL_Event& event);
  void HandleKey(const SDL_Keysym& key);
  void HandleMouse(const SDL_Event& event);
  void UpdateLayout();
  void Render();
  void Screenshot();
  // The window menu: the panel's windows (here its one), as view PANEL.cfg lists them.
  void Menu();
  // One line of the control channel; returns the answer, or nothing when it comes later.
  std::optional<std::string> Control(const std::string& line);
  // A module's message box under control: held open while the channel goes on answering, its
  // caption and text in the state, until "ok" (its one button), quit, a stop signal or the end of
  // the channel. Returns the button: OK.
  int HoldMessage(const ShownMessage& message);
  // The answer to "state": the panel (once loaded), the feed and an open message box.
  std::string StateAnswer();
  // "ready window=ID" on the channel, once: when the panel is up, or earlier when a box opens
  // while it loads.
  void AnnounceReady();

  const ViewerOptions options_;
  Window& window_;
  std::unique_ptr<Session> session_;
  Inspector inspector_;
  ViewSettings view_;
  InspectorActions actions_;
  uint32_t wakeEvent_ = 0;
  std::unique_ptr<ControlChannel> control_;
  uint64_t startTicks_ = 0;
  std::deque<SDL_Event> deferred_;  // events held for the next frame
  HeldMessage held_;                // a module's box under control
  bool readyAnnounced_ = false;
  int framesOwed_ = 1;  // frames to draw before the loop waits for something to change
  uint64_t framesDrawn_ = 0;

  PanelLayout layout_;
  ViewPlacement placement_;
  int32_t panelAreaWidth_ = 0;
  uint64_t uploadedPasses_ = UINT64_MAX;
  const Panel* uploadedPanel_ = nullptr;

  // Answers that wait for the next frame: "sync" and "window FILE".
  bool syncPending_ = false;
  uint64_t syncAfterPasses_ = 0;
  std::optional<std::filesystem::path> windowShotPending_;
};

}  // namespace panel::viewer
