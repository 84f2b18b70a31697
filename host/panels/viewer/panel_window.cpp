// SPDX-License-Identifier: MIT
// The panel window on the screen: fitting, composing at output pixels, the mouse mapped back.
#include "host/panels/viewer/panel_window.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>

#include "host/core/error.h"

namespace panel::panels {

namespace {

// Call this straight after the SDL call that failed, since SDL_GetError holds just the latest
// message.
Error SdlError(const std::string& what) { return Error(what + ": " + SDL_GetError()); }

}  // namespace

// Takes the smaller of the two ratios, so the picture touches two opposite edges of the output and
// leaves equal bars on the other two. An 800x600 panel in 1920x1080 gets min(2.4, 1.8) = 1.8, so
// it is drawn at 1440x1080 with left 240 and top 0. If either size is empty the result is all
// zeros, which the callers detect by testing the width.
Fit FitInto(int32_t panelWidth, int32_t panelHeight, int32_t outputWidth, int32_t outputHeight) {
  if (panelWidth <= 0 || panelHeight <= 0 || outputWidth <= 0 || outputHeight <= 0) return {};
  const double scale = std::min(static_cast<double>(outputWidth) / panelWidth,
                                static_cast<double>(outputHeight) / panelHeight);
  Fit fit;
  // The lower bound keeps a very flat or narrow panel at least one pixel thick when its scaled
  // side rounds to 0.
  fit.width = std::clamp(static_cast<int32_t>(std::lround(panelWidth * scale)), 1, outputWidth);
  fit.height = std::clamp(static_cast<int32_t>(std::lround(panelHeight * scale)), 1, outputHeight);
  fit.left = (outputWidth - fit.width) / 2;
  fit.top = (outputHeight - fit.height) / 2;
  return fit;
}

PanelWindowView::PanelWindowView(const PanelWindow& window, const Placement& placement)
    : number_(window.config.number), panelWindow_(&window) {
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (placement.borderless) flags |= SDL_WINDOW_BORDERLESS;
  if (placement.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // SDL returns a negative number on failure; counting at least one display keeps the default
  // display 0 acceptable, and a real failure then shows up when the window is created.
  const int displays = std::max(SDL_GetNumVideoDisplays(), 1);
  if (placement.display < 0 || placement.display >= displays)
    throw Error("--display " + std::to_string(placement.display) + ": there is no such display (" +
                std::to_string(displays) + " found, numbered from 0)");
  const int display = placement.display;
  SDL_Rect bounds{0, 0, 0, 0};
  SDL_GetDisplayBounds(display, &bounds);
  // The panel file's ratio and the caller's scale multiply: a ratio of 0.5 at scale 2 opens the
  // window at the panel's own size.
  const double ratio = window.config.windowSizeRatio.value_or(1.0) * placement.scale;
  const int width = std::max(1, static_cast<int>(std::lround(window.Width() * ratio)));
  const int height = std::max(1, static_cast<int>(std::lround(window.Height() * ratio)));
  // SDL packs "centred on this display" into one special coordinate that is valid for both axes,
  // so y can take the same value.
  int x = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  int y = x;
  // A position from the caller wins over the panel file's. Both are offsets from the display's
  // corner, so bounds is added to reach the right monitor.
  if (placement.position) {
    x = bounds.x + placement.position->first;
    y = bounds.y + placement.position->second;
  } else if (window.config.position && bounds.w > 0) {
    // The panel file's place for the window: 0 top left, 1 top centre, ... 8 bottom right.
    const int column = *window.config.position % 3, row = *window.config.position / 3;
    // Column 0, 1 or 2 takes none, half or all of the free width. With 1920 across and a window of
    // 800, the free 1120 gives offsets 0, 560 and 1120. A window larger than the display has no
    // free space and starts at its left edge.
    x = bounds.x + column * std::max(0, bounds.w - width) / 2;
    y = bounds.y + row * std::max(0, bounds.h - height) / 2;
  }
  window_ = SDL_CreateWindow(window.config.title.c_str(), x, y, width, height, flags);
  if (!window_) throw SdlError("cannot open the window \"" + window.config.title + "\"");
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  // A constructor that throws never reaches its destructor, so the window has to be released here
  // by hand.
  if (!renderer_) {
    SDL_DestroyWindow(window_);
    throw SdlError("cannot draw in the window \"" + window.config.title + "\"");
  }
}

// The order matters: destroying a renderer also frees its textures, so the texture goes first, and
// the renderer goes before the window it draws in.
PanelWindowView::~PanelWindowView() {
  if (texture_) SDL_DestroyTexture(texture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

unsigned long PanelWindowView::NativeId() const {
  SDL_SysWMinfo info;
  // SDL reads the version from the struct to learn which layout the caller was built with, so it
  // must be filled in before the query. Anything but an X11 window yields 0.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11)
    return static_cast<unsigned long>(info.info.x11.window);
  return 0;
}

// The view keeps a bare pointer, so the layout behind it must outlive its use here; after a
// reload, call this before drawing or mapping points again. The screen window keeps its size, and
// a panel of a new size is simply fitted afresh.
void PanelWindowView::Show(const PanelWindow& window) {
  panelWindow_ = &window;
  // The kept picture was composed from the previous layout and must not serve as the base for
  // partial updates of the new one.
  kept_.Invalidate();
  SDL_SetWindowTitle(window_, window.config.title.c_str());
}

// Worked out anew on each call, so a resized window needs no separate handling. The size stays 0
// if SDL cannot report it, which gives an empty fit.
Fit PanelWindowView::CurrentFit() const {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  return FitInto(panelWindow_->Width(), panelWindow_->Height(), width, height);
}

void PanelWindowView::Draw(Panel& panel, const DrawOptions& options) {
  const Fit fit = CurrentFit();
  if (fit.width <= 0) return;
  std::span<const render::PixelRect> damage =
      kept_.Update(panel, *panelWindow_, options, fit.width, fit.height);
  const Framebuffer& shown = kept_.Picture();
  const render::PixelRect all{0, 0, fit.width, fit.height};
  // The texture has exactly the fitted size, so the final copy does not scale it. A resize that
  // changes the fit therefore needs a new texture.
  if (!texture_ || textureWidth_ != fit.width || textureHeight_ != fit.height) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 fit.width, fit.height);
    if (!texture_) throw SdlError("cannot make the window's picture");
    textureWidth_ = fit.width;
    textureHeight_ = fit.height;
    damage = {&all, 1};  // a new texture holds nothing yet
  }
  uploadedPixels_ = 0;
  for (const render::PixelRect& rect : damage) {
    const SDL_Rect area{static_cast<int>(rect.left), static_cast<int>(rect.top),
                        static_cast<int>(rect.right - rect.left),
                        static_cast<int>(rect.bottom - rect.top)};
    // The source pointer starts at the rectangle's first pixel while the pitch stays that of a
    // full picture row, so SDL steps down the picture correctly without a packed copy.
    const size_t first = static_cast<size_t>(rect.top) * static_cast<size_t>(shown.width) +
                         static_cast<size_t>(rect.left);
    SDL_UpdateTexture(texture_, &area, &shown.pixels[first], shown.width * 4);
    uploadedPixels_ += static_cast<uint64_t>(area.w) * static_cast<uint64_t>(area.h);
  }
  // After a present the back buffer's contents are undefined, so the black bars and the whole
  // texture are drawn again even when nothing was uploaded.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect target{fit.left, fit.top, fit.width, fit.height};
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
}

// On a HiDPI display the window size, in which the mouse is reported, differs from the output
// size. With an 800 wide window, 1600 output pixels and a panel 400 wide, x = 101 becomes 203 and
// then 50.75, so pixel 50. Points on the bars come out negative or beyond the panel's size, so
// callers must check the range.
std::pair<int32_t, int32_t> PanelWindowView::ToPanel(int32_t x, int32_t y) const {
  int windowWidth = 0, windowHeight = 0, outputWidth = 0, outputHeight = 0;
  SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  const Fit fit = CurrentFit();
  if (fit.width <= 0 || windowWidth <= 0 || windowHeight <= 0) return {-1, -1};
  // The pointer's point at the centre of its window pixel, in output pixels, then panel pixels.
  const double px = (x + 0.5) * outputWidth / windowWidth - fit.left;
  const double py = (y + 0.5) * outputHeight / windowHeight - fit.top;
  // Floor, not truncation: a point just left of the picture at -0.4 must become -1, not pixel 0.
  return {static_cast<int32_t>(std::floor(px * panelWindow_->Width() / fit.width)),
          static_cast<int32_t>(std::floor(py * panelWindow_->Height() / fit.height))};
}

// Goes through the steps of ToPanel in reverse, from the centre of the panel pixel. With the same
// sizes, panel x = 50 lands at output 202 and window point 101, which ToPanel maps back to 50.
std::pair<int32_t, int32_t> PanelWindowView::FromPanel(int32_t x, int32_t y) const {
  int windowWidth = 0, windowHeight = 0, outputWidth = 0, outputHeight = 0;
  SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  const Fit fit = CurrentFit();
  if (fit.width <= 0 || outputWidth <= 0 || outputHeight <= 0) return {-1, -1};
  const double px = fit.left + (x + 0.5) * fit.width / panelWindow_->Width();
  const double py = fit.top + (y + 0.5) * fit.height / panelWindow_->Height();
  return {static_cast<int32_t>(std::floor(px * windowWidth / outputWidth)),
          static_cast<int32_t>(std::floor(py * windowHeight / outputHeight))};
}

}  // namespace panel::panels
