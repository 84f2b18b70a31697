// SPDX-License-Identifier: MIT
// The SDL window, its panel texture, cursors and message boxes.
#include "host/viewer/window.h"

// Before X11's headers, whose macros (Bool) would rename what it declares.
// clang-format off
#include "host/viewer/viewer.h"
// clang-format on

#include <SDL_syswm.h>

#include <algorithm>
#include <array>
#include <vector>

#include "host/core/error.h"
#include "host/core/picture.h"

namespace panel::viewer {

namespace {

// Wraps one SDL window with its renderer, the texture that holds the panel picture, four cursors
// and modal message boxes. A frame takes two steps: Upload copies the changed rectangles into the
// texture, then DrawPanel scales the texture onto the renderer. Presenting is left to the caller,
// apart from the first blank frame. Failures while opening, making the texture or reading pixels
// back are thrown as Error with SDL's text; a message box that fails is only logged.
Error SdlError(const std::string& what) { return Error(what + ": " + SDL_GetError()); }

// The icon of a module's box, from the icon bits of its style word; a box without one (the
// click's "Direct Sound Error") gets none.
Uint32 MessageBoxIcon(uint32_t style) {
  constexpr uint32_t IconBits = 0xF0, IconError = 0x10, IconWarning = 0x30, IconInformation = 0x40;
  // The masked bits are one value, not separate flags: style 0x31 gives 0x30, a warning, while
  // 0x20 matches no case and gets no icon.
  switch (style & IconBits) {
    case IconError:
      return SDL_MESSAGEBOX_ERROR;
    case IconWarning:
      return SDL_MESSAGEBOX_WARNING;
    case IconInformation:
      return SDL_MESSAGEBOX_INFORMATION;
    default:
      return 0;
  }
}

// A 17x17 arrow cursor drawn from rows of '#' (black), '.' (white) and ' ' (clear); the pointing
// tip is its hot spot. SDL has no up or down arrow of its own, and the two areas need telling
// apart.
constexpr std::array<const char*, 17> kUpArrow = {
    "        #        ", "       #.#       ", "      #...#      ", "     #.....#     ",
    "    #.......#    ", "   #.........#   ", "  #...........#  ", " #######.####### ",
    "       #.#       ", "       #.#       ", "       #.#       ", "       #.#       ",
    "       #.#       ", "       #.#       ", "       #.#       ", "       #.#       ",
    "       ###       ",
};

// Null when the surface or the cursor cannot be made; MakeCursors then falls back to a system
// shape. The caller owns the result.
SDL_Cursor* DrawnArrow(bool pointsUp) {
  constexpr int kSize = 17;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return nullptr;
  auto* pixels = static_cast<uint32_t*>(surface->pixels);
  // The pitch is in bytes and may include padding, so rows are stepped by it and not by kSize.
  const int stride = surface->pitch / 4;
  for (int y = 0; y < kSize; ++y) {
    // The down arrow is the same picture read from the bottom: y = 0 takes row 16, and y = 16
    // takes row 0, the tip.
    const char* row = kUpArrow[pointsUp ? y : kSize - 1 - y];
    for (int x = 0; x < kSize; ++x)
      pixels[y * stride + x] = row[x] == '#' ? 0xFF000000u : row[x] == '.' ? 0xFFFFFFFFu : 0u;
  }
  // The hot spot is column 17 / 2 = 8, in row 0 for the up arrow and row 16 for the down arrow.
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, kSize / 2, pointsUp ? 0 : kSize - 1);
  SDL_FreeSurface(surface);
  return cursor;
}

}  // namespace

Window::Window(const std::string& title, int32_t width, int32_t height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw SdlError("cannot open the display");
  ChooseRenderer();
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                             height, SDL_WINDOW_RESIZABLE);
  if (!window_) {
    // The error is built before the clean-up, whose SDL calls could replace the message. A
    // constructor that throws runs no destructor, so what is open must be closed here.
    Error error = SdlError("cannot open a window");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw error;
  }
  // Index -1 leaves the driver to SDL, which then follows the hint from ChooseRenderer; a fixed
  // index would pass over it.
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    Error error = SdlError("cannot draw in the window");
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw error;
  }
  MakeCursors();
  // Something other than garbage behind a message box that a module shows while it installs.
  SDL_SetRenderDrawColor(renderer_, 24, 24, 28, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
}

Window::~Window() {
  SDL_SetCursor(SDL_GetDefaultCursor());
  // Members are destroyed only after this body, when SDL's video is already shut down, so the
  // cursors are freed by hand here.
  arrow_.reset();
  hand_.reset();
  upArrow_.reset();
  downArrow_.reset();
  // Destroying a renderer also frees its textures, so the texture has to go first.
  if (panel_) SDL_DestroyTexture(panel_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::MakeCursors() {
  arrow_.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW));
  hand_.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND));
  upArrow_.reset(DrawnArrow(true));
  downArrow_.reset(DrawnArrow(false));
  // Without the drawn arrows both areas show the same double-headed arrow.
  if (!upArrow_) upArrow_.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENS));
  if (!downArrow_) downArrow_.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENS));
}

