// SPDX-License-Identifier: MIT
// Static images, sliders, icons and hidden elements, drawn by both paths and probed pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "tests/render/scene_builder.h"

namespace panel::testing {
namespace {

// Tall enough for a slider to travel from its rest row 100 up to row 5 and down to row 124, and
// wide enough to leave a free column beside the 54 pixel icon drawn at column 5.
constexpr GaugeSize kFrame{64, 160};
// Opaque and not black, so a pixel left alone can be told from one painted black.
constexpr uint32_t kUnder = 0xFF2040A0u;  // what the frame holds before the draw

class ImageTest : public ::testing::TestWithParam<RenderPath> {
 protected:
  // Every draw starts from a frame filled with kUnder, on whichever path the suite is running.
  Framebuffer Draw(SceneBuilder& builder) { return Render(builder, GetParam(), kFrame, kUnder); }
};

// The top-left corner of the only pixels of a colour in the frame, if any.
std::optional<GaugePoint> FirstOf(const Framebuffer& frame, uint32_t rgb) {
  // Rows are scanned from the top and each from the left, so the hit is the top-left corner only
  // where the colour forms an upright rectangle. For other shapes it is the leftmost pixel of the
  // topmost row.
  for (int32_t y = 0; y < frame.height; ++y)
    for (int32_t x = 0; x < frame.width; ++x)
      if (Rgb(frame.At(x, y)) == rgb) return GaugePoint{x, y};
  return std::nullopt;
}

// 0x010101 is the nearest grey to black and must still be drawn: a test for "dark enough" instead
// of exactly zero would fail here. Without the flag, black is painted like any other colour.
TEST_P(ImageTest, TransparentSkipsOnlyPureBlack) {
  const struct {
    uint32_t flags;
    std::array<uint32_t, 4> expected;
  } cases[] = {
      {Transparent, {Rgb(kUnder), 0x010101, kRed, Rgb(kUnder)}},
      {Transparent | Erase | Bright, {Rgb(kUnder), 0x010101, kRed, Rgb(kUnder)}},
      {0, {kBlack, 0x010101, kRed, kBlack}},
  };
  for (const auto& c : cases) {
    SceneBuilder builder;
    builder.AddBitmap(7, BitmapPainter(4, 1).Set(1, 0, 0x010101).Set(2, 0, kRed).Done());
    builder.AddImage(7, {5, 6}, c.flags);
    const Framebuffer frame = Draw(builder);
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(Rgb(frame.At(5 + x, 6)), c.expected[x]) << "flags " << c.flags << " pixel " << x;
    // The bitmap covers columns 5 to 8, so column 9 must keep its old value, top byte included.
    EXPECT_EQ(frame.At(9, 6), kUnder);
  }
}

TEST_P(ImageTest, SliderMovesByValueTimesScaleToTheNearestPixel) {
  const double lever = -95.0 / 16384.0;  // a throttle lever: 95 rows over the forward range
  const struct {
    double xValue, xScale, yValue, yScale;
    // The expected corner is the rest position plus value times scale, rounded once as a sum with
    // halves going up in value. For -4096 the row is 100 + 23.75 = 123.75, so 124. Rounding the
    // offset alone, with halves away from zero, would turn -2.5 into -3 and give column 7 instead
    // of 8.
    GaugePoint top;
  } cases[] = {
      {0, 0, 0, lever, {10, 100}},     {0, 0, 16384, lever, {10, 5}},
      {0, 0, -4096, lever, {10, 124}},  // 123.75 in reverse
      {0, 0, 8192, lever, {10, 53}},    // 52.5: halves go down the screen
      {0, 0, 1, lever, {10, 100}},     {2.5, 1, 0, 0, {13, 100}},
      {-2.5, 1, 0, 0, {8, 100}},  // 7.5 rounds to 8, as 10 + (-2.5) would
      {-2.5, 2, 3.25, -4, {5, 87}},    {4, 0.3, 0, 0, {11, 100}},
  };
  for (const auto& c : cases) {
    SceneBuilder builder;
    builder.AddBitmap(3, BitmapPainter(3, 3, kRed).Done());
    builder.AddSlider(3, {10, 100}, c.xScale, c.yScale);
    builder.LastValues().x = c.xValue;
    builder.LastValues().y = c.yValue;
    const auto found = FirstOf(Draw(builder), kRed);
    // Has to end the test on failure, as the lines below read the corner out of the optional.
    ASSERT_TRUE(found) << "x " << c.xValue << " y " << c.yValue;
    EXPECT_EQ(found->x, c.top.x) << "x " << c.xValue << " times " << c.xScale;
    EXPECT_EQ(found->y, c.top.y) << "y " << c.yValue << " times " << c.yScale;
  }
}

TEST_P(ImageTest, SliderValuesThatAreNoNumbersStayDefined) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    // With a scale of 1e10 even the finite 1e300 overflows to infinity when multiplied, so it must
    // vanish just as an infinite value does. One infinite axis is enough to hide the slider.
    double x, y;
    bool drawn;
  } cases[] = {{nan, nan, true}, {inf, 0, false}, {0, -inf, false}, {1e300, 1e300, false}};
  for (const auto& c : cases) {
    SceneBuilder builder;
    builder.AddBitmap(3, BitmapPainter(3, 3, kRed).Done());
    builder.AddSlider(3, {10, 100}, 1e10, 1e10);
    builder.LastValues().x = c.x;
    builder.LastValues().y = c.y;
    const auto found = FirstOf(Draw(builder), kRed);
    EXPECT_EQ(found.has_value(), c.drawn) << c.x << ", " << c.y;
    // EXPECT_EQ lets the test go on after a mismatch, so the corner is read only if there is one.
    if (found && c.drawn) {
      EXPECT_EQ(found->y, 100);  // not a number: drawn at rest
    }
  }
}

