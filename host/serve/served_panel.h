// SPDX-License-Identifier: MIT
// What the web server needs of a running panel, and nothing more: its windows with their kept
// pictures and changed rectangles, pointers at window points, the state, a pass, the feed's
// banner and the sounds played. One adapter (panel_adapter.cpp) implements it over the panel
// of today; a front end that runs the panel another way implements it again and keeps the server.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/feed/feed.h"
#include "host/render/pixels.h"
#include "host/render/scene.h"

namespace panel::serve {

struct ServedWindow {
  int number = 0;
  std::string ident;  // may be empty
  std::string title;
  int32_t width = 0;  // in pixels: the picture's own size
  int32_t height = 0;
};

// A pointer the server keeps apart from every other: a client's own pointer id within it.
using PointerKey = uint64_t;

class ServedPanel {
 public:
  virtual ~ServedPanel() = default;

  virtual std::vector<ServedWindow> Windows() const = 0;
  virtual double PassesPerSecond() const = 0;
  // One pass of the panel (the playing script's when one plays).
  virtual void Pass() = 0;

  // Brings the window's kept picture up to the panel's last pass and returns the rectangles that
  // changed since the last update (the whole window the first time); valid until the next one.
  virtual std::span<const render::PixelRect> Update(int window) = 0;
  virtual const Framebuffer& Picture(int window) const = 0;

  // A pointer pressed at a window pixel: the gauge under it gets the press and, where its area
  // takes drags, every later move of that pointer, wherever it goes, until it is released. A
  // pointer pressed on a gauge another pointer already holds is ignored. False: nothing taken.
  virtual bool PointerDown(PointerKey pointer, int window, int32_t x, int32_t y) = 0;
  virtual void PointerMove(PointerKey pointer, int32_t x, int32_t y) = 0;
  virtual void PointerUp(PointerKey pointer) = 0;
  // The cursor of the area under a window pixel (CursorId; CursorNone where there is none).
  virtual int32_t CursorAt(int window, int32_t x, int32_t y) = 0;

  // What panelhost run --json prints.
  virtual std::string StateJson() = 0;
  // The banner a stale feed shows across the panel; empty while the feed is live or there is none.
  virtual std::string StaleBanner() = 0;
  // Starts of the modules' sounds since the process started (plays, and rewinds of a sound still
  // playing, which start it over), and the newest sound played as a WAVE file (empty before the
  // first).
  virtual uint64_t SoundsPlayed() const = 0;
  virtual std::vector<uint8_t> SoundWave() const = 0;
};

struct ServedPanelRun {
  std::vector<std::string> modules;  // gauge names or paths; or one panel file (.cfg)
  std::filesystem::path script;      // played at the panel's pace
  double passesPerSecond = 18.0;
  bool nearest = false;
  feed::FeedSettings feed;
};

// Loads the panel (throws Error "FILE:LINE: what" for a bad panel file, module or script).
std::unique_ptr<ServedPanel> OpenServedPanel(const ServedPanelRun& run);

}  // namespace panel::serve
