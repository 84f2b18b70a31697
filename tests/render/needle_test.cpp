// SPDX-License-Identifier: MIT
// The needle: a bitmap turned about a pivot that may lie far outside it, probed at set angles.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "host/render/texture_sampling.h"
#include "tests/render/scene_builder.h"

namespace panel::testing {
namespace {

constexpr GaugeSize kFrame{430, 411};
constexpr GaugePoint kPivot{216, 188};
constexpr uint32_t kUnder = 0xFF070707u;

class NeedleTest : public ::testing::TestWithParam<RenderPath> {
 protected:
  // The bank pointer: a 13x17 triangle pointing right, turning about a point 100 pixels to its
  // left.
  Framebuffer DrawBankPointer(double angle) {
    SceneBuilder builder;
    builder.AddBitmap(0x1010, BitmapPainter(13, 17).RightTriangle(kRed).Done());
    builder.AddNeedle(0x1010, kPivot, {-100, 9}, Transparent | Erase | Bright);
    builder.LastValues().angle = angle;
    return Render(builder, GetParam(), kFrame, kUnder);
  }
};

bool IsRed(const Framebuffer& frame, double x, double y) {
  const uint32_t rgb =
      Rgb(frame.At(static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(y))));
  return rgb == kRed;
}

// Red enough to be the pointer's inside rather than its filtered rim.
bool Reddish(const Framebuffer& frame, double x, double y) {
  const uint32_t rgb =
      Rgb(frame.At(static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(y))));
  return (rgb >> 16) >= 160 && ((rgb >> 8) & 0xFF) <= 90 && (rgb & 0xFF) <= 90;
}

bool Touched(const Framebuffer& frame, double x, double y) {
  return frame.At(static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(y))) !=
         kUnder;
}

// Where a point of the bitmap lands once turned: along the pointer's axis at `along` pixels from
// the pivot and `across` pixels to its right-hand side.
struct Probe {
  double x, y;
};
Probe OnPointer(double angle, double along, double across) {
  const double a = angle * M_PI / 180.0;
  return {kPivot.x + along * std::cos(a) - across * std::sin(a),
          kPivot.y + along * std::sin(a) + across * std::cos(a)};
}

TEST_P(NeedleTest, BankPointerAtMinus90StandsAboveThePivotPointingUp) {
  const Framebuffer frame = DrawBankPointer(-90);
  // Base 100 pixels above the pivot, as wide as the bitmap is high; tip 113 pixels above it.
  EXPECT_TRUE(IsRed(frame, 215, 87));
  EXPECT_TRUE(IsRed(frame, 209, 87));
  EXPECT_TRUE(IsRed(frame, 222, 87));
  EXPECT_TRUE(IsRed(frame, 215, 77));
  EXPECT_FALSE(IsRed(frame, 209, 77));  // the tip is narrow
  EXPECT_FALSE(IsRed(frame, 222, 77));
  EXPECT_FALSE(IsRed(frame, 215, 73));
  EXPECT_FALSE(IsRed(frame, 215, 90));
  // Nothing where the unturned bitmap would lie, nothing below the pivot's row.
  for (int32_t y = 0; y < kFrame.height; ++y)
    for (int32_t x = 0; x < kFrame.width; ++x)
      if (IsRed(frame, x, y)) {
        ASSERT_LT(y, 89) << x << "," << y;
        ASSERT_GE(y, 74) << x << "," << y;
        ASSERT_LE(std::abs(x - 215.5), 9.0) << x << "," << y;
      }
}

TEST_P(NeedleTest, PositiveAnglesTurnClockwise) {
  for (const double angle : {-60.0, -30.0, 0.0, 45.0, 90.0, 180.0}) {
    const Framebuffer frame = DrawBankPointer(angle);
    const Probe base = OnPointer(angle, 102, -0.5);
    const Probe tip = OnPointer(angle, 109.5, -0.5);
    const Probe wide = OnPointer(angle, 102.5, 4.5);
    const Probe narrowTip = OnPointer(angle, 111.5, 5);
    const Probe beyond = OnPointer(angle, 116, -0.5);
    EXPECT_TRUE(Reddish(frame, base.x, base.y)) << angle;
    EXPECT_TRUE(Reddish(frame, tip.x, tip.y)) << angle;
    EXPECT_TRUE(Reddish(frame, wide.x, wide.y)) << angle;
    EXPECT_FALSE(Touched(frame, narrowTip.x, narrowTip.y)) << angle;
    EXPECT_FALSE(Touched(frame, beyond.x, beyond.y)) << angle;
    const Probe behindPivot = OnPointer(angle, -106, -0.5);
    EXPECT_FALSE(Touched(frame, behindPivot.x, behindPivot.y)) << angle;
  }
}

