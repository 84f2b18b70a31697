// SPDX-License-Identifier: MIT
// The masked sprite: which mask pixels show the texture, and how the texture moves, turns and
// scales.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/render/scene_builder.h"

namespace panel::testing {
namespace {

constexpr GaugeSize kFrame{100, 100};
constexpr GaugePoint kCentre{50, 50};
constexpr uint32_t kUnder = 0xFF203040u;

// A 64x64 texture: sky above ground, the horizon between rows 31 and 32, and a red mark on the
// horizon a little right of the centre.
Bitmap Texture() {
  return BitmapPainter(64, 64, kBlue).Fill(0, 32, 64, 32, kBrown).Fill(36, 28, 4, 8, kRed).Done();
}

// A window disc of radius 30 about the centre, a white line across it, a yellow patch outside.
Bitmap Mask() {
  return BitmapPainter(100, 100, kBlack)
      .Disc(50, 50, 30, kWindow)
      .Fill(30, 49, 8, 2, kWhite)
      .Fill(88, 88, 4, 4, kYellow)
      .Done();
}

struct Motion {
  double x = 0, y = 0, rotation = 0;
  double xScale = 1, yScale = 1, rotationScale = 1;
  float textureScale = 1.0f;
};

class SphereTest : public ::testing::TestWithParam<RenderPath> {
 protected:
  Framebuffer Draw(const Motion& motion) {
    SceneBuilder builder;
    builder.AddBitmap(0x2000, Texture());
    builder.AddBitmap(0x2003, Mask());
    builder.AddSprite(0x2000, {0, 0}, kCentre, motion.xScale, motion.yScale, motion.rotationScale,
                      motion.textureScale);
    builder.LastValues().x = motion.x;
    builder.LastValues().y = motion.y;
    builder.LastValues().rotation = motion.rotation;
    return Render(builder, GetParam(), kFrame, kUnder);
  }
};

TEST_P(SphereTest, MaskBlackShowsBeneathWindowShowsTextureOtherColoursShowThemselves) {
  const Framebuffer frame = Draw({});
  EXPECT_EQ(frame.At(5, 5), kUnder);
  EXPECT_EQ(Rgb(frame.At(50, 40)), kBlue);
  EXPECT_EQ(Rgb(frame.At(50, 60)), kBrown);
  EXPECT_EQ(Rgb(frame.At(55, 49)), kRed);  // mark at texture column 37, row 31, drawn 1:1
  EXPECT_EQ(Rgb(frame.At(33, 49)), kWhite);
  EXPECT_EQ(Rgb(frame.At(89, 89)), kYellow);
}

TEST_P(SphereTest, NothingOfTheTextureOutsideTheWindow) {
  const Bitmap mask = Mask();
  for (const Motion& motion : {Motion{}, Motion{.x = 40, .y = -25, .rotation = 33},
                               Motion{.rotation = 45, .textureScale = 0.1f}}) {
    const Framebuffer frame = Draw(motion);
    for (int32_t y = 0; y < kFrame.height; ++y)
      for (int32_t x = 0; x < kFrame.width; ++x) {
        const uint32_t cover = mask.Pixel(x, y);
        if (cover == kBlack) {
          ASSERT_EQ(frame.At(x, y), kUnder) << x << "," << y;
        } else if (cover != kWindow) {
          ASSERT_EQ(Rgb(frame.At(x, y)), cover) << x << "," << y;
        }
      }
  }
}

TEST_P(SphereTest, PositiveRotationTurnsCounterClockwise) {
  // The mark lies 6 to 10 pixels right of the centre at rest.
  const struct {
    double rotation, scale;
    GaugePoint markAt;
  } cases[] = {
      {0, 1, {57, 49}},
      {90, 1, {49, 42}},   // counter-clockwise: right of the centre turns to above it
      {-90, 1, {50, 57}},  // clockwise: below
      {90, -1, {50, 57}},  // a negative scale turns the other way, as the bank does
      {180, 1, {42, 50}},
      {30, 1, {54, 46}},
  };
  for (const auto& c : cases) {
    const Framebuffer frame = Draw({.rotation = c.rotation, .rotationScale = c.scale});
    EXPECT_EQ(Rgb(frame.At(c.markAt.x, c.markAt.y)), kRed)
        << c.rotation << " x " << c.scale << " at " << c.markAt.x << "," << c.markAt.y;
    EXPECT_NE(Rgb(frame.At(2 * kCentre.x - c.markAt.x, 2 * kCentre.y - c.markAt.y)), kRed)
        << c.rotation << " x " << c.scale;
  }
}

TEST_P(SphereTest, DisplacementMovesTheContentAlongTheTexturesOwnAxes) {
  const struct {
    Motion motion;
    GaugePoint sky;
    GaugePoint ground;
  } cases[] = {
      // At rest the horizon lies between rows 49 and 50.
      {{}, {50, 47}, {50, 52}},
      // Positive y moves the content down: 5 x 2 = 10 texture pixels, 10 gauge pixels here.
      {{.y = 5, .yScale = 2}, {50, 57}, {50, 62}},
      {{.y = -5, .yScale = 2}, {50, 37}, {50, 42}},
      // Turned a quarter counter-clockwise the texture's down points right on the screen.
      {{.y = 10, .rotation = 90}, {57, 50}, {62, 50}},
      // Along x: the mark moves right with the content.
      {{.x = 8, .xScale = 1}, {50, 40}, {50, 60}},
  };
  for (const auto& c : cases) {
    const Framebuffer frame = Draw(c.motion);
    EXPECT_EQ(Rgb(frame.At(c.sky.x, c.sky.y)), kBlue) << c.motion.y << " " << c.motion.rotation;
    EXPECT_EQ(Rgb(frame.At(c.ground.x, c.ground.y)), kBrown)
        << c.motion.y << " " << c.motion.rotation;
  }
  const Framebuffer moved = Draw({.x = 8, .xScale = 1});
  EXPECT_EQ(Rgb(moved.At(65, 49)), kRed);
  EXPECT_NE(Rgb(moved.At(55, 49)), kRed);
}

TEST_P(SphereTest, TextureScaleIsTexturePixelsPerGaugePixel) {
  // The mark covers texture columns 36 to 39: gauge columns 54 to 57 at 1:1, 58 to 65 at 0.5.
  const Framebuffer actual = Draw({});
  const Framebuffer doubled = Draw({.textureScale = 0.5f});
  EXPECT_EQ(Rgb(actual.At(55, 49)), kRed);
  EXPECT_NE(Rgb(actual.At(62, 49)), kRed);
  EXPECT_EQ(Rgb(doubled.At(62, 44)), kRed);  // rows 28 to 35 land on 42 to 57
  EXPECT_NE(Rgb(doubled.At(55, 44)), kRed);
  EXPECT_EQ(Rgb(doubled.At(50, 30)), kBlue);  // 20 above the centre is still 10 inside the sky
}

TEST_P(SphereTest, BeyondTheTextureItsEdgeContinuesToTheWindowsRim) {
  const struct {
    double y;
    uint32_t fill;
  } cases[] = {{1000, kBlue}, {-1000, kBrown}, {1e300, kBlue}};
  for (const auto& c : cases) {
    const Framebuffer frame = Draw({.y = c.y, .rotation = 17});
    const Bitmap mask = Mask();
    for (int32_t y = 0; y < kFrame.height; ++y)
      for (int32_t x = 0; x < kFrame.width; ++x)
        if (mask.Pixel(x, y) == kWindow) {
          ASSERT_EQ(Rgb(frame.At(x, y)), c.fill) << x << "," << y;
        }
  }
}

TEST_P(SphereTest, ValuesThatAreNoNumbersDrawTheSphereAtRest) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Framebuffer rest = Draw({});
  for (const Motion& motion : {Motion{.x = nan, .y = nan, .rotation = nan}, Motion{.rotation = inf},
                               Motion{.x = 1, .xScale = nan}}) {
    EXPECT_EQ(MaxChannelDifference(Draw(motion), rest), 0);
  }
}

TEST(SphereAcrossPaths, FastAndGenericAgreeWhereTheTextureEndsInsideTheWindow) {
  // Runs that enter, cross or leave the texture's edge at all angles: the fast path splits them
  // into held and free parts, the plain path holds every sample.
  const Motion motions[] = {
      {.x = 20, .y = -15, .rotation = 33},
      {.x = -25, .rotation = 90},
      {.y = 30, .rotation = -135},
      {.x = 18, .y = 18, .rotation = 45},
      {.y = -40, .rotation = 0.5},
      {.x = 5, .rotation = 180, .textureScale = 1.7f},
      {.rotation = 270, .textureScale = -1.0f},
      {.x = 1e9, .y = -1e9, .rotation = 10},
  };
  for (const Motion& motion : motions) {
    SceneBuilder builder;
    builder.AddBitmap(0x2000, Texture());
    builder.AddBitmap(0x2003, Mask());
    builder.AddSprite(0x2000, {0, 0}, kCentre, motion.xScale, motion.yScale, motion.rotationScale,
                      motion.textureScale);
    builder.LastValues() = {.x = motion.x, .y = motion.y, .rotation = motion.rotation};
    EXPECT_LE(MaxChannelDifference(Render(builder, RenderPath::Fast, kFrame, kUnder),
                                   Render(builder, RenderPath::Generic, kFrame, kUnder)),
              2)
        << motion.x << " " << motion.y << " " << motion.rotation << " " << motion.textureScale;
  }
}

// A sphere that stays where it is keeps the rows it sampled for areas drawn again under it. After
// any change, of its place, its turn, its texture or its mask, areas must show it as it is now,
// never rows kept from before, even when a new bitmap is made where the old one was.
TEST(SphereAreasDrawnAgain, ShowTheSphereAsItIsNow) {
  const auto texture = [](uint32_t sky) {
    return BitmapPainter(64, 64, sky).Fill(0, 32, 64, 32, kBrown).Fill(36, 28, 4, 8, kRed).Done();
  };
  const auto mask = [](double windowRadius) {
    return BitmapPainter(100, 100, kBlack)
        .Disc(50, 50, windowRadius, kWindow)
        .Fill(30, 49, 8, 2, kWhite)
        .Done();
  };
  const struct {
    const char* name;
    void (*change)(SceneBuilder&);
  } changes[] = {
      {"nothing", [](SceneBuilder&) {}},
      {"moved", [](SceneBuilder& builder) { builder.LastValues().y = -2; }},
      {"turned", [](SceneBuilder& builder) { builder.LastValues().rotation = -40; }},
      {"another texture",
       [](SceneBuilder& builder) {
         builder.AddBitmap(0x2000, BitmapPainter(64, 64, kGreen).Fill(0, 40, 64, 24, kRed).Done());
       }},
      {"another mask",
       [](SceneBuilder& builder) {
         builder.AddBitmap(0x2003,
                           BitmapPainter(100, 100, kBlack).Disc(46, 52, 22, kWindow).Done());
       }},
  };
  // Pieces narrower than the window sample rows and copy from them; whole rows sample directly.
  const struct { int32_t width, height; } pieces[] = {{17, 13}, {7, 100}, {100, 9}};
  const auto drawInPieces = [&](Renderer& renderer, SceneBuilder& builder, Framebuffer& frame,
                                int32_t width, int32_t height) {
    for (int32_t top = 0; top < kFrame.height; top += height)
      for (int32_t left = 0; left < kFrame.width; left += width)
        renderer.DrawWithin(builder.Scene(), frame, {left, top, left + width, top + height});
  };
  for (const auto& change : changes) {
    SceneBuilder builder;
    builder.AddBitmap(0x2000, texture(kBlue));
    builder.AddBitmap(0x2003, mask(30));
    builder.AddSprite(0x2000, {0, 0}, kCentre, 1, 1, 1, 0.5f);
    builder.LastValues() = {.x = 4, .y = -6, .rotation = 25};
    Renderer renderer({.path = RenderPath::Fast});
    Framebuffer frame(kFrame.width, kFrame.height);
    renderer.Draw(builder.Scene(), frame);
    for (const auto& piece : pieces)
      drawInPieces(renderer, builder, frame, piece.width, piece.height);
    change.change(builder);
    const Framebuffer expected = Render(builder, RenderPath::Fast, kFrame);
    for (const auto& piece : pieces) {
      Framebuffer stale = frame;  // the sphere as it was, everywhere
      drawInPieces(renderer, builder, stale, piece.width, piece.height);
      EXPECT_TRUE(stale.pixels == expected.pixels)
          << change.name << ", pieces of " << piece.width << "x" << piece.height;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, SphereTest,
                         ::testing::Values(RenderPath::Generic, RenderPath::Fast),
                         [](const auto& info) { return PathName(info.param); });

}  // namespace
}  // namespace panel::testing
