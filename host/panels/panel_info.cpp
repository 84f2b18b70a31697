// SPDX-License-Identifier: MIT
// Describing a loaded panel file for a person.
#include "host/panels/panel_info.h"

#include <algorithm>
#include <cstdio>

#include "host/panels/panel_layout.h"

namespace panel::panels {

namespace {

// Loads a panel file onto a panel made just for this and writes what came of it as text: a header,
// one block for each window, then the configuration lines nothing used. DescribePanel takes the
// parsed values from the layout's window configs and the sizes and boxes from the loaded windows,
// so it prints sizes as worked out rather than as written. Format builds the numeric pieces in a
// fixed buffer and keeps at most 511 characters of each. A file that cannot be loaded throws
// before a word is written.
std::string Format(const char* format, auto... values) {
  char text[512];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

}  // namespace

void DescribePanel(const std::filesystem::path& file, std::ostream& out) {
  // The layout keeps raw pointers to modules opened through this panel, so the panel is declared
  // first and destroyed last.
  Panel panel;
  const auto layout = PanelLayout::Load(file, panel);
  out << "panel " << file.string() << "\n";
  for (const PanelWindow& window : layout->Windows()) {
    const WindowConfig& config = window.config;
    if (config.untitled)
      out << Format(
          "window %02d \"%s\" (untitled: no Window%02d= line under [Window Titles], so "
          "titled by its %s; section line %d), %dx%d, %s",
          config.number, config.title.c_str(), config.number,
          config.ident.empty() ? "number" : "ident", config.sectionLine, window.Width(),
          window.Height(), config.visible ? "visible" : "hidden");
    else
      out << Format("window %02d \"%s\" (line %d, section line %d), %dx%d, %s", config.number,
                    config.title.c_str(), config.titleLine, config.sectionLine, window.Width(),
                    window.Height(), config.visible ? "visible" : "hidden");
    if (!config.ident.empty()) out << ", ident " << config.ident;
    if (config.position) out << ", position " << *config.position;
    // A lone size_mm width gets its height from the window's proportions, rounded to nearest: 200
    // on a 300x150 window gives (200 * 150 + 150) / 300 = 100.
    if (config.sizeMm && config.sizeMm->height)
      out << Format(", size_mm %d,%d", config.sizeMm->width, *config.sizeMm->height);
    else if (config.sizeMm)
      // One number is the width; the height keeps the window's proportions.
      out << Format(", size_mm %d (height %lld from the %s)", config.sizeMm->width,
                    static_cast<long long>(
                        (int64_t{config.sizeMm->width} * window.Height() + window.Width() / 2) /
                        std::max(window.Width(), 1)),
                    window.bitmap.empty() ? "box around the gauges" : "bitmap");
    if (config.windowSizeRatio) out << ", window_size_ratio " << *config.windowSizeRatio;
    out << "\n";
    out << "  background " << (window.bitmap.empty() ? "none" : window.bitmap.string()) << "\n";
    for (const PlacedGauge& placed : window.gauges) {
      // SizeOf gives null when the module has no such image; the natural width is then 0 and no
      // scale is printed.
      const BitmapSet::Size* root =
          placed.library->Bitmaps().SizeOf(static_cast<uint32_t>(placed.library->Root()->imageId));
      const int32_t natural = root ? root->width : 0;
      out << Format("  %s %s at (%d,%d) size %dx%d", placed.line.key.c_str(),
                    std::string(placed.library->GaugeName()).c_str(), placed.box.x, placed.box.y,
                    placed.box.width, placed.box.height);
      // The scale is the placed width over the natural one, so 150 from 100 prints as 1.5.
      if (natural > 0 && natural != placed.box.width)
        out << Format(" (scaled %.3g from %dx%d)", double(placed.box.width) / natural, natural,
                      root->height);
      out << Format(", %s, line %d", placed.library->FileName().c_str(), placed.line.line);
      if (!placed.line.extra.empty()) out << ", not used: " << placed.line.extra;
      out << "\n";
    }
  }
  const auto& unused = layout->Config().unused;
  out << "lines not used (" << unused.size() << ")\n";
  for (const UnusedLine& line : unused)
    out << Format("  %d [%s] %s\n", line.line, line.section.c_str(), line.text.c_str());
}

}  // namespace panel::panels
