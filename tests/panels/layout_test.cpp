// SPDX-License-Identifier: MIT
// Whole panels on the host core: gauges drawn at their placed size into the window, the panel's
// pure black showing the outside, the mouse mapped back through the scale, one module per file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "host/core/error.h"
#include "host/panels/panel_layout.h"
#include "tests/panels/panel_fixture.h"

namespace panel::panels {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Lays gauges on a panel bitmap in a temporary folder, loads that folder into a panel of the host
// core and compares the composed window, pixel by pixel, with the gauge's own picture. The mouse
// tests go the other way, from a window pixel through HitAt or ToGauge to a gauge point.
// PanelFolder writes the files; Loaded then loads them, places the gauges and runs three passes,
// in that order, before a picture is taken. The load tests at the end call PanelLayout::Load
// directly and check its errors and its file lookup.
constexpr uint32_t kPanelGrey = 0x404448;

// A panel folder with a grey background whose top rows are pure black (the windscreen).
struct PanelFolder {
  test::TempFolder folder;
  std::filesystem::path file;

  PanelFolder(const std::string& windows, int width = 700, int height = 500) {
    // The file on disk is Panel.bmp while OneWindow asks for panel.bmp, so tests that use both
    // also rely on a lookup that ignores case. Rows 0 to 9 are black: a probe at y = 5 lies in
    // them, one at y = 50 or 300 in the grey.
    test::WriteBmp(folder.Path() / "Panel.bmp", width, height,
                   [](int, int y) { return y < 10 ? 0u : kPanelGrey; });
    file = folder.Write("panel.cfg", windows);
  }
};

std::string OneWindow(const std::string& gauges) {
  return "[Window Titles]\nWindow00=Main\n[Window00]\nfile=panel.bmp\n" + gauges;
}

struct Loaded {
  // The panel must stay declared before the layout: members are built in this order, and the
  // layout's initialiser hands the panel to Load. The layout is then also destroyed first, while
  // the panel still exists.
  Panel panel{test::PanelOptionsForTests()};
  std::unique_ptr<PanelLayout> layout;

