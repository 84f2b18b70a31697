// The panel's place and scale in the window, and window points mapped to gauge pixels.
#include "host/viewer/panel_view.h"

#include <algorithm>
#include <cmath>

namespace panel::viewer {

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
  if (panel.width <= 0 || panel.height <= 0 || areaWidth <= 0 || areaHeight <= 0) return view;
  const double fit = std::min(static_cast<double>(areaWidth) / panel.width,
                              static_cast<double>(areaHeight) / panel.height);
  view.scale = smooth || fit < 1.0 ? fit : std::floor(fit);
  view.width = static_cast<int32_t>(std::lround(panel.width * view.scale));
  view.height = static_cast<int32_t>(std::lround(panel.height * view.scale));
  view.left = areaLeft + (areaWidth - view.width) / 2;
  view.top = areaTop + (areaHeight - view.height) / 2;
  return view;
}

namespace {

// Window coordinates are bounded by the window; anything past ±2^30 is not a real pointer.
int32_t FloorToPixel(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int32_t>(std::floor(std::clamp(value, -1073741824.0, 1073741824.0)));
}

}  // namespace

std::optional<GaugeHit> GaugeAt(const PanelLayout& layout, const ViewPlacement& view,
                                int32_t windowX, int32_t windowY) {
  if (layout.slots.empty() || !(view.scale > 0)) return std::nullopt;
  const int32_t panelX = FloorToPixel((windowX - view.left) / view.scale);
  const int32_t panelY = FloorToPixel((windowY - view.top) / view.scale);
  size_t gauge = 0;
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
  if (!(view.scale > 0)) return {0, 0};
  return {FloorToPixel((windowX - view.left) / view.scale) - layout.slots.at(gauge).left,
          FloorToPixel((windowY - view.top) / view.scale)};
}

GaugePoint WindowPointOf(const PanelLayout& layout, const ViewPlacement& view, size_t gauge,
                         GaugePoint point) {
  const double panelX = layout.slots.at(gauge).left + point.x + 0.5;
  const double panelY = point.y + 0.5;
  return {FloorToPixel(view.left + panelX * view.scale),
          FloorToPixel(view.top + panelY * view.scale)};
}

}  // namespace panel::viewer
