// SPDX-License-Identifier: MIT
// The panel's place and scale in the window, and window points mapped to gauge pixels.
#include "host/viewer/panel_view.h"

#include <algorithm>
#include <cmath>

namespace panel::viewer {

// Lays gauges side by side, fits that picture into a window area and converts points both ways.
// LayOut builds the slots, Place derives the drawn size and scales, and the three point functions
// need both results, from the same layout, to agree with the picture.
PanelLayout LayOut(const std::vector<GaugeSize>& gaugeSizes) {
  PanelLayout layout;
  for (const GaugeSize& size : gaugeSizes) {
    layout.slots.push_back({layout.size.width, size});
    layout.size.width += size.width;
    layout.size.height = std::max(layout.size.height, size.height);
  }
  return layout;
}

ViewPlacement Place(GaugeSize panel, int32_t areaLeft, int32_t areaTop, int32_t areaWidth,
                    int32_t areaHeight, bool smooth) {
  ViewPlacement view;
  view.left = areaLeft;
  view.top = areaTop;
  // An empty panel or area returns early with zero size, before the divisions below.
  if (panel.width <= 0 || panel.height <= 0 || areaWidth <= 0 || areaHeight <= 0) return view;
  const double fit = std::min(static_cast<double>(areaWidth) / panel.width,
                              static_cast<double>(areaHeight) / panel.height);
  // A 300x200 panel in a 1000x500 area has a fit of 2.5. Crisp scaling takes 2 and draws 600x400
  // at offset (200, 50); smooth scaling keeps 2.5.
  view.scale = smooth || fit < 1.0 ? fit : std::floor(fit);
  view.width = static_cast<int32_t>(std::lround(panel.width * view.scale));
  view.height = static_cast<int32_t>(std::lround(panel.height * view.scale));
  // Taken from the rounded size, so pointer mapping matches what is drawn: 101 pixels at 0.5
  // become 51, giving 0.505.
  view.scaleX = static_cast<double>(view.width) / panel.width;
  view.scaleY = static_cast<double>(view.height) / panel.height;
  view.left = areaLeft + (areaWidth - view.width) / 2;
  view.top = areaTop + (areaHeight - view.height) / 2;
  return view;
}

namespace {

// Window coordinates are bounded by the window; anything past ±2^30 is not a real pointer.
int32_t FloorToPixel(double value) {
  // Converting NaN or an out-of-range double to int32_t is undefined, hence this test and the
  // clamp.
  if (!std::isfinite(value)) return 0;
  return static_cast<int32_t>(std::floor(std::clamp(value, -1073741824.0, 1073741824.0)));
}

}  // namespace

std::optional<GaugeHit> GaugeAt(const PanelLayout& layout, const ViewPlacement& view,
                                int32_t windowX, int32_t windowY) {
  if (layout.slots.empty() || !(view.scaleX > 0) || !(view.scaleY > 0)) return std::nullopt;
  // Half a pixel is added to aim at the centre: with left 200 and scale 2, window x 205 gives
  // 2.75, so panel pixel 2.
  const int32_t panelX = FloorToPixel((windowX + 0.5 - view.left) / view.scaleX);
  const int32_t panelY = FloorToPixel((windowY + 0.5 - view.top) / view.scaleY);
  size_t gauge = 0;
  // Stops at the last slot, so points right of the panel belong to it.
  while (gauge + 1 < layout.slots.size() &&
         panelX >= layout.slots[gauge].left + layout.slots[gauge].size.width)
    ++gauge;
  const GaugeSlot& slot = layout.slots[gauge];
  const GaugePoint point{panelX - slot.left, panelY};
  const bool inside =
      point.x >= 0 && point.y >= 0 && point.x < slot.size.width && point.y < slot.size.height;
  return GaugeHit{gauge, point, inside};
}

GaugePoint PointOnGauge(const PanelLayout& layout, const ViewPlacement& view, size_t gauge,
                        int32_t windowX, int32_t windowY) {
  if (!(view.scaleX > 0) || !(view.scaleY > 0)) return {0, 0};
  // at() throws on a gauge index outside the layout.
  return {FloorToPixel((windowX + 0.5 - view.left) / view.scaleX) - layout.slots.at(gauge).left,
          FloorToPixel((windowY + 0.5 - view.top) / view.scaleY)};
}

namespace {

// The first window pixel whose centre lies in the drawn span of a panel pixel.
int32_t WindowPixelOf(double origin, double scale, double panelPixel) {
  // With origin 200 and scale 2, panel pixel 3 starts at 206; window pixel 206 has its centre at
  // 206.5, inside the span.
  const double start = origin + panelPixel * scale;
  return FloorToPixel(std::ceil(start - 0.5));
}

}  // namespace

GaugePoint WindowPointOf(const PanelLayout& layout, const ViewPlacement& view, size_t gauge,
                         GaugePoint point) {
  return {WindowPixelOf(view.left, view.scaleX, layout.slots.at(gauge).left + point.x),
          WindowPixelOf(view.top, view.scaleY, point.y)};
}

}  // namespace panel::viewer
