// SPDX-License-Identifier: MIT
// The sphere texture's vector sampling against the scalar one, and images under the sphere's
// mask left undrawn only where the sphere draws over them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "host/render/prepared.h"
#include "host/render/texture_sampling.h"
#include "tests/render/scene_builder.h"

namespace panel::testing {
namespace {

using render::SimdLevel;

// The vector levels this processor runs; the others cannot be tested here.
std::vector<SimdLevel> VectorLevels() {
  std::vector<SimdLevel> levels;
  for (const SimdLevel level : {SimdLevel::Sse2, SimdLevel::Avx2}) {
    if (render::SupportedSimd(level) == level)
      levels.push_back(level);
    else
      std::printf("this processor has no %s: not tested\n", render::SimdName(level));
  }
  return levels;
}

// Flat fields with edges, stripes one texel wide and noise, so that every group of lanes meets
// flat texels, filtered ones and both.
Bitmap RandomTexture(std::mt19937& random, int32_t width, int32_t height) {
  const uint32_t colours[] = {kBlue, kBrown, kWhite, kYellow, kRed, kGreen};
  std::uniform_int_distribution<int32_t> x(0, width - 1), y(0, height - 1), colour(0, 5);
  BitmapPainter painter(width, height, kBlue);
  painter.Fill(0, height / 2, width, height - height / 2, kBrown);
  for (int k = 0; k < 12; ++k) painter.Fill(x(random), y(random), 1 + x(random) / 4, 1, kWhite);
  for (int k = 0; k < 40; ++k) painter.Set(x(random), y(random), colours[colour(random)]);
  return painter.Done();
}

// A walk anywhere near the texture or far from it, at any angle and scale, now and then straight
// along a row or a column.
render::FixedWalk RandomWalk(std::mt19937& random, const render::TextureForm& texture) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const double reach = (random() % 5 == 0) ? 4e4 : 1.5;
  const auto fixed = [](double texels) { return static_cast<int64_t>(texels * 65536.0); };
  render::FixedWalk walk{fixed((0.5 + reach * unit(random)) * texture.width),
                         fixed((0.5 + reach * unit(random)) * texture.height),
                         fixed(2.5 * unit(random)), fixed(2.5 * unit(random))};
  if (random() % 6 == 0) walk.dy = 0;
  if (random() % 6 == 0) walk.dx = 0;
  return walk;
}

// The largest flat rectangle, counted texel by texel, for every way and aspect.
TEST(TextureSampling, WideReachesAreTheLargestFlatRectangles) {
  std::mt19937 random(99);
  const struct { int32_t width, height; } sizes[] = {{64, 48}, {1, 1}, {7, 90}, {130, 5}};
  for (const auto& size : sizes) {
    const render::TextureForm texture =
        render::MakeTextureForm(RandomTexture(random, size.width, size.height));
    const auto flat = [&](int32_t x, int32_t y) {
      return x >= 0 && y >= 0 && x < size.width && y < size.height &&
             texture.pixels[static_cast<size_t>(y) * texture.stride + x] >= render::kFlatTexel;
    };
    for (const int32_t aspect : {2, 4, 8})
      for (const bool left : {false, true})
        for (const bool up : {false, true}) {
          const std::vector<uint8_t> reach = render::MakeWideReach(texture, left, up, aspect);
          ASSERT_EQ(reach.size(), texture.pixels.size());
          for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x) {
              int32_t largest = 0;
              for (int32_t h = 1; aspect * h <= render::kLongestWideReach; ++h) {
                bool all = true;
                for (int32_t j = 0; j < h && all; ++j)
                  for (int32_t i = 0; i < aspect * h && all; ++i)
                    all = flat(left ? x - i : x + i, up ? y - j : y + j);
                if (!all) break;
                largest = h;
              }
              ASSERT_EQ(reach[static_cast<size_t>(y) * texture.stride + x], largest)
                  << size.width << "x" << size.height << " aspect " << aspect
                  << (left ? " left" : " right") << (up ? " up" : " down") << " at " << x << ","
                  << y;
            }
        }
  }
}