TEST_P(ImageTest, IconShowsTheBitmapThreeIdsOnPerStateWhateverItsSize) {
  SceneBuilder builder;
  builder.AddBitmap(0x6900, BitmapPainter(36, 33).Done());
  builder.AddBitmap(0x6903, BitmapPainter(54, 50, kYellow).Set(0, 0, kRed).Done());
  builder.AddIcon(0x6900, {5, 20});
  // State 1 picks 0x6900 + 3 = 0x6903. States 2 and -1 would need 0x6906 and 0x68FD, which were
  // never added, and must draw nothing. The first yellow pixel is at column 6 because the bitmap's
  // own corner, at column 5, is red.
  const struct {
    int32_t state;
    std::optional<GaugePoint> yellowAt;
  } cases[] = {
      {0, std::nullopt},  // all black and see-through: the alert is blank
      {1, GaugePoint{6, 20}},
      {2, std::nullopt},  // no bitmap for this state
      {-1, std::nullopt},
  };
  for (const auto& c : cases) {
    builder.LastValues().state = c.state;
    const Framebuffer frame = Draw(builder);
    EXPECT_EQ(FirstOf(frame, kYellow).has_value(), c.yellowAt.has_value()) << "state " << c.state;
    if (!c.yellowAt) continue;
    EXPECT_EQ(Rgb(frame.At(5, 20)), kRed);
    // The larger state-1 bitmap is drawn whole from the same corner.
    EXPECT_EQ(Rgb(frame.At(5 + 53, 20 + 49)), kYellow);
    // The 54x50 bitmap ends at column 58 and row 69; one step further either way must be
    // untouched.
    EXPECT_EQ(frame.At(5 + 54, 20 + 49), kUnder);
    EXPECT_EQ(frame.At(5 + 53, 20 + 50), kUnder);
  }
}

