// SPDX-License-Identifier: MIT
// The panel window on the screen: fitting, composing at output pixels, the mouse mapped back.
#include "host/panels/viewer/panel_window.h"

// Before X11's headers, whose macros (Status, Bool) would rename what these declare.
// clang-format off
#include "host/demo/caption.h"
#include "host/viewer/inspector.h"
// clang-format on

#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "host/core/error.h"
#include "host/core/picture.h"

namespace panel::panels {

namespace {

// Shows one window of a panel file in an SDL window, fitted, centred and composed at output
// pixels. The constructor chooses size and place, then makes the window and its renderer; each
// Draw asks the kept picture for the rectangles that changed, uploads those to a texture and puts
// either the whole window or just those rectangles on the screen. What the last full draw used
// (fit, output size, banner) is remembered to decide between the two. The mouse conversions use
// the same fit as drawing, so a point maps to the pixel seen under it.
Error SdlError(const std::string& what) { return Error(what + ": " + SDL_GetError()); }

}  // namespace

// The smaller of the two ratios lets both sides fit: 800x600 in 1920x1080 gives min(2.4, 1.8) =
// 1.8, so 1440x1080 at left 240, top 0. The clamp keeps a very thin panel at least one pixel thick
// and stops rounding from passing the output. A size of zero or less yields an empty Fit, which
// callers recognise by its width of 0.
Fit FitInto(int32_t panelWidth, int32_t panelHeight, int32_t outputWidth, int32_t outputHeight) {
  if (panelWidth <= 0 || panelHeight <= 0 || outputWidth <= 0 || outputHeight <= 0) return {};
  const double scale = std::min(static_cast<double>(outputWidth) / panelWidth,
                                static_cast<double>(outputHeight) / panelHeight);
  Fit fit;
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
  // A failed or empty display count is taken as one, so display 0 passes this check and a missing
  // display shows up as SDL's own error when the window is opened.
  const int displays = std::max(SDL_GetNumVideoDisplays(), 1);
  if (placement.display < 0 || placement.display >= displays)
    throw Error("--display " + std::to_string(placement.display) + ": there is no such display (" +
                std::to_string(displays) + " found, numbered from 0)");
  const int display = placement.display;
  // Stays all zero if SDL cannot tell the bounds; the tests for sizes above 0 further down then
  // skip shrinking and placing.
  SDL_Rect bounds{0, 0, 0, 0};
  SDL_GetDisplayBounds(display, &bounds);
  SDL_Rect usable = bounds;
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
    usable = bounds;
  const double ratio = window.config.windowSizeRatio.value_or(1.0) * placement.scale;
  double width = std::max(1.0, std::round(window.Width() * ratio));
  double height = std::max(1.0, std::round(window.Height() * ratio));
  // A window larger than its display is made smaller, its shape kept, so that all of it shows.
  if (usable.w > 0 && usable.h > 0 && (width > usable.w || height > usable.h)) {
    // One factor for both sides keeps the shape: 3840x1000 on a usable 1920x1040 takes min(0.5,
    // 1.04) = 0.5 and opens at 1920x500. Rounding down keeps the result within the display.
    const double fit = std::min(usable.w / width, usable.h / height);
    width = std::max(1.0, std::floor(width * fit));
    height = std::max(1.0, std::floor(height * fit));
  }
  int w = static_cast<int>(width), h = static_cast<int>(height);
  // Not a coordinate but SDL's marker for "centred on this display", which is why the same value
  // serves for y. It holds unless one of the cases below replaces it.
  int x = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  int y = x;
  if (placement.fullscreen && bounds.w > 0) {
    // Opened at the display's place and size: without a window manager nobody else would make it
    // so, and SDL would draw a display's worth into a window of the first size.
    x = bounds.x;
    y = bounds.y;
    w = bounds.w;
    h = bounds.h;
    flags |= SDL_WINDOW_BORDERLESS;
  } else if (placement.position) {
    x = bounds.x + placement.position->first;
    y = bounds.y + placement.position->second;
  } else if (window.config.position && usable.w > 0) {
    // The panel file's place for the window: 0 top left, 1 top centre, ... 8 bottom right.
    const int column = *window.config.position % 3, row = *window.config.position / 3;
    // Column and row count halves of the free space. Place 5 is column 2, row 1: an 800x600 window
    // in a usable 1920x1040 at the origin goes to x = 2 * 1120 / 2 = 1120, y = 440 / 2 = 220. The
    // max keeps a window larger than the area at its top-left corner.
    x = usable.x + column * std::max(0, usable.w - w) / 2;
    y = usable.y + row * std::max(0, usable.h - h) / 2;
  }
  window_ = SDL_CreateWindow(window.config.title.c_str(), x, y, w, h, flags);
  if (!window_) throw SdlError("cannot open the window \"" + window.config.title + "\"");
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    // The destructor does not run for an object whose constructor throws, so the window has to be
    // released here.
    SDL_DestroyWindow(window_);
    throw SdlError("cannot draw in the window \"" + window.config.title + "\"");
  }
  SDL_RendererInfo info;
  keepsPixels_ = SDL_GetRendererInfo(renderer_, &info) == 0 && info.name &&
                 std::string_view(info.name) == "software";
}