TEST(TextureSampling, EveryLevelSamplesWhatTheScalarFormSamples) {
  const std::vector<SimdLevel> levels = VectorLevels();
  if (levels.empty()) GTEST_SKIP() << "no vector level to compare";
  std::mt19937 random(4711);
  const struct {
    int32_t width, height;
  } sizes[] = {{64, 64}, {1, 1}, {3, 200}, {257, 9}, {512, 384}};
  for (const auto& size : sizes) {
    const render::TextureForm texture =
        render::MakeTextureForm(RandomTexture(random, size.width, size.height));
    std::vector<std::vector<uint8_t>> wide;  // by way, then aspect 2, 4 and 8
    for (size_t way = 0; way < 4; ++way)
      for (const int32_t aspect : {2, 4, 8})
        wide.push_back(render::MakeWideReach(texture, (way & 1) != 0, (way & 2) != 0, aspect));
    std::uniform_int_distribution<int64_t> count(0, 700);
    for (int walkNumber = 0; walkNumber < 3000; ++walkNumber) {
      const render::FixedWalk walk = RandomWalk(random, texture);
      const int64_t n = count(random);
      std::vector<uint32_t> expected(static_cast<size_t>(n), 0);
      render::SampleTextureRun(texture, walk, expected.data(), n, SimdLevel::Scalar);
      // Flat fields filled unsampled, and flat runs made for other steps, which must not be used.
      const render::FlatRuns flat = render::MakeFlatRuns(walk.dx, walk.dy);
      const render::FlatRuns otherSteps = render::MakeFlatRuns(walk.dx / 4, walk.dy + 1);
      // Rectangles of any aspect hold for a walk that goes their way, whatever its slope.
      const int32_t aspect = 2 << (walkNumber % 3);
      const std::vector<uint8_t>& wideReach =
          wide[render::FlatDirection(walk.dx, walk.dy) * 3 + static_cast<size_t>(walkNumber % 3)];
      const render::FlatRuns wideRuns = render::MakeFlatRuns(walk.dx, walk.dy, aspect, &wideReach);
      const render::FlatRuns wideWithoutReach = render::MakeFlatRuns(walk.dx, walk.dy, aspect);
      const struct {
        const char* name;
        const render::FlatRuns* runs;
      } fills[] = {{"sampled", nullptr},
                   {"filled", &flat},
                   {"other steps", &otherSteps},
                   {"filled in rectangles", &wideRuns},
                   {"rectangles not made", &wideWithoutReach}};
      for (const SimdLevel level : levels)
        for (const auto& fill : fills) {
          std::vector<uint32_t> actual(static_cast<size_t>(n), 0);
          render::SampleTextureRun(texture, walk, actual.data(), n, level, fill.runs);
          for (int64_t i = 0; i < n; ++i)
            ASSERT_EQ(actual[i], expected[i])
                << render::SimdName(level) << " " << fill.name << " on " << size.width << "x"
                << size.height << ", walk from " << walk.x << "," << walk.y << " by " << walk.dx
                << "," << walk.dy << ", pixel " << i << " of " << n;
        }
    }
  }
}