  explicit Loaded(const PanelFolder& folder) : layout(PanelLayout::Load(folder.file, panel)) {
    layout->Place(panel);
    for (int i = 0; i < 3; ++i) panel.Pass();
  }
  Framebuffer Window(size_t index, Sampling sampling = Sampling::Bilinear) {
    DrawOptions options;
    options.sampling = sampling;
    // An opaque colour unlike the panel's grey, so a pixel wrongly treated as a hole fails the
    // checks for grey.
    options.outside.colour = 0xFF123456u;
    return layout->Picture(panel, layout->Windows()[index], options);
  }
};

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// What a pixel of a box of `width` x `height` shows of `picture`, sampled bilinearly at the
// centre of the window pixel: the reference the window is probed against.
uint32_t Bilinear(const Framebuffer& picture, int width, int height, int x, int y) {
  // Maps the centre of a box pixel to a source coordinate, held between the centres of the first
  // and last source pixels. With 430 pixels stretched to 645, pixel 1 gives 1.5 * 430 / 645 - 0.5
  // = 0.5, halfway between source pixels 0 and 1, while pixel 0 gives -0.17 and is held at 0.
  auto source = [](int at, int length, int natural) {
    return std::clamp((at + 0.5) * natural / length - 0.5, 0.0, natural - 1.0);
  };
  const double sx = source(x, width, picture.width), sy = source(y, height, picture.height);
  // The cast rounds down because the clamp above leaves no negative value. On the last column or
  // row the second neighbour is the first one again, and its weight is 0 there.
  const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
  const int x1 = std::min(x0 + 1, picture.width - 1), y1 = std::min(y0 + 1, picture.height - 1);
  uint32_t out = 0;
  for (int shift : {0, 8, 16}) {
    const double top = Channel(picture.At(x0, y0), shift) * (1 - (sx - x0)) +
                       Channel(picture.At(x1, y0), shift) * (sx - x0);
    const double bottom = Channel(picture.At(x0, y1), shift) * (1 - (sx - x0)) +
                          Channel(picture.At(x1, y1), shift) * (sx - x0);
    out |= static_cast<uint32_t>(std::lround(top * (1 - (sy - y0)) + bottom * (sy - y0))) << shift;
  }
  return out;
}

bool Near(uint32_t a, uint32_t b) {
  // Allows a difference of one step in each colour channel, for rounding, and ignores the top
  // byte. The channels are unsigned, so without the casts to int a difference below zero would
  // wrap to a huge number.
  for (int shift : {0, 8, 16})
    if (std::abs(int(Channel(a, shift)) - int(Channel(b, shift))) > 1) return false;
  return true;
}

TEST(PlacedGauges, AtItsOwnSizeAGaugeIsDrawnExactlyAsAlone) {
  PanelFolder folder(OneWindow("gauge00=Vexo_EADI, 30, 40\n"));
  Loaded loaded(folder);
  const Framebuffer window = loaded.Window(0);
  const Framebuffer alone = loaded.panel.Picture(*loaded.panel.FindGauge("Vexo_EADI"));
  // The tests below write the gauge's size as plain numbers, 430 by 411; this stops at once if the
  // width is no longer that.
  ASSERT_EQ(alone.width, 430);
  for (int y = 0; y < alone.height; ++y)
    for (int x = 0; x < alone.width; ++x)
      ASSERT_EQ(window.At(30 + x, 40 + y), alone.At(x, y)) << x << "," << y;
  EXPECT_EQ(window.At(5, 300) & 0xFFFFFF, kPanelGrey);
}

TEST(PlacedGauges, AScaledGaugeIsItsPictureResampledIntoItsBox) {
  // A line with a width alone gets its height from the gauge's proportions, rounded: 411 * 645 /
  // 430 = 616.5 becomes 617, and 411 * 330 / 430 = 315.4 becomes 315. The 900 x 850 window holds
  // the largest boxes, 860 wide and 822 high, at 20, 15.
  struct Case {
    std::string line;
    Sampling sampling;
    int width, height;
  } cases[] = {
      {"gauge00=Vexo_EADI, 20, 15, 645", Sampling::Bilinear, 645, 617},  // 1.5x, height follows
      {"gauge00=Vexo_EADI, 20, 15, 330", Sampling::Bilinear, 330, 315},
      {"gauge00=Vexo_EADI, 20, 15, 500, 300", Sampling::Bilinear, 500, 300},
      {"gauge00=Vexo_EADI, 20, 15, 645, 411", Sampling::Nearest, 645, 411},
      // One side at its own length is still a scaled box, not a copy.
      {"gauge00=Vexo_EADI, 20, 15, 430, 822", Sampling::Bilinear, 430, 822},
      {"gauge00=Vexo_EADI, 20, 15, 430, 822", Sampling::Nearest, 430, 822},
      {"gauge00=Vexo_EADI, 20, 15, 860, 411", Sampling::Bilinear, 860, 411},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    PanelFolder folder(OneWindow(c.line + "\n"), 900, 850);
    Loaded loaded(folder);
    const PlacedGauge& placed = loaded.layout->Windows()[0].gauges[0];
    EXPECT_EQ(placed.box.width, c.width);
    EXPECT_EQ(placed.box.height, c.height);
    const Framebuffer window = loaded.Window(0, c.sampling);
    const Framebuffer alone = loaded.panel.Picture(*loaded.panel.FindGauge("Vexo_EADI"));
    int differing = 0;
    for (int y = 0; y < c.height; y += 7)
      for (int x = 0; x < c.width; x += 5) {
        const uint32_t shown = window.At(20 + x, 15 + y) & 0xFFFFFF;
        // The nearest source pixel is the one under the box pixel's centre, worked out in whole
        // numbers to avoid rounding errors. For 430 pixels shown as 645, x = 2 gives 5 * 430 /
        // 1290 = 1.
        const uint32_t expected = c.sampling == Sampling::Nearest
                                      ? alone.At((2 * x + 1) * alone.width / (2 * c.width),
                                                 (2 * y + 1) * alone.height / (2 * c.height)) &
                                            0xFFFFFF
                                      : Bilinear(alone, c.width, c.height, x, y);
        // Counts each sampled mismatch but reports just the first four, so a wholly wrong picture
        // does not flood the log; the count is checked after the loops.
        if (!Near(shown, expected) && ++differing < 5)
          ADD_FAILURE() << "at " << x << "," << y << std::hex << ": 0x" << shown << " not 0x"
                        << expected;
      }
    EXPECT_EQ(differing, 0);
    // The window outside the box is the panel's.
    EXPECT_EQ(window.At(20 + c.width, 14 + c.height) & 0xFFFFFF, kPanelGrey);
  }
}

TEST(PlacedGauges, PureBlackInThePanelShowsTheOutside) {
  PanelFolder folder(OneWindow("gauge00=QM_tharsis.throttles, 100, 100\n"));
  Loaded loaded(folder);
  DrawOptions options;
  options.outside.colour = 0xFF336699u;
  const PanelWindow& window = loaded.layout->Windows()[0];
  EXPECT_EQ(loaded.layout->Picture(loaded.panel, window, options).At(50, 5), 0xFF336699u);
  Framebuffer view(2, 1);
  // Two pixels stretched over the 700 of the window: the left end must show the first and the
  // right end the second. The colour set earlier stays in the options, so this also checks that an
  // image wins over it.
  view.pixels = {0xFF0000FFu, 0xFF00FF00u};
  options.outside.image = view;
  const Framebuffer withView = loaded.layout->Picture(loaded.panel, window, options);
  EXPECT_EQ(withView.At(0, 5), 0xFF0000FFu);
  EXPECT_EQ(withView.At(699, 5), 0xFF00FF00u);
  EXPECT_EQ(withView.At(50, 50) & 0xFFFFFF, kPanelGrey);
  // The gauge's own black is the gauge's, not a hole in the panel.
  const Framebuffer alone = loaded.panel.Picture(*loaded.panel.FindGauge("QM_tharsis.throttles"));
  for (int y = 0; y < alone.height; ++y)
    for (int x = 0; x < alone.width; ++x) ASSERT_EQ(withView.At(100 + x, 100 + y), alone.At(x, y));
}

TEST(PlacedGauges, WindowPixelsMapBackToTheGaugesOwnPoints) {
  PanelFolder folder(
      OneWindow("gauge00=QM_tharsis.throttles, 50, 40, 276\n"
                "gauge01=Vexo_EADI, 340, 20, 215\n"));
  Loaded loaded(folder);
  const PanelWindow& window = loaded.layout->Windows()[0];
  // The expected points follow the window pixel's centre, rounded down. In the 0.5x box, 215 x
  // 206, the first pixel gives 0.5 * 430 / 215 = 1 across but 0.5 * 411 / 206 = 0.998, so 0, down.
  // The last pixel of the 276 x 240 box is 325, 279, and column 326 is already a miss.
  struct Case {
    int x, y;
    std::string gauge;  // empty: none
    int gx, gy;
  } cases[] = {
      {50, 40, "QM_tharsis.throttles", 0, 0},
      {51, 41, "QM_tharsis.throttles", 1, 1},  // 1.5x: window 51 covers gauge 1.0..1.67
      {50 + 275, 40 + 239, "QM_tharsis.throttles", 183, 159},
      {50 + 30, 40 + 150, "QM_tharsis.throttles", 20, 100},
      {49, 40, "", 0, 0},
      {50 + 276, 40, "", 0, 0},
      {340, 20, "Vexo_EADI", 1, 0},  // 0.5x: a window pixel covers two
      {340 + 214, 20 + 205, "Vexo_EADI", 429, 410},
      {340 + 10, 20 + 33, "Vexo_EADI", 21, 66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    const auto hit = loaded.layout->HitAt(loaded.panel, window, c.x, c.y);
    // A miss returns no hit, so the loop must move on before the checks below dereference it.
    if (c.gauge.empty()) {
      EXPECT_FALSE(hit);
      continue;
    }
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gauge->Name(), c.gauge);
    EXPECT_EQ(hit->point.x, c.gx);
    EXPECT_EQ(hit->point.y, c.gy);
  }
}

// Off the box a point maps on outside the gauge, rounded down: a pixel left of or above the box
// is gauge pixel -1, never 0.
TEST(PlacedGauges, PointsOffTheBoxMapOnBelowZeroAndPastTheGauge) {
  PanelFolder folder(OneWindow("gauge00=QM_tharsis.throttles, 50, 40, 276\n"));
  Loaded loaded(folder);
  const PlacedGauge& placed = loaded.layout->Windows()[0].gauges[0];
  const GaugeSize natural = loaded.panel.FindGauge("QM_tharsis.throttles")->Size();
  const struct {
    int x, y;
    int gx, gy;
  } cases[] = {
      {49, 39, -1, -1},                // one left of and above the box (1.5x)
      {48, 38, -1, -1},                // two window pixels are still gauge pixel -1
      {47, 37, -2, -2},                //
      {50 + 276, 40 + 240, 184, 160},  // one past the box: one past the gauge
      {50, 40 + 300, 0, 200},          // well below
  };
  for (const auto& c : cases) {
    // ToGauge does no box test, which lets a drag continue outside the gauge. The quotient must be
    // rounded down, not cut towards zero: window x = 49 gives -0.5 * 184 / 276 = -0.33, which has
    // to be -1, since 0 would claim the gauge's first column.
    const GaugePoint point = PanelLayout::ToGauge(placed, natural, c.x, c.y);
    EXPECT_EQ(point.x, c.gx) << c.x << "," << c.y;
    EXPECT_EQ(point.y, c.gy) << c.x << "," << c.y;
  }
}

// The gauge on top of the others under a pixel takes it: the last placed whose box holds it and
// that is installed.
TEST(PlacedGauges, APixelReachesTheTopmostInstalledGaugeWhoseBoxHoldsIt) {
  // The quadrant (184 x 160) sits on top, just above the director and over its lower part.
  PanelFolder folder(OneWindow("gauge00=Vexo_EADI, 20, 200\n"
                               "gauge01=QM_tharsis.throttles, 20, 40\n"
                               "gauge02=QM_tharsis.throttles, 300, 500, 92\n"),
                     700, 650);
  // The first quadrant covers columns 20 to 203 and rows 40 to 199, and the director starts at row
  // 200, so the two meet without overlap. The small quadrant is 92 x 80 at half size and lies over
  // the director: pixel 310, 510 is 10 pixels into it, which gives 10.5 * 2 = 21 both ways.
  const struct {
    const char* name;
    int x, y;
    bool quadrantRemoved;
    const char* gauge;  // empty: none
    int gx, gy;
  } cases[] = {
      {"the quadrant's last row", 30, 199, false, "QM_tharsis.throttles", 10, 159},
      {"the row just below it", 30, 200, false, "Vexo_EADI", 10, 0},
      {"the column just right of it", 204, 150, false, "", 0, 0},
      {"the small quadrant over the director", 310, 510, false, "QM_tharsis.throttles", 21, 21},
      {"the same pixel, the quadrant gone", 310, 510, true, "Vexo_EADI", 290, 310},
      {"the quadrant's place, the quadrant gone", 30, 150, true, "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Loaded afresh for each case, because removing a gauge changes the panel for whatever
    // follows. Both quadrant placements belong to one gauge, so a single Remove takes both out of
    // reach of the mouse.
    Loaded loaded(folder);
    if (c.quadrantRemoved) loaded.panel.Remove(*loaded.panel.FindGauge("QM_tharsis.throttles"));
    const auto hit = loaded.layout->HitAt(loaded.panel, loaded.layout->Windows()[0], c.x, c.y);
    if (!*c.gauge) {
      EXPECT_FALSE(hit) << hit->gauge->Name();
      continue;
    }
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gauge->Name(), c.gauge);
    EXPECT_EQ(hit->point.x, c.gx);
    EXPECT_EQ(hit->point.y, c.gy);
  }
}

TEST(PlacedGauges, EveryMouseAreaIsHitThroughItsBoxAtAnyScale) {
  for (const int width : {215, 330, 430, 645, 860}) {
    SCOPED_TRACE(width);
    PanelFolder folder(OneWindow("gauge00=Vexo_EADI, 7, 11, " + std::to_string(width) + "\n"), 900,
                       900);
    Loaded loaded(folder);
    const PanelWindow& window = loaded.layout->Windows()[0];
    const Box& box = window.gauges[0].box;
    Gauge& gauge = *loaded.panel.FindGauge("Vexo_EADI");
    int areas = 0;
    for (MouseArea* area : gauge.AreaList()) {
      if (area->type != Child) continue;
      ++areas;
      // Every window pixel whose centre lies well inside the area's scaled box hits that area.
      const double sx = double(box.width) / 430, sy = double(box.height) / 411;
      for (const auto& [fx, fy] : {std::pair{0.2, 0.2}, {0.5, 0.5}, {0.8, 0.8}}) {
        // Probes three points on the area's diagonal, at 20, 50 and 80 percent, which keeps clear
        // of the edges, where rounding could land on a neighbour. At half size, an area 40 wide at
        // gauge x = 100 is probed in its middle at box x = 120 * 0.5 = 60, which maps back to 121.
        const int x = box.x + static_cast<int>((area->box.x + fx * area->box.width) * sx);
        const int y = box.y + static_cast<int>((area->box.y + fy * area->box.height) * sy);
        const auto hit = loaded.layout->HitAt(loaded.panel, window, x, y);
        ASSERT_TRUE(hit);
        EXPECT_EQ(gauge.HitArea(hit->point, area->eventMask), area)
            << loaded.panel.FindGauge("Vexo_EADI")->Library().AreaName(area) << " at " << x << ","
            << y;
      }
    }
    // Without this count the test would pass with no area probed at all.
    EXPECT_EQ(areas, 5);
  }
}

TEST(PlacedGauges, AGaugePlacedTwiceIsOneModuleWithOneState) {
  PanelFolder folder(
      "[Window Titles]\nWindow00=Main\nWindow01=Quadrant\n"
      "[Window00]\nfile=panel.bmp\ngauge00=QM_tharsis.throttles, 10, 20\n"
      "gauge01=QM_tharsis.throttles, 300, 20, 92\n"
      "[Window01]\nsize_mm=276,240\ngauge00=QM_tharsis.throttles!QM_tharsis.throttles, 0, 0, "
      "276\n");
  Loaded loaded(folder);
  ASSERT_EQ(loaded.panel.Gauges().size(), 1u);
  Gauge& gauge = *loaded.panel.Gauges()[0];
  const Framebuffer before = loaded.panel.Picture(gauge);
  // A lever pulled in the large window moves in every placement.
  const PanelWindow& large = loaded.layout->Windows()[1];
  // The large window shows the gauge at 1.5x, so this pixel is gauge point 20, 150.
  const auto press = loaded.layout->HitAt(loaded.panel, large, 30, 225);
  ASSERT_TRUE(press);
  MouseArea* area = gauge.HitArea(press->point, LeftDrag);
  ASSERT_TRUE(area);
  // Drags upwards in twelve steps of 15 window pixels, 10 gauge pixels each, with a pass after
  // each step. The points come from the box that was pressed, not from a new HitAt.
  for (int y = 225; y >= 60; y -= 15) {
    loaded.panel.DragTo(gauge, *area, PanelLayout::ToGauge(*press->placed, gauge.Size(), 30, y));
    loaded.panel.Pass();
  }
  const Framebuffer after = loaded.panel.Picture(gauge);
  // If the lever had not moved, the comparisons below would prove nothing about shared state.
  ASSERT_NE(before.pixels, after.pixels);
  const Framebuffer main = loaded.Window(0);
  for (int y = 0; y < after.height; ++y)
    for (int x = 0; x < after.width; ++x) ASSERT_EQ(main.At(10 + x, 20 + y), after.At(x, y));
  const Framebuffer small = Resample(after, 92, 80, Sampling::Bilinear);
  for (int y = 0; y < small.height; ++y)
    for (int x = 0; x < small.width; ++x) ASSERT_EQ(main.At(300 + x, 20 + y), small.At(x, y));
}

TEST(PanelLoad, RefusalsNameTheLineOfThePanelFile) {
  struct Case {
    std::string text;
    int line;
    std::string message;
  } cases[] = {
      {OneWindow("gauge00=NoSuchGauge, 1, 2\n"), 5, "unknown gauge NoSuchGauge: "},
      {OneWindow("gauge00=Vexo_EADI!Throttles, 1, 2\n"), 5,
       "unknown gauge Throttles: Vexo_EADI.gau holds gauge Vexo_EADI"},
      {"[Window Titles]\nWindow00=Main\n[Window00]\nfile=missing.bmp\n", 4, "no bitmap "},
      {"[Window Titles]\nWindow00=Main\n[Window00]\nfile=panel.cfg\n", 4, "cannot read the bitmap"},
      {"[Window Titles]\nWindow00=Main\n\n[Window00]\nvisible=1\n", 4, "it has no size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PanelFolder folder(c.text);
    Panel panel(test::PanelOptionsForTests());
    try {
      PanelLayout::Load(folder.file, panel);
      // Reached only if Load did not throw. An exception that is not an Error passes the handler
      // and fails the test too.
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_THAT(error.what(),
                  StartsWith(folder.file.string() + ":" + std::to_string(c.line) + ": "));
      EXPECT_THAT(error.what(), HasSubstr(c.message));
    }
  }
}

TEST(PanelLoad, ABitmapNamedInAnotherCaseIsFound) {
  PanelFolder folder("[Window Titles]\nWindow00=Main\n[Window00]\nFILE=PANEL.BMP\n");
  Panel panel(test::PanelOptionsForTests());
  // Loading alone settles the window's size and bitmap, so no placing or passes are needed. The
  // name checked is the one on disk, not the one the panel file spells.
  const auto layout = PanelLayout::Load(folder.file, panel);
  EXPECT_EQ(layout->Windows()[0].Width(), 700);
  EXPECT_EQ(layout->Windows()[0].bitmap.filename(), "Panel.bmp");
}

}  // namespace
}  // namespace panel::panels
