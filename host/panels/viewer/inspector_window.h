// SPDX-License-Identifier: MIT
// The gauge viewer's inspector in a window of its own beside the panel windows: the clock, every
// host variable, the shared block, the element trees, the script and the log of the session.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <deque>

#include "host/viewer/inspector.h"
#include "host/viewer/session.h"

struct ImGuiContext;

namespace panel::panels {

class InspectorWindow {
 public:
  // Opens the window on `display`; throws Error with SDL's reason.
  InspectorWindow(viewer::Session& session, int display);
  ~InspectorWindow();
  InspectorWindow(const InspectorWindow&) = delete;
  InspectorWindow& operator=(const InspectorWindow&) = delete;

  uint32_t Id() const { return SDL_GetWindowID(window_); }
  // An event of this window (input, a close asks for Closing).
  void Take(const SDL_Event& event);
  bool Closing() const { return closing_; }
  // The panel changed (a pass, a control line): the next Frame draws.
  void Changed() { owed_ = std::max(owed_, 1); }
  // Whether a frame waits to be drawn (held input, a change), and how long the loop may sleep
  // before the next one (a text field's caret blinks), in milliseconds.
  bool Owes() const { return owed_ > 0 || !events_.empty(); }
  int MostSleep() const;
  // Hands the held input to the inspector and draws a frame, when it owes one; `now` is the
  // session's clock.
  void Frame(double now);

 private:
  viewer::Session& session_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  viewer::Inspector inspector_;
  viewer::ViewSettings view_;
  viewer::InspectorActions actions_;
  std::deque<SDL_Event> events_;
  bool closing_ = false;
  ImGuiContext* context_ = nullptr;
  int owed_ = 1;  // frames to draw before it waits for a change
};

}  // namespace panel::panels