// Runs sampled in one batch, as a sphere's rows are: short and long ones, ones off the texture
// and empty ones, with the steps they share.
TEST(TextureSampling, RunsSampledTogetherComeOutAsEachAlone) {
  std::vector<SimdLevel> levels = VectorLevels();
  levels.push_back(SimdLevel::Scalar);
  std::mt19937 random(815);
  const struct { int32_t width, height; } sizes[] = {{256, 256}, {5, 5}, {300, 40}};
  for (const auto& size : sizes) {
    const render::TextureForm texture =
        render::MakeTextureForm(RandomTexture(random, size.width, size.height));
    std::uniform_int_distribution<int64_t> runCount(1, 40), length(0, 300), shortLength(0, 9);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), across(0.0, 1.0);
    for (int batch = 0; batch < 300; ++batch) {
      // Most batches walk like a sphere's rows, in small steps from inside the texture, and most
      // of their runs stay inside it; the others go anywhere.
      const bool sphereLike = batch % 4 != 0;
      render::FixedWalk steps = RandomWalk(random, texture);
      if (sphereLike) {
        steps.dx = static_cast<int64_t>(0.6 * unit(random) * 65536.0);
        steps.dy = static_cast<int64_t>(0.6 * unit(random) * 65536.0);
      }
      std::vector<render::FixedWalk> starts;
      std::vector<int64_t> lengths;
      const int64_t runs = runCount(random);
      for (int64_t k = 0; k < runs; ++k) {
        render::FixedWalk start = RandomWalk(random, texture);
        if (sphereLike) {
          start.x = static_cast<int64_t>(across(random) * (size.width - 1) * 65536.0);
          start.y = static_cast<int64_t>(across(random) * (size.height - 1) * 65536.0);
        }
        starts.push_back(start);
        lengths.push_back(random() % 3 == 0 ? shortLength(random) : length(random));
      }
      const auto place = [&](int64_t k) { return static_cast<size_t>(k) * 300; };
      std::vector<uint32_t> expected(place(runs), 0);
      for (int64_t k = 0; k < runs; ++k)
        render::SampleTextureRun(texture, {starts[k].x, starts[k].y, steps.dx, steps.dy},
                                 expected.data() + place(k), lengths[k], SimdLevel::Scalar);
      const render::FlatRuns flat = render::MakeFlatRuns(steps.dx, steps.dy);
      const render::FlatRuns otherSteps = render::MakeFlatRuns(steps.dx + 3, steps.dy / 2);
      const int32_t aspect = std::max(render::WideAspectFor(steps.dx, steps.dy), 2);
      const std::vector<uint8_t> wideReach =
          render::MakeWideReach(texture, steps.dx < 0, steps.dy < 0, aspect);
      const render::FlatRuns wide = render::MakeFlatRuns(steps.dx, steps.dy, aspect, &wideReach);
      for (const SimdLevel level : levels)
        for (const render::FlatRuns* fill :
             {static_cast<const render::FlatRuns*>(nullptr), &flat, &otherSteps, &wide}) {
          std::vector<uint32_t> actual(place(runs), 0);
          std::vector<render::WalkRun> together;
          for (int64_t k = 0; k < runs; ++k)
            together.push_back({starts[k].x, starts[k].y, actual.data() + place(k), lengths[k]});
          render::SampleTextureRuns(texture, steps.dx, steps.dy, together, level, fill);
          for (int64_t k = 0; k < runs; ++k)
            for (int64_t i = 0; i < lengths[k]; ++i)
              ASSERT_EQ(actual[place(k) + i], expected[place(k) + i])
                  << render::SimdName(level) << (fill == nullptr ? " sampled" : " filled") << " on "
                  << size.width << "x" << size.height << ", run " << k << " of " << runs << " from "
                  << starts[k].x << "," << starts[k].y << " by " << steps.dx << "," << steps.dy
                  << ", pixel " << i << " of " << lengths[k];
        }
    }
  }
}

