// SPDX-License-Identifier: MIT
// The real attitude director loaded through the host core and drawn by both paths.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "host/core/panel.h"
#include "tests/render/scene_builder.h"

namespace panel::testing {
namespace {

constexpr uint32_t kBankPointerRed = 0xD23232;

class ModuleFrameTest : public ::testing::Test {
 protected:
  // Each test gets its own panel, so variables set by one test never reach the next.
  void SetUp() override {
    panel_ = std::make_unique<Panel>();
    gauge_ = &panel_->Load("Vexo_EADI");
  }

  // Flies the attitude, runs one pass and returns the scene it left.
  const GaugeScene& Fly(double pitch, double bank) {
    // The reference returned is to the gauge's own scene, so draw or copy it before flying again.
    VariableStore& variables = panel_->Variables();
    variables.Set(78, pitch);
    variables.Set(77, -pitch);
    variables.Set(80, bank);
    // Variable 80 keeps the signed bank while 79 gets it without a negative sign: -35 goes in as
    // -35 and 325, and 175 as 175 in both.
    variables.Set(79, bank < 0 ? bank + 360 : bank);
    variables.Set(61, 140);
    variables.Set(116, 135);
    panel_->Pass();
    return gauge_->DrawnScene();
  }

  static Framebuffer Draw(const GaugeScene& scene, RenderPath path,
                          std::optional<render::SimdLevel> simd = std::nullopt) {
    Framebuffer frame(scene.size.width, scene.size.height);
    Renderer({.path = path, .simd = simd}).Draw(scene, frame);
    return frame;
  }

  std::unique_ptr<Panel> panel_;
  Gauge* gauge_ = nullptr;
};

TEST_F(ModuleFrameTest, FastAndGenericAgree) {
  const struct { double pitch, bank; } poses[] = {{0, 0}, {5, 20}, {-8, -35}, {15, 60}, {-20, 175}};
  for (const auto& pose : poses) {
    const GaugeScene& scene = Fly(pose.pitch, pose.bank);
    EXPECT_LE(MaxChannelDifference(Draw(scene, RenderPath::Fast), Draw(scene, RenderPath::Generic)),
              2)
        << pose.pitch << " " << pose.bank;
  }
}

// The instrument flown through the ends of its range and past them, and through values that are no
// numbers: every vector level draws what the scalar sampler draws, bit for bit, and the fast path
// stays within the filter's rounding of the plain one.
TEST_F(ModuleFrameTest, EveryAttitudeDrawsAlikeAtEveryLevelAndOnBothPaths) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kMost = std::numeric_limits<double>::max();
  const struct {
    double pitch, bank;
  } poses[] = {
      {0, 0},      {7.5, 25},     {-7.5, -25},   {90, 0},       {-90, 0},        {89.9, 179.9},
      {-45, -180}, {30, 360},     {0.001, 44.9}, {0.001, 45.1}, {12, 90},        {-12, -90},
      {60, 135},   {-3, 270},     {1e6, -1e6},   {-1e9, 7e8},   {kMost, -kMost}, {1e-300, -1e-300},
      {kNaN, 20},  {5, kNaN},     {kNaN, kNaN},  {kInf, 10},    {-kInf, -10},    {3, kInf},
      {-3, -kInf}, {kInf, -kInf},
  };
  std::vector<render::SimdLevel> levels;
  for (const render::SimdLevel level : {render::SimdLevel::Sse2, render::SimdLevel::Avx2})
    if (render::SupportedSimd(level) == level) levels.push_back(level);
  for (const auto& pose : poses) {
    const GaugeScene& scene = Fly(pose.pitch, pose.bank);
    const Framebuffer scalar = Draw(scene, RenderPath::Fast, render::SimdLevel::Scalar);
    for (const render::SimdLevel level : levels)
      EXPECT_TRUE(Draw(scene, RenderPath::Fast, level).pixels == scalar.pixels)
          << render::SimdName(level) << " at pitch " << pose.pitch << " bank " << pose.bank;
    EXPECT_LE(MaxChannelDifference(scalar, Draw(scene, RenderPath::Generic)), 2)
        << "pitch " << pose.pitch << " bank " << pose.bank;
  }
}

TEST_F(ModuleFrameTest, NothingOfTheSphereOutsideItsMasksWindow) {
  const GaugeScene& scene = Fly(12, 40);
  // Only the copy loses its sprite; the original is still needed for the picture with the sphere.
  GaugeScene withoutSphere = scene;
  std::erase_if(withoutSphere.elements,
                [](const SceneElement& item) { return item.element->kind == Sprite; });
  // Exactly one element must have gone, or the two pictures would differ by nothing, or by more
  // than the sphere.
  ASSERT_EQ(withoutSphere.elements.size() + 1, scene.elements.size());
  const Bitmap* mask = scene.bitmaps->Find(0x2003);
  ASSERT_NE(mask, nullptr);
  const Framebuffer with = Draw(scene, RenderPath::Fast);
  const Framebuffer without = Draw(withoutSphere, RenderPath::Fast);
  size_t window = 0;
  for (int32_t y = 0; y < with.height; ++y)
    for (int32_t x = 0; x < with.width && x < mask->width; ++x) {
      if (mask->Pixel(x, y) == kBlack) {
        ASSERT_EQ(with.At(x, y), without.At(x, y)) << x << "," << y;
      }
      window += mask->Pixel(x, y) == kWindow;
    }
  // Without this a mask with no window would pass the loop unnoticed. 40000 pixels make a disc of
  // about 113 pixels radius.
  EXPECT_GT(window, 40000u);  // the window is the sphere's disc
}

TEST_F(ModuleFrameTest, BankPointerRidesAboveThePivot) {
  // Level: under the scale's zero index, 100 to 113 pixels above the pivot at (216, 188).
  const Framebuffer level = Draw(Fly(0, 0), RenderPath::Fast);
  // Only exact matches count, so rim pixels blended with what lies beneath are left out. The rows
  // allowed follow from the pivot: 188 - 113 = 75, with one to spare, down to 188 - 100 = 88.
  size_t red = 0;
  for (int32_t y = 0; y < level.height; ++y)
    for (int32_t x = 0; x < level.width; ++x)
      if (Rgb(level.At(x, y)) == kBankPointerRed) {
        ++red;
        ASSERT_GE(y, 74) << x << "," << y;
        ASSERT_LE(y, 88) << x << "," << y;
        ASSERT_GE(x, 206) << x << "," << y;
        ASSERT_LE(x, 225) << x << "," << y;
      }
  // The bounds above hold trivially when no pixel is red, so some must be found.
  EXPECT_GT(red, 60u);
  // Banked 30 degrees the pointer turns 30 degrees clockwise, toward the upper right.
  const Framebuffer banked = Draw(Fly(0, 30), RenderPath::Fast);
  // 53 right and 92 up is about 106 pixels from the pivot at 30 degrees, midway along the pointer.
  const uint32_t atThirty = Rgb(banked.At(216 + 53, 188 - 92));
  // A turned bitmap is filtered, so the test asks for mostly red, not the exact 0xD23232.
  EXPECT_GE(atThirty >> 16, 160u);
  EXPECT_LE((atThirty >> 8) & 0xFF, 90u);
}

}  // namespace
}  // namespace panel::testing