// Textures belong to the renderer and the renderer draws into the window, so they go in that
// order.
PanelWindowView::~PanelWindowView() {
  if (banner_) SDL_DestroyTexture(banner_);
  if (texture_) SDL_DestroyTexture(texture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

unsigned long PanelWindowView::NativeId() const {
  SDL_SysWMinfo info;
  // SDL reads this version to know the layout of the struct it fills, so it must be set before the
  // call.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11)
    return static_cast<unsigned long>(info.info.x11.window);
  return 0;
}

// Keeps a pointer, not a copy: the given window must outlive this view or the next Show. The kept
// picture is dropped because it was composed from the old layout. The screen window keeps its
// size; the next Draw fits the new panel size into it.
void PanelWindowView::Show(const PanelWindow& window) {
  panelWindow_ = &window;
  kept_.Invalidate();
  whole_ = true;
  SDL_SetWindowTitle(window_, window.config.title.c_str());
}

Fit PanelWindowView::CurrentFit() const {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  return FitInto(panelWindow_->Width(), panelWindow_->Height(), width, height);
}

void PanelWindowView::Draw(Panel& panel, const DrawOptions& options, const std::string& banner,
                           const std::filesystem::path& saveTo) {
  const Fit fit = CurrentFit();
  if (fit.width <= 0) return;
  std::span<const render::PixelRect> damage =
      kept_.Update(panel, *panelWindow_, options, fit.width, fit.height);
  const Framebuffer& shown = kept_.Picture();
  const render::PixelRect all{0, 0, fit.width, fit.height};
  if (!texture_ || textureWidth_ != fit.width || textureHeight_ != fit.height) {
    if (texture_) SDL_DestroyTexture(texture_);
    // The picture's bytes as they are, its alpha ignored: over the window's own surface (of the
    // same format on X) a rectangle is copied, not blended.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 fit.width, fit.height);
    if (!texture_) throw SdlError("cannot make the window's picture");
    textureWidth_ = fit.width;
    textureHeight_ = fit.height;
    damage = {&all, 1};  // a new texture holds nothing yet
    whole_ = true;
  }
  uploadedPixels_ = 0;
  sentPixels_ = 0;
  for (const render::PixelRect& rect : damage) {
    const SDL_Rect area{static_cast<int>(rect.left), static_cast<int>(rect.top),
                        static_cast<int>(rect.right - rect.left),
                        static_cast<int>(rect.bottom - rect.top)};
    // Index of the rectangle's first pixel in the picture: left 10, top 2 in a 640 wide picture is
    // 2 * 640 + 10 = 1290. The pitch passed below is the whole picture's row in bytes, so SDL
    // steps over the pixels beside the rectangle.
    const size_t first = static_cast<size_t>(rect.top) * static_cast<size_t>(shown.width) +
                         static_cast<size_t>(rect.left);
    SDL_UpdateTexture(texture_, &area, &shown.pixels[first], shown.width * 4);
    uploadedPixels_ += static_cast<uint64_t>(area.w) * static_cast<uint64_t>(area.h);
  }
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  // A renderer that does not keep the window's pixels between frames, a new size or place, or
  // another banner: all of the window is drawn again.
  if (!keepsPixels_ || width != drawnWidth_ || height != drawnHeight_ ||
      fit.left != drawnFit_.left || fit.top != drawnFit_.top || fit.width != drawnFit_.width ||
      fit.height != drawnFit_.height || banner != drawnBanner_)
    whole_ = true;
  // Must run after drawing and before presenting, since the back buffer's content is not defined
  // after a present. It reads the whole output, bars and banner included; if reading fails, the
  // frame is still presented before the error is thrown.
  const auto save = [&] {
    Framebuffer frame(width, height);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, frame.pixels.data(),
                             width * static_cast<int>(sizeof(uint32_t))) != 0) {
      SDL_RenderPresent(renderer_);
      throw SdlError("cannot read the window's pixels");
    }
    WritePng(frame, saveTo);
  };
  if (whole_) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect target{fit.left, fit.top, fit.width, fit.height};
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    DrawBanner(banner);
    whole_ = false;
    drawnFit_ = fit;
    drawnWidth_ = width;
    drawnHeight_ = height;
    drawnBanner_ = banner;
    if (!saveTo.empty()) save();
    SDL_RenderPresent(renderer_);
    sentPixels_ = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    return;
  }
  // Only the changed rectangles are drawn into the window's surface and sent to the screen (and
  // the banner again where one of them crossed it).
  sent_.clear();
  for (const render::PixelRect& rect : damage) {
    const SDL_Rect from{static_cast<int>(rect.left), static_cast<int>(rect.top),
                        static_cast<int>(rect.right - rect.left),
                        static_cast<int>(rect.bottom - rect.top)};
    // The texture already has the fit's size, so this only shifts and never scales: with fit.left
    // 240, texture column 10 lands at window column 250.
    const SDL_Rect to{fit.left + from.x, fit.top + from.y, from.w, from.h};
    SDL_RenderCopy(renderer_, texture_, &from, &to);
    sent_.push_back(to);
  }
  if (!banner.empty() && !sent_.empty()) {
    // Copying a rectangle from the texture paints over the banner there. The stored size is that
    // of the banner on screen, because a changed text would have led to the full draw above.
    const SDL_Rect under{4, 4, bannerWidth_, bannerHeight_};
    if (std::any_of(sent_.begin(), sent_.end(),
                    [&](const SDL_Rect& rect) { return SDL_HasIntersection(&rect, &under); }))
      sent_.push_back(DrawBanner(banner));
  }
  if (!saveTo.empty()) save();
  if (sent_.empty()) return;
  // SDL may queue drawing commands; they must have reached the window's surface before its
  // rectangles are sent. If sending them fails, the whole frame is presented instead and counted
  // as such.
  SDL_RenderFlush(renderer_);
  if (SDL_UpdateWindowSurfaceRects(window_, sent_.data(), static_cast<int>(sent_.size())) != 0) {
    SDL_RenderPresent(renderer_);
    sentPixels_ = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    return;
  }
  for (const SDL_Rect& rect : sent_)
    sentPixels_ += static_cast<uint64_t>(rect.w) * static_cast<uint64_t>(rect.h);
}