TEST(TextureSampling, EveryLevelDrawsTheSameAttitudeDirector) {
  const std::vector<SimdLevel> levels = VectorLevels();
  if (levels.empty()) GTEST_SKIP() << "no vector level to compare";
  // Level, banked and pitched until the texture's edge crosses the window.
  const AttitudePose poses[] = {{0, 0}, {7.5, -25}, {-12.25, 33.3}, {20, 180}, {90, 45}, {-300, 3}};
  SceneBuilder builder;
  BuildSyntheticAttitudeDirector(builder, false);
  constexpr GaugeSize kGauge{430, 411};
  for (const AttitudePose& pose : poses) {
    Pose(builder, pose);
    Framebuffer scalar(kGauge.width, kGauge.height);
    Renderer({.path = RenderPath::Fast, .simd = SimdLevel::Scalar}).Draw(builder.Scene(), scalar);
    for (const SimdLevel level : levels) {
      Framebuffer frame(kGauge.width, kGauge.height);
      Renderer renderer({.path = RenderPath::Fast, .simd = level});
      ASSERT_EQ(renderer.Simd(), level);
      renderer.Draw(builder.Scene(), frame);
      EXPECT_TRUE(frame.pixels == scalar.pixels)
          << render::SimdName(level) << " at " << pose.pitch << " " << pose.bank;
    }
  }
}

// What a renderer keeps from one sphere's draw for the next, it must make again when the sphere
// moves or turns, or its mask changes: one renderer through a flight of poses draws what fresh
// ones draw.
TEST(TextureSampling, ARendererKeptAcrossPosesDrawsWhatFreshOnesDraw) {
  const AttitudePose poses[] = {{0, 0},   {0, 0.5}, {3, 0.5}, {3, -40},    {-60, 91},
                                {0, 180}, {10, 10}, {10, 10}, {10, 10.25}, {0, 0}};
  constexpr GaugeSize kGauge{430, 411};
  Renderer kept({.path = RenderPath::Fast});
  for (const bool otherMask : {false, true}) {
    SceneBuilder builder;
    BuildSyntheticAttitudeDirector(builder, false);
    if (otherMask) {
      // Another window at the same place: a smaller disc.
      for (SceneElement& item : builder.Scene().elements)
        if (item.element->kind == Sprite) {
          const auto maskId = static_cast<uint32_t>(item.element->imageId) + 3;
          const Bitmap* mask = builder.Bitmaps().Find(maskId);
          builder.AddBitmap(
              maskId, BitmapPainter(mask->width, mask->height)
                          .Disc(mask->width / 2.0, mask->height / 2.0, mask->width / 3.0, kWindow)
                          .Done());
        }
    }
    for (const AttitudePose& pose : poses) {
      Pose(builder, pose);
      Framebuffer fresh(kGauge.width, kGauge.height);
      Renderer({.path = RenderPath::Fast}).Draw(builder.Scene(), fresh);
      Framebuffer frame(kGauge.width, kGauge.height, 0xFF123456u);
      kept.DrawWithin(builder.Scene(), frame, {0, 0, kGauge.width, kGauge.height});
      EXPECT_TRUE(frame.pixels == fresh.pixels)
          << (otherMask ? "other mask, " : "") << pose.pitch << " " << pose.bank;
    }
  }
}

TEST(TextureSampling, OptionsAndEnvironmentCapTheLevel) {
  const SimdLevel best = render::SupportedSimd();
  EXPECT_EQ(Renderer({.path = RenderPath::Fast, .simd = SimdLevel::Scalar}).Simd(),
            SimdLevel::Scalar);
  const struct {
    const char* value;
    SimdLevel ceiling;
  } cases[] = {{"scalar", SimdLevel::Scalar},
               {"sse2", SimdLevel::Sse2},
               {"avx2", SimdLevel::Avx2},
               {"fastest", SimdLevel::Avx2}};  // not a level: no cap
  for (const auto& c : cases) {
    ::setenv("PANEL_RENDER_SIMD", c.value, 1);
    EXPECT_EQ(Renderer().Simd(), render::SupportedSimd(c.ceiling)) << c.value;
    // The renderer's own option outranks the environment.
    EXPECT_EQ(Renderer({.path = RenderPath::Fast, .simd = SimdLevel::Avx2}).Simd(), best)
        << c.value;
  }
  ::unsetenv("PANEL_RENDER_SIMD");
  EXPECT_EQ(Renderer().Simd(), best);
}