TEST_P(ImageTest, HiddenElementIsSkippedWhileItsChildrenDraw) {
  SceneBuilder builder;
  builder.AddBitmap(1, BitmapPainter(20, 20, kRed).Done());
  builder.AddBitmap(2, BitmapPainter(4, 4, kGreen).Done());
  builder.AddImage(1, {0, 0});
  // The child lies inside the parent's 20x20 square, so pixel (8, 8) shows green when the child
  // draws and red when only the parent does.
  builder.AddSlider(2, {8, 8}, 1, 1);  // the image's child
  builder.Values(0).hidden = true;
  Framebuffer frame = Draw(builder);
  EXPECT_FALSE(FirstOf(frame, kRed));
  EXPECT_EQ(Rgb(frame.At(8, 8)), kGreen);

  builder.Values(0).hidden = false;
  builder.Values(1).hidden = true;
  frame = Draw(builder);
  EXPECT_EQ(Rgb(frame.At(8, 8)), kRed);
  EXPECT_FALSE(FirstOf(frame, kGreen));
}

TEST_P(ImageTest, ImagesPartlyOutsideTheFrameAreClipped) {
  SceneBuilder builder;
  builder.AddBitmap(1, BitmapPainter(10, 10, kRed).Set(9, 9, kGreen).Set(0, 0, kBlue).Done());
  // Only one pixel of each copy is inside: the green (9, 9) lands on (0, 0), and the blue (0, 0)
  // lands on the last column and row.
  builder.AddImage(1, {-9, -9});
  builder.AddImage(1, {kFrame.width - 1, kFrame.height - 1});
  const Framebuffer frame = Draw(builder);
  EXPECT_EQ(Rgb(frame.At(0, 0)), kGreen);
  EXPECT_EQ(Rgb(frame.At(kFrame.width - 1, kFrame.height - 1)), kBlue);
  EXPECT_EQ(frame.At(1, 1), kUnder);
}

// A see-through image mostly of black margin puts down its shown pixels and nothing else, wherever
// it lies against the frame's edges; one all black puts down nothing.
TEST_P(ImageTest, SeeThroughImagesPutDownTheirShownPixelsWhereverTheyLie) {
  // Both corner cases cut through the shown pixels. At (-5, -6) the green one falls outside and
  // the blue block starts exactly at (0, 0); at the bottom right only one pixel of the blue block
  // is left and the red one is lost.
  const struct {
    const char* what;
    GaugePoint at;
    bool blank;
  } cases[] = {
      {"inside", {20, 30}, false},
      {"over the top left corner", {-5, -6}, false},
      {"over the bottom right corner", {kFrame.width - 6, kFrame.height - 7}, false},
      {"wholly black", {20, 30}, true},
  };
  for (const auto& c : cases) {
    SceneBuilder builder;
    BitmapPainter painter(12, 14, kBlack);
    if (!c.blank) painter.Set(3, 2, kGreen).Set(8, 11, kRed).Fill(5, 6, 3, 2, kBlue);
    builder.AddBitmap(4, painter.Done());
    builder.AddImage(4, c.at);
    const Framebuffer frame = Draw(builder);
    const Bitmap& bitmap = painter.Done();
    for (int32_t y = 0; y < frame.height; ++y)
      for (int32_t x = 0; x < frame.width; ++x) {
        // Each frame pixel is traced back to the bitmap, and a place outside it counts as black,
        // so margin and surroundings share one expectation: the old pixel, unchanged.
        const int32_t bx = x - c.at.x, by = y - c.at.y;
        const bool on = bx >= 0 && by >= 0 && bx < bitmap.width && by < bitmap.height;
        const uint32_t shown = on ? bitmap.Pixel(bx, by) & 0xFFFFFFu : kBlack;
        // Shown pixels must come out with a full top byte, whatever the bitmap holds there.
        const uint32_t expected = shown == kBlack ? kUnder : (0xFF000000u | shown);
        ASSERT_EQ(frame.At(x, y), expected) << c.what << " at " << x << "," << y;
      }
  }
}

// Each test above runs once per path, with the path's name in the test's name, so a failure tells
// which of the two drew wrongly.
INSTANTIATE_TEST_SUITE_P(BothPaths, ImageTest,
                         ::testing::Values(RenderPath::Generic, RenderPath::Fast),
                         [](const auto& info) { return PathName(info.param); });

}  // namespace
}  // namespace panel::testing