// The banner's texture is kept and made again only when the text differs or there is no texture,
// so a failed creation is tried again at the next call. It sits at (4, 4) of the output, whatever
// the fit. Without a font the bar is 12 * 16 + 2 * 6 = 204 wide and 16 + 6 + 2 = 24 high.
SDL_Rect PanelWindowView::DrawBanner(const std::string& banner) {
  if (banner.empty()) return {0, 0, 0, 0};
  if (banner != bannerText_ || !banner_) {
    if (banner_) SDL_DestroyTexture(banner_);
    banner_ = nullptr;
    bannerText_ = banner;
    bannerWidth_ = bannerHeight_ = 0;
    constexpr int32_t kLine = 16, kMargin = 6;
    std::unique_ptr<demo::CaptionWriter> writer;
    try {
      writer = std::make_unique<demo::CaptionWriter>(kLine);
    } catch (const Error&) {
      // Without a font the bar alone still says that the feed is stale.
    }
    const int32_t textWidth = writer ? writer->Width(banner) : 12 * kLine;
    Framebuffer picture(textWidth + 2 * kMargin, kLine + 2 * kMargin / 2 + 2);
    demo::FillBox(picture, 0, 0, picture.width, picture.height, viewer::kFeedBannerColour);
    if (writer) writer->Draw(picture, kMargin, kMargin / 2 + 1, banner, 0xFFFFFF);
    banner_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                picture.width, picture.height);
    if (!banner_) return {0, 0, 0, 0};
    SDL_UpdateTexture(banner_, nullptr, picture.pixels.data(), picture.width * 4);
    bannerWidth_ = picture.width;
    bannerHeight_ = picture.height;
  }
  const SDL_Rect target{4, 4, bannerWidth_, bannerHeight_};
  SDL_RenderCopy(renderer_, banner_, nullptr, &target);
  return target;
}

// Mouse positions are in window points, which on HiDPI displays are larger than output pixels.
// With a 960x540 window, 1920x1080 output and an 800x600 panel, x = 200 gives 200.5 * 2 - 240 =
// 161, then 161 * 800 / 1440 = 89.4, so pixel 89. Points over the bars give values below 0 or past
// the panel's size, so callers must check the range; floor, unlike a cast, keeps those just left
// of the panel from becoming 0.
std::pair<int32_t, int32_t> PanelWindowView::ToPanel(int32_t x, int32_t y) const {
  int windowWidth = 0, windowHeight = 0, outputWidth = 0, outputHeight = 0;
  SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  const Fit fit = CurrentFit();
  if (fit.width <= 0 || windowWidth <= 0 || windowHeight <= 0) return {-1, -1};
  // The pointer's point at the centre of its window pixel, in output pixels, then panel pixels.
  const double px = (x + 0.5) * outputWidth / windowWidth - fit.left;
  const double py = (y + 0.5) * outputHeight / windowHeight - fit.top;
  return {static_cast<int32_t>(std::floor(px * panelWindow_->Width() / fit.width)),
          static_cast<int32_t>(std::floor(py * panelWindow_->Height() / fit.height))};
}

// The steps of ToPanel in reverse, from the panel pixel's centre: with the same sizes, 89 gives
// 240 + 89.5 * 1.8 = 401.1, halved to 200.55, so point 200 again. Where the panel is shown smaller
// than its own size, several panel pixels share one point and the way back is not exact.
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
