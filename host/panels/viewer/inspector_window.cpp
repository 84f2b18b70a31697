// SPDX-License-Identifier: MIT
// The inspector's own window: Dear ImGui on an SDL renderer, fed only this window's events.
#include "host/panels/viewer/inspector_window.h"

#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include "host/core/error.h"

namespace panel::panels {

namespace {

constexpr int kHeight = 720;

}  // namespace

InspectorWindow::InspectorWindow(viewer::Session& session, int display) : session_(session) {
  window_ = SDL_CreateWindow(
      "panelhost inspector", static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
      static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
      static_cast<int>(viewer::kInspectorWidth), kHeight, SDL_WINDOW_RESIZABLE);
  if (!window_) throw Error(std::string("cannot open the inspector: ") + SDL_GetError());
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    SDL_DestroyWindow(window_);
    throw Error(std::string("cannot draw the inspector: ") + SDL_GetError());
  }
  context_ = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // nothing left behind in the user's folder
  ImGui::StyleColorsDark();
  ImGui_ImplSDL2_InitForSDLRenderer(window_);
  ImGui_ImplSDLRenderer_Init(renderer_);
  // Opened to be used: it takes the keys, as a click on it does later.
  SDL_RaiseWindow(window_);
  SDL_SetWindowInputFocus(window_);
}

InspectorWindow::~InspectorWindow() {
  ImGui_ImplSDLRenderer_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

void InspectorWindow::Take(const SDL_Event& event) {
  if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) closing_ = true;
  // A click gives the inspector the keys, also where no window manager would (its fields take
  // typing, and the panel windows' keys must not see it).
  if (event.type == SDL_MOUSEBUTTONDOWN && SDL_GetKeyboardFocus() != window_)
    SDL_SetWindowInputFocus(window_);
  events_.push_back(event);
  // Dear ImGui takes some of its input a frame late (a popup opens, a hover shows).
  owed_ = 2;
}

int InspectorWindow::MostSleep() const {
  ImGui::SetCurrentContext(context_);
  return ImGui::GetIO().WantTextInput ? 50 : 100;
}

void InspectorWindow::Frame(double now) {
  ImGui::SetCurrentContext(context_);
  if (ImGui::GetIO().WantTextInput) owed_ = std::max(owed_, 1);
  if (owed_ <= 0 && events_.empty()) return;
  if (owed_ > 0) --owed_;
  // This ImGui sees the pointer and buttons once per frame: a press where the pointer has only
  // just arrived, or a press and its release in one frame (a quick click), waits for the next.
  bool moved = false, pressed = false;
  while (!events_.empty()) {
    const SDL_Event next = events_.front();
    const bool button = next.type == SDL_MOUSEBUTTONDOWN || next.type == SDL_MOUSEBUTTONUP;
    if (button && (moved || pressed)) break;
    moved = moved || next.type == SDL_MOUSEMOTION;
    pressed = pressed || next.type == SDL_MOUSEBUTTONDOWN;
    events_.pop_front();
    ImGui_ImplSDL2_ProcessEvent(&next);
  }
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  // The pointer is over the window whenever SDL says so, focused or not (no window manager).
  if (SDL_GetMouseFocus() == window_) {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    ImGui::GetIO().MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
  }
  ImGui::NewFrame();
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  inspector_.Draw(session_, view_, actions_, now, 0, static_cast<float>(width),
                  static_cast<float>(height));
  viewer::DrawHelp(view_.helpShown);
  ImGui::Render();
  SDL_SetRenderDrawColor(renderer_, 24, 24, 28, 255);
  SDL_RenderClear(renderer_);
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  SDL_RenderPresent(renderer_);
}

}  // namespace panel::panels
