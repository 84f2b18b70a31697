// SPDX-License-Identifier: MIT
// One panel window on the screen: an SDL window showing a window of the panel file fitted to its
// size at any scale, composed at the screen's own pixels (sharp on HiDPI displays).
#pragma once

#include <SDL.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/panels/kept_window.h"
#include "host/panels/panel_layout.h"

namespace panel::panels {

// Where a panel window sits in its screen window: the largest fit, centred, in output pixels.
struct Fit {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;  // the panel window's drawn size
  int32_t height = 0;
};
Fit FitInto(int32_t panelWidth, int32_t panelHeight, int32_t outputWidth, int32_t outputHeight);

struct Placement {
  std::optional<std::pair<int, int>> position;  // on the display, from its top-left corner
  int display = 0;
  bool fullscreen = false;  // covers the whole display, with or without a window manager
  bool borderless = false;
  double scale =
      1.0;  // the window's first size: the panel window at this scale, within the display
};

class PanelWindowView {
 public:
  // Opens the window; throws Error with SDL's reason.
  PanelWindowView(const PanelWindow& window, const Placement& placement);
  ~PanelWindowView();
  PanelWindowView(const PanelWindowView&) = delete;
  PanelWindowView& operator=(const PanelWindowView&) = delete;

  int Number() const { return number_; }
  uint32_t Id() const { return SDL_GetWindowID(window_); }
  unsigned long NativeId() const;
  SDL_Window* Handle() const { return window_; }

  // Takes up a panel window of a reloaded layout (same number): title and size may change.
  void Show(const PanelWindow& window);
  // Draws the panel window as it is now; only what changed since the last draw is composed and
  // uploaded again, and on a renderer that keeps the window's pixels (the software one) only that
  // is drawn and sent to the screen: a draw where nothing changed sends nothing. A banner, when
  // given, is drawn over its top-left corner.
  // Given `saveTo`, what the window then shows is also written there as a PNG file (throws Error).
  void Draw(Panel& panel, const DrawOptions& options, const std::string& banner = {},
            const std::filesystem::path& saveTo = {});
  // The screen lost the window's pixels or its size changed: the next draw draws all of it.
  void Exposed() { whole_ = true; }

  // A window point (an SDL mouse position) as a panel window pixel, and back.
  std::pair<int32_t, int32_t> ToPanel(int32_t x, int32_t y) const;
  std::pair<int32_t, int32_t> FromPanel(int32_t x, int32_t y) const;

  // What the window showed at its last Draw, at output pixels.
  const Framebuffer& Shown() const { return kept_.Picture(); }
  // The pixels uploaded to the window's texture by the last Draw.
  uint64_t UploadedPixels() const { return uploadedPixels_; }
  // The window pixels the last Draw sent to the screen.
  uint64_t SentPixels() const { return sentPixels_; }

 private:
  Fit CurrentFit() const;
  // Draws the banner; returns where, or an empty rectangle when there is none.
  SDL_Rect DrawBanner(const std::string& banner);

  int number_;
  const PanelWindow* panelWindow_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int32_t textureWidth_ = 0, textureHeight_ = 0;
  KeptWindow kept_;
  std::string bannerText_;
  SDL_Texture* banner_ = nullptr;
  int32_t bannerWidth_ = 0, bannerHeight_ = 0;
  uint64_t uploadedPixels_ = 0;
  uint64_t sentPixels_ = 0;
  // The software renderer draws into the window's own surface, which keeps what was drawn: a draw
  // need only draw and send the rectangles that changed.
  bool keepsPixels_ = false;
  bool whole_ = true;  // the next draw draws and sends all of the window
  Fit drawnFit_;
  int drawnWidth_ = 0, drawnHeight_ = 0;  // the output size at the last draw
  std::string drawnBanner_;
  std::vector<SDL_Rect> sent_;
};

}  // namespace panel::panels
