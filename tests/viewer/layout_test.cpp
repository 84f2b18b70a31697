// SPDX-License-Identifier: MIT
// The panel's placement in the window and the mapping between window points and gauge pixels.
#include <gtest/gtest.h>

#include "host/viewer/panel_view.h"

namespace panel::viewer {
namespace {

const PanelLayout kPanel = LayOut({{430, 411}, {184, 160}});

TEST(PanelLayout, GaugesStandSideBySideTopAligned) {
  ASSERT_EQ(kPanel.slots.size(), 2u);
  EXPECT_EQ(kPanel.slots[0].left, 0);
  EXPECT_EQ(kPanel.slots[1].left, 430);
  EXPECT_EQ(kPanel.size.width, 614);
  EXPECT_EQ(kPanel.size.height, 411);
}

TEST(PanelPlacement, CrispKeepsWholeMultiplesSmoothFillsTheArea) {
  struct Case {
    int32_t areaWidth, areaHeight;
    bool smooth;
    double scale;
    int32_t left, top;
  };
  const Case cases[] = {
      {614, 411, false, 1.0, 0, 0},            // natural size
      {1300, 900, false, 2.0, 36, 39},         // room for 2.1: crisp stays at 2, centred
      {1300, 900, true, 1300.0 / 614, 0, 15},  // smooth fills the width
      {1841, 1233, false, 2.0, 306, 205},      // just short of 3
      {307, 411, false, 0.5, 0, 102},          // smaller than natural: shrinks to fit
  };
  for (const Case& c : cases) {
    const ViewPlacement view = Place(kPanel.size, 0, 0, c.areaWidth, c.areaHeight, c.smooth);
    SCOPED_TRACE(testing::Message()
                 << c.areaWidth << "x" << c.areaHeight << (c.smooth ? " smooth" : ""));
    EXPECT_NEAR(view.scale, c.scale, 1e-9);
    EXPECT_EQ(view.left, c.left);
    EXPECT_EQ(view.top, c.top);
  }
}

TEST(PanelPlacement, WindowPointsFindTheirGaugePixel) {
  const ViewPlacement view = Place(kPanel.size, 0, 0, 1300, 900, false);  // scale 2 at (36, 39)
  struct Case {
    int32_t x, y;
    size_t gauge;
    GaugePoint point;
    bool inside;
  };
  const Case cases[] = {
      {36, 39, 0, {0, 0}, true},
      {37, 40, 0, {0, 0}, true},                  // the same gauge pixel, its other corner
      {36 + 2 * 429 + 1, 39, 0, {429, 0}, true},  // the attitude director's last column
      {36 + 2 * 430, 39, 1, {0, 0}, true},        // the quadrant's first
      {36 + 2 * 430 + 46, 39 + 2 * 159, 1, {23, 159}, true},
      {36 + 2 * 500, 39 + 2 * 200, 1, {70, 200}, false},  // below the quadrant
      {36 + 2 * 614 + 10, 39, 1, {189, 0}, false},        // right of the panel
      {30, 30, 0, {-3, -5}, false},                       // above and left of it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "window point " << c.x << "," << c.y);
    const auto hit = GaugeAt(kPanel, view, c.x, c.y);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->gauge, c.gauge);
    EXPECT_EQ(hit->point.x, c.point.x);
    EXPECT_EQ(hit->point.y, c.point.y);
    EXPECT_EQ(hit->inside, c.inside);
  }
}

TEST(PanelPlacement, EveryGaugePixelMapsBackToItselfAtAnyScale) {
  for (bool smooth : {false, true})
    for (int32_t width : {614, 900, 1400, 2000}) {
      const ViewPlacement view = Place(kPanel.size, 5, 7, width, 1000, smooth);
      for (size_t gauge = 0; gauge < 2; ++gauge)
        for (int32_t y = 0; y < kPanel.slots[gauge].size.height; y += 7)
          for (int32_t x = 0; x < kPanel.slots[gauge].size.width; x += 5) {
            const GaugePoint window = WindowPointOf(kPanel, view, gauge, {x, y});
            const auto hit = GaugeAt(kPanel, view, window.x, window.y);
            ASSERT_TRUE(hit && hit->inside);
            ASSERT_EQ(hit->gauge, gauge);
            ASSERT_EQ(hit->point.x, x) << "scale " << view.scale;
            ASSERT_EQ(hit->point.y, y) << "scale " << view.scale;
            const GaugePoint held = PointOnGauge(kPanel, view, gauge, window.x, window.y);
            ASSERT_EQ(held.x, x);
            ASSERT_EQ(held.y, y);
          }
    }
}

TEST(PanelPlacement, ADragGoesOnInTheGaugeItStartedOn) {
  const ViewPlacement view = Place(kPanel.size, 0, 0, 614, 411, false);
  // Pressed on the quadrant, the pointer wanders over the attitude director and above the window.
  EXPECT_EQ(PointOnGauge(kPanel, view, 1, 100, 50).x, 100 - 430);
  EXPECT_EQ(PointOnGauge(kPanel, view, 1, 450, -30).y, -30);
}

}  // namespace
}  // namespace panel::viewer
