// SPDX-License-Identifier: MIT
// A panel file brought onto a panel: its windows with their backgrounds and the gauges placed on
// them, their pictures, and the way from a window's pixel back to a gauge's own point.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "host/core/panel.h"
#include "host/panels/panel_config.h"
#include "host/panels/window_compositor.h"

namespace panel::panels {

struct PlacedGauge {
  GaugeLine line;
  int number = 0;  // NN of gaugeNN
  ModuleLibrary* library = nullptr;
  Box box;  // in the window's pixels
};

struct PanelWindow {
  WindowConfig config;
  std::filesystem::path bitmap;  // empty: the window has no background
  Framebuffer background;        // the bitmap, or pure black where there is none
  std::vector<PlacedGauge> gauges;
  int32_t Width() const { return background.width; }
  int32_t Height() const { return background.height; }
};

struct DrawOptions {
  Outside outside;
  Sampling sampling = Sampling::Bilinear;
};

class PanelLayout {
 public:
  // Reads the panel file and its bitmaps and opens every module it names (once per file: a gauge
  // placed twice is one module, its state shared). Throws Error "FILE:LINE: what".
  static std::unique_ptr<PanelLayout> Load(const std::filesystem::path& file, Panel& panel);
  // The same for a panel file already read; its bitmaps are looked for beside `config.file`.
  static std::unique_ptr<PanelLayout> Load(PanelConfig config, Panel& panel);

  // One window of the gauges already installed on `panel`, in the panel's order, each at its box
  // (the gauges named on a command line, without a panel file), over `fill`, 0xRRGGBB (not pure
  // black, which would show the outside).
  static std::unique_ptr<PanelLayout> OfGauges(const Panel& panel, const std::string& title,
                                               const std::vector<Box>& boxes, uint32_t fill);

  // Installs every placed gauge's module on the panel; a module placed twice is installed once.
  void Place(Panel& panel) const;

  const PanelConfig& Config() const { return config_; }
  const std::vector<PanelWindow>& Windows() const { return windows_; }
  // A window by its number (0 or 00), its ident or its title; throws Error naming the choices.
  const PanelWindow& FindWindow(std::string_view name) const;
  // A placed gauge by WINDOW:NN, or by gauge name (its first placement); throws Error.
  std::pair<const PanelWindow*, const PlacedGauge*> FindPlaced(std::string_view name) const;

  // The window as the simulator shows it: background, outside and every gauge as last drawn.
  Framebuffer Picture(Panel& panel, const PanelWindow& window, const DrawOptions& options) const;

  // The window drawn at `width` x `height` pixels (a viewer's window at any scale): every gauge
  // resampled once, straight from its own picture to its box at that size, over `backdrop` (the
  // window's Backdrop already resampled to that size, which a viewer keeps between frames).
  Framebuffer PictureAt(Panel& panel, const PanelWindow& window, const DrawOptions& options,
                        const Framebuffer& backdrop) const;
  static Framebuffer BackdropAt(const PanelWindow& window, const Outside& outside, int32_t width,
                                int32_t height);

  struct Hit {
    const PlacedGauge* placed;
    Gauge* gauge;
    GaugePoint point;  // in the gauge's own pixels
  };
  // The topmost placed gauge under a window pixel, and the point in its own pixels.
  std::optional<Hit> HitAt(Panel& panel, const PanelWindow& window, int32_t x, int32_t y) const;
  // A window pixel inside a placed box as the gauge's own point, through the box's scale.
  static GaugePoint ToGauge(const PlacedGauge& placed, GaugeSize natural, int32_t x, int32_t y);

  nlohmann::ordered_json Json(const Panel& panel) const;

 private:
  PanelConfig config_;
  std::vector<PanelWindow> windows_;
};

}  // namespace panel::panels