TEST_P(NeedleTest, AngleZeroDrawsTheBitmapAsStored) {
  SceneBuilder builder;
  const Bitmap stored = BitmapPainter(13, 17).RightTriangle(kRed).Set(0, 0, kGreen).Done();
  builder.AddBitmap(0x1010, stored);
  builder.AddNeedle(0x1010, kPivot, {-100, 9}, Transparent);
  const Framebuffer frame = Render(builder, GetParam(), kFrame, kUnder);
  for (int32_t y = 0; y < 17; ++y)
    for (int32_t x = 0; x < 13; ++x) {
      const uint32_t expected = stored.Pixel(x, y) == kBlack ? Rgb(kUnder) : stored.Pixel(x, y);
      ASSERT_EQ(Rgb(frame.At(316 + x, 179 + y)), expected) << x << "," << y;
    }
}

TEST_P(NeedleTest, QuarterTurnsLandOnWholePixels) {
  // Without the Transparent flag the whole bitmap shows; at a quarter turn it must keep its exact
  // colours, with no filtered fringe.
  SceneBuilder builder;
  builder.AddBitmap(1, BitmapPainter(4, 2, kGreen).Fill(0, 0, 4, 1, kBlue).Done());
  builder.AddNeedle(1, {20, 20}, {0, 0}, 0);
  builder.LastValues().angle = 90;
  const Framebuffer frame = Render(builder, GetParam(), {40, 40}, kUnder);
  for (int32_t along = 0; along < 4; ++along) {
    EXPECT_EQ(Rgb(frame.At(19, 20 + along)), kBlue) << along;   // the top row now on the right
    EXPECT_EQ(Rgb(frame.At(18, 20 + along)), kGreen) << along;  // the lower row left of it
  }
  EXPECT_EQ(frame.At(20, 20), kUnder);
  EXPECT_EQ(frame.At(17, 20), kUnder);
  EXPECT_EQ(frame.At(19, 24), kUnder);
}

// Needles of every size and colour, see-through or not, at any angle and place, over a frame of
// noise and within any area: the vector level lays exactly what the scalar one lays.
TEST(NeedleLevels, EveryLevelLaysWhatTheScalarFormLays) {
  if (render::SupportedSimd(render::SimdLevel::Avx2) != render::SimdLevel::Avx2)
    GTEST_SKIP() << "this processor has no avx2";
  std::mt19937 random(2024);
  std::uniform_int_distribution<int32_t> byte(0, 255), place(-60, 160), size(1, 40);
  std::uniform_real_distribution<double> angle(-400.0, 400.0);
  constexpr GaugeSize kSmallFrame{120, 100};
  for (int needle = 0; needle < 300; ++needle) {
    const int32_t width = needle % 7 == 0 ? 13 : size(random);
    const int32_t height = needle % 7 == 0 ? 17 : size(random);
    BitmapPainter painter(width, height, needle % 3 == 0 ? kBlack : kRed);
    for (int k = 0; k < 12; ++k)
      painter.Fill(byte(random) % width, byte(random) % height, 1 + byte(random) % width,
                   1 + byte(random) % height,
                   k % 4 == 0 ? kBlack
                              : static_cast<uint32_t>(byte(random) << 16 | byte(random) << 8 |
                                                      byte(random)));
    SceneBuilder builder;
    builder.AddBitmap(1, painter.Done());
    builder.AddNeedle(1, {place(random), place(random)}, {place(random) / 3, place(random) / 3},
                      needle % 2 == 0 ? uint32_t{Transparent} : 0u);
    const double angles[] = {0.0, 90.0, -135.0, angle(random)};
    builder.LastValues().angle = angles[needle % 4];
    Framebuffer under(kSmallFrame.width, kSmallFrame.height);
    for (uint32_t& pixel : under.pixels)
      pixel = render::kOpaque |
              static_cast<uint32_t>(byte(random) << 16 | byte(random) << 8 | byte(random));
    const int32_t left = byte(random) % kSmallFrame.width, top = byte(random) % kSmallFrame.height;
    const render::PixelRect area =
        needle % 5 == 0 ? render::PixelRect{0, 0, kSmallFrame.width, kSmallFrame.height}
                        : render::PixelRect{left, top, left + 1 + byte(random) % 90,
                                            top + 1 + byte(random) % 90};
    Framebuffer expected = under, actual = under;
    Renderer({.path = RenderPath::Fast, .simd = render::SimdLevel::Scalar})
        .DrawWithin(builder.Scene(), expected, area);
    Renderer({.path = RenderPath::Fast, .simd = render::SimdLevel::Avx2})
        .DrawWithin(builder.Scene(), actual, area);
    ASSERT_TRUE(actual.pixels == expected.pixels)
        << "needle " << needle << ": " << width << "x" << height << " at angle "
        << builder.LastValues().angle << " within " << area.left << "," << area.top << " to "
        << area.right << "," << area.bottom;
  }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, NeedleTest,
                         ::testing::Values(RenderPath::Generic, RenderPath::Fast),
                         [](const auto& info) { return PathName(info.param); });

}  // namespace
}  // namespace panel::testing