unsigned long Window::NativeId() const {
  SDL_SysWMinfo info;
  // SDL checks this version before it fills the struct; left unset, the call can fail.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  // A build with X11 support can still run on another driver, where the union holds no X11 window.
  if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
  return 0;
}

void Window::Size(int32_t& width, int32_t& height) const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  width = w;
  height = h;
}

void Window::Resize(int32_t width, int32_t height) { SDL_SetWindowSize(window_, width, height); }

void Window::FitOnDisplay(int32_t width, int32_t height) {
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  SDL_Rect usable{0, 0, 0, 0};
  // Falls back to the display's full bounds; if those are empty too, the requested size stands.
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
    SDL_GetDisplayBounds(display, &usable);
  if (usable.w > 0 && usable.h > 0) {
    // Each side is cut on its own: 1600x1200 on a usable 1920x1040 becomes 1600x1040, so the
    // proportions can change.
    width = std::min(width, usable.w);
    height = std::min(height, usable.h);
  }
  SDL_SetWindowSize(window_, width, height);
  // Centring is worked out from the window's size, so the new size has to be set first.
  SDL_SetWindowPosition(window_, static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
                        static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)));
}

void Window::Upload(const Framebuffer& picture, std::span<const render::PixelRect> changed) {
  uploadedPixels_ = 0;
  if (picture.width <= 0 || picture.height <= 0) return;
  const render::PixelRect all{0, 0, picture.width, picture.height};
  if (!panel_ || panelWidth_ != picture.width || panelHeight_ != picture.height) {
    if (panel_) SDL_DestroyTexture(panel_);
    panel_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               picture.width, picture.height);
    // panel_ is null after a failure, so DrawPanel draws nothing and the next Upload tries again.
    if (!panel_) throw SdlError("cannot make the panel's texture");
    panelWidth_ = picture.width;
    panelHeight_ = picture.height;
    // A new texture has no defined contents, so the whole picture replaces the caller's list. The
    // span only points at `all`, which outlives the loop.
    changed = {&all, 1};
  }
  for (const render::PixelRect& rect : changed) {
    // Clipping keeps both the texture area and the index into the pixels inside the picture.
    const render::PixelRect within = rect.Intersect(all);
    if (within.Empty()) continue;
    const SDL_Rect area{static_cast<int>(within.left), static_cast<int>(within.top),
                        static_cast<int>(within.right - within.left),
                        static_cast<int>(within.bottom - within.top)};
    // In a picture 400 wide, a rectangle at left 10, top 3 starts at pixel 3 * 400 + 10 = 1210.
    // The pitch below is the whole picture's, so the next row is read 400 pixels on.
    const size_t first = static_cast<size_t>(within.top) * static_cast<size_t>(picture.width) +
                         static_cast<size_t>(within.left);
    SDL_UpdateTexture(panel_, &area, &picture.pixels[first],
                      static_cast<int>(picture.width * sizeof(uint32_t)));
    uploadedPixels_ += static_cast<uint64_t>(area.w) * static_cast<uint64_t>(area.h);
  }
}

void Window::DrawPanel(const ViewPlacement& view, bool smooth) {
  if (!panel_) return;
  SDL_SetTextureScaleMode(panel_, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  const SDL_Rect target{view.left, view.top, view.width, view.height};
  SDL_RenderCopy(renderer_, panel_, nullptr, &target);
}

void Window::ShowCursor(int32_t cursorId) {
  if (cursorId == shownCursor_) return;
  shownCursor_ = cursorId;
  SDL_Cursor* cursor = arrow_.get();
  if (cursorId == CursorHand) cursor = hand_.get();
  if (cursorId == CursorUpArrow) cursor = upArrow_.get();
  if (cursorId == CursorDownArrow) cursor = downArrow_.get();
  // A shape that could not be made leaves the current cursor in place.
  if (cursor) SDL_SetCursor(cursor);
}

int Window::ShowMessage(const ShownMessage& message) {
  // The grab of a held button would keep the box from getting the pointer.
  SDL_CaptureMouse(SDL_FALSE);
  if (SDL_ShowSimpleMessageBox(MessageBoxIcon(message.style), message.caption.c_str(),
                               message.text.c_str(), window_) != 0)
    SDL_Log("message box \"%s\" could not be shown: %s", message.caption.c_str(), SDL_GetError());
  // The next ShowCursor with an id other than 0 sets its shape again, even if it was the one shown
  // before the box.
  shownCursor_ = 0;
  return 1;
}

void Window::SaveContents(const std::filesystem::path& file) {
  int32_t width = 0, height = 0;
  Size(width, height);
  Framebuffer frame(width, height);
  // SDL vouches for the drawn frame only until it is presented, so this belongs between drawing
  // and presenting.
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, frame.pixels.data(),
                           static_cast<int>(width * sizeof(uint32_t))) != 0)
    throw SdlError("cannot read the window's pixels");
  WritePng(frame, file);
}

}  // namespace panel::viewer
