// SPDX-License-Identifier: MIT
// The viewer's SDL window: the panel picture as a texture, the cursor shapes of the mouse areas,
// and the modules' message boxes shown modal to the window.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "host/core/platform_link.h"
#include "host/render/pixels.h"
#include "host/render/scene.h"
#include "host/viewer/panel_view.h"

namespace panel::viewer {

class Window {
 public:
  // Opens SDL's video, a resizable window of the given size and a renderer. Throws panel::Error
  // with SDL's reason.
  Window(const std::string& title, int32_t width, int32_t height);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* Handle() const { return window_; }
  SDL_Renderer* Renderer() const { return renderer_; }
  // The window's X11 id (0 on other video drivers), for tools that drive the window.
  unsigned long NativeId() const;
  void Size(int32_t& width, int32_t& height) const;
  void Resize(int32_t width, int32_t height);
  // Resizes the window to at most its display's usable area and centres it there, so that all of
  // it shows, with or without a window manager.
  void FitOnDisplay(int32_t width, int32_t height);

  // The panel as last drawn: only the rectangles `changed` since the last upload are uploaded,
  // all of it into a new texture.
  void Upload(const Framebuffer& picture, std::span<const render::PixelRect> changed);
  // The pixels the last upload sent to the texture.
  uint64_t UploadedPixels() const { return uploadedPixels_; }
  // Draws the uploaded picture at the placement: nearest-pixel sampling unless smooth.
  void DrawPanel(const ViewPlacement& view, bool smooth);

  // The cursor for a mouse area's CursorId; any id without a shape of its own shows the arrow.
  void ShowCursor(int32_t cursorId);

  // A module's message box, modal to this window (the window the modules find active). Returns
  // the button chosen: 1, OK, the one button of every box the modules show.
  int ShowMessage(const ShownMessage& message);

  // The window's current contents as a PNG file.
  void SaveContents(const std::filesystem::path& file);

 private:
  struct CursorDeleter {
    void operator()(SDL_Cursor* cursor) const { SDL_FreeCursor(cursor); }
  };
  using Cursor = std::unique_ptr<SDL_Cursor, CursorDeleter>;
  void MakeCursors();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* panel_ = nullptr;
  int32_t panelWidth_ = 0;
  int32_t panelHeight_ = 0;
  uint64_t uploadedPixels_ = 0;
  Cursor arrow_, hand_, upArrow_, downArrow_;
  int32_t shownCursor_ = 0;
};

}  // namespace panel::viewer