// Images before a sprite may skip what the sprite's mask covers, but only while the sprite
// really draws: hidden, without its texture, or with its mask elsewhere, the images must show.
TEST(CoveredImages, ImagesUnderTheSphereShowWhereverTheSphereDoesNotDraw) {
  constexpr GaugeSize kFrame{90, 80};
  const struct {
    const char* name;
    bool hidden;
    bool texture;
    GaugePoint maskAt;
  } cases[] = {
      {"drawn", false, true, {10, 5}},
      {"hidden", true, true, {10, 5}},
      {"without texture", false, false, {10, 5}},
      {"partly off the frame", false, true, {-30, -20}},
      {"mostly off the frame", false, true, {60, 50}},
  };
  for (const auto& c : cases) {
    SceneBuilder builder;
    // An opaque background, a see-through image over it, then the sphere, then a last image.
    builder.AddBitmap(0x100, BitmapPainter(90, 80, kGreen).Fill(0, 40, 90, 40, kOrange).Done());
    builder.AddBitmap(0x200, BitmapPainter(50, 50).Fill(5, 5, 40, 10, kRed).Done());
    builder.AddBitmap(0x300, BitmapPainter(8, 8, kWhite).Done());
    if (c.texture)
      builder.AddBitmap(0x2000, BitmapPainter(40, 40, kBlue).Fill(0, 20, 40, 20, kBrown).Done());
    // The window a disc with a see-through hole inside it and a frame of mask colour around.
    builder.AddBitmap(0x2003, BitmapPainter(60, 60)
                                  .Disc(30, 30, 25, kWindow)
                                  .Fill(26, 26, 8, 8, kBlack)
                                  .Fill(0, 0, 60, 3, kYellow)
                                  .Done());
    builder.AddImage(0x100, {0, 0}, 0);
    builder.AddImage(0x200, {20, 10});
    builder.AddSprite(0x2000, c.maskAt, {c.maskAt.x + 30, c.maskAt.y + 30}, 1, 1, 1, 1.0f);
    builder.LastValues() = {.rotation = 20, .hidden = c.hidden};
    builder.AddImage(0x300, {40, 30});
    const Framebuffer fast = Render(builder, RenderPath::Fast, kFrame, 0xFF445566u);
    const Framebuffer generic = Render(builder, RenderPath::Generic, kFrame, 0xFF445566u);
    // Images are copied alike by both paths; only the filtered texture may differ a little.
    EXPECT_LE(MaxChannelDifference(fast, generic), 2) << c.name;
    const bool sphereDraws = !c.hidden && c.texture;
    const Bitmap& mask = *builder.Bitmaps().Find(0x2003);
    for (int32_t y = 0; y < kFrame.height; ++y)
      for (int32_t x = 0; x < kFrame.width; ++x) {
        const int32_t mx = x - c.maskAt.x, my = y - c.maskAt.y;
        const bool underWindow = sphereDraws && mx >= 0 && my >= 0 && mx < mask.width &&
                                 my < mask.height && mask.Pixel(mx, my) == kWindow;
        if (!underWindow) {
          ASSERT_EQ(fast.At(x, y), generic.At(x, y)) << c.name << " " << x << "," << y;
        }
      }
    // Areas drawn again one at a time leave the frame a whole draw makes.
    Renderer renderer({.path = RenderPath::Fast});
    Framebuffer whole(kFrame.width, kFrame.height);
    renderer.Draw(builder.Scene(), whole);
    Framebuffer pieces(kFrame.width, kFrame.height, 0xFF123456u);
    for (int32_t top = 0; top < kFrame.height; top += 13)
      for (int32_t left = 0; left < kFrame.width; left += 17)
        renderer.DrawWithin(builder.Scene(), pieces, {left, top, left + 17, top + 13});
    EXPECT_TRUE(pieces.pixels == whole.pixels) << c.name;
  }
}

}  // namespace
}  // namespace panel::testing
