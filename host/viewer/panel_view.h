// SPDX-License-Identifier: MIT
// Where the panel sits in the window: the gauges side by side at one scale, and the way back from
// a window pixel to a gauge pixel.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "frame/gauge.h"

namespace panel::viewer {

// The panel picture: the gauges in load order, left to right, top-aligned (as Panel::PanelPicture
// composes them).
struct GaugeSlot {
  int32_t left = 0;  // panel pixels from the panel's left edge
  GaugeSize size{};
};

struct PanelLayout {
  std::vector<GaugeSlot> slots;
  GaugeSize size{};  // the whole panel picture
};

PanelLayout LayOut(const std::vector<GaugeSize>& gaugeSizes);

// The panel as shown: scale and the window point of the panel's top-left corner.
struct ViewPlacement {
  double scale = 1.0;   // as chosen; the drawn size is rounded to whole window pixels
  double scaleX = 1.0;  // window pixels per panel pixel as drawn
  double scaleY = 1.0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;  // the panel's size on the window
  int32_t height = 0;
};

// The largest scale at which the panel fits the area (width x height at areaLeft, areaTop),
// centred in it. Crisp scaling keeps whole multiples (1, 2, 3, ...) so every gauge pixel becomes a
// square of window pixels; below a whole multiple it shrinks to fit. Smooth scaling uses the exact
// fit.
ViewPlacement Place(GaugeSize panel, int32_t areaLeft, int32_t areaTop, int32_t areaWidth,
                    int32_t areaHeight, bool smooth);

struct GaugeHit {
  size_t gauge;      // index into the layout's slots
  GaugePoint point;  // gauge pixels
  bool inside;       // the point lies on the gauge
};

// The gauge pixel under a window pixel: the gauge whose column holds the pixel's centre, and the
// gauge pixel drawn there. A point beside or below the panel still maps to
// the nearest gauge column, with `inside` false, as a held button goes on dragging there.
std::optional<GaugeHit> GaugeAt(const PanelLayout& layout, const ViewPlacement& view,
                                int32_t windowX, int32_t windowY);

// A window point in the pixels of one given gauge, wherever the pointer is: a held button drags on
// in the gauge it was pressed on.
GaugePoint PointOnGauge(const PanelLayout& layout, const ViewPlacement& view, size_t gauge,
                        int32_t windowX, int32_t windowY);

// The first window pixel (top-left) on which the gauge pixel is drawn: the inverse of GaugeAt.
GaugePoint WindowPointOf(const PanelLayout& layout, const ViewPlacement& view, size_t gauge,
                         GaugePoint point);

}  // namespace panel::viewer
