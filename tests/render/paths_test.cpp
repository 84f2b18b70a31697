// SPDX-License-Identifier: MIT
// The fast path against the plain one, its caches against fresh drawing, and refused frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/render/allocation_counter.h"
#include "tests/render/scene_builder.h"

namespace panel::testing {
namespace {

constexpr GaugeSize kGauge{430, 411};

TEST(RenderPaths, FastAndGenericAgreeOnTheAttitudeDirector) {
  const AttitudePose poses[] = {{0, 0}, {7.5, -25}, {-12.25, 33.3}, {20, 180}, {3, 91}, {-40, -60}};
  SceneBuilder builder;
  BuildSyntheticAttitudeDirector(builder, true);
  for (const AttitudePose& pose : poses) {
    Pose(builder, pose);
    const Framebuffer fast = Render(builder, RenderPath::Fast, kGauge);
    const Framebuffer generic = Render(builder, RenderPath::Generic, kGauge);
    // The two filters round differently by at most a step or two of a channel.
    EXPECT_LE(MaxChannelDifference(fast, generic), 2) << pose.pitch << " " << pose.bank;
    size_t differing = 0;
    for (size_t i = 0; i < fast.pixels.size(); ++i)
      differing += fast.pixels[i] != generic.pixels[i];
    EXPECT_LT(differing, fast.pixels.size() / 50) << pose.pitch << " " << pose.bank;
  }
}

TEST(RenderPaths, OneRendererFollowsChangingScenes) {
  // A renderer that keeps converted bitmaps and laid-out texts must still draw what the scene says
  // now: frame after frame it matches a fresh renderer.
  SceneBuilder builder;
  BuildSyntheticAttitudeDirector(builder, true);
  Renderer kept({.path = RenderPath::Fast});
  const AttitudePose poses[] = {{0, 0}, {5, 10}, {5, 10}, {-3, -45}};
  int step = 0;
  for (const AttitudePose& pose : poses) {
    Pose(builder, pose);
    for (SceneElement& item : builder.Scene().elements) {
      if (item.element->kind != Text) continue;
      auto& text = *reinterpret_cast<TextElement*>(const_cast<ElementHeader*>(item.element));
      builder.SetText(text, step % 2 == 0 ? "ALT" : "NAV*");
      item.values.hidden = step == 3;
    }
    Framebuffer frame(kGauge.width, kGauge.height);
    kept.Draw(builder.Scene(), frame);
    EXPECT_EQ(MaxChannelDifference(frame, Render(builder, RenderPath::Fast, kGauge)), 0) << step;
    ++step;
  }
}

TEST(RenderPaths, SteadyFramesAllocateNothing) {
  SceneBuilder builder;
  BuildSyntheticAttitudeDirector(builder, true);
  Renderer renderer({.path = RenderPath::Fast});
  Framebuffer frame(kGauge.width, kGauge.height);
  const auto fly = [&] {
    for (int step = 0; step < 600; ++step) {  // past the caches' periodic sweep
      Pose(builder, {.pitch = step * 0.1, .bank = step * 0.7});
      renderer.Draw(builder.Scene(), frame);
    }
  };
  // The first frame converts bitmaps and lays out texts, the first flight makes the sphere's
  // reaches for each way it rolls.
  fly();
  AllocationCounter counter;
  fly();
  EXPECT_EQ(counter.Allocations(), 0u);
}

TEST(RenderPaths, ABitmapReplacedUnderTheSameIdIsDrawnAnew) {
  Renderer kept({.path = RenderPath::Fast});
  for (const uint32_t colour : {kRed, kGreen, kBlue}) {
    auto builder = std::make_unique<SceneBuilder>();
    builder->AddBitmap(9, BitmapPainter(8, 8, colour).Done());
    builder->AddImage(9, {2, 2});
    Framebuffer frame(16, 16);
    kept.Draw(builder->Scene(), frame);
    EXPECT_EQ(Rgb(frame.At(5, 5)), colour);
  }
}

TEST(RenderPaths, EnvironmentChoosesThePlainPath) {
  ::setenv("PANEL_RENDER_GENERIC", "1", 1);
  EXPECT_FALSE(Renderer().UsesFastPath());
  EXPECT_TRUE(Renderer({.path = RenderPath::Fast}).UsesFastPath());
  ::setenv("PANEL_RENDER_GENERIC", "0", 1);
  EXPECT_TRUE(Renderer().UsesFastPath());
  ::unsetenv("PANEL_RENDER_GENERIC");
  EXPECT_TRUE(Renderer().UsesFastPath());
  EXPECT_FALSE(Renderer({.path = RenderPath::Generic}).UsesFastPath());
}

TEST(RenderPaths, FramesAreSizedOrRefused) {
  SceneBuilder builder;
  BuildSyntheticAttitudeDirector(builder, false);
  builder.Scene().size = kGauge;
  Renderer renderer;
  Framebuffer empty;
  renderer.Draw(builder.Scene(), empty);
  EXPECT_EQ(empty.width, kGauge.width);
  EXPECT_EQ(empty.height, kGauge.height);
  EXPECT_EQ(empty.At(0, 0), 0xFF000000u);  // the bezel's see-through corner over opaque black

  Framebuffer broken(10, 10);
  broken.pixels.resize(50);
  try {
    renderer.Draw(builder.Scene(), broken);
    FAIL() << "a frame of 10x10 with 50 pixels was drawn into";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "frame of 10x10 pixels holds 50 pixels");
  }
}

TEST(RenderPaths, MissingOrMalformedBitmapsAndRecordsDrawNothing) {
  SceneBuilder builder;
  builder.AddImage(0x4242, {0, 0});
  builder.AddSprite(0x2000, {0, 0}, {10, 10}, 1, 1, 1, 1.0f);  // neither texture nor mask
  Bitmap truncated = BitmapPainter(8, 8, kRed).Done();
  truncated.indices.resize(20);  // fewer pixels than its size says
  builder.AddBitmap(0x10, truncated);
  builder.AddImage(0x10, {0, 0});
  builder.AddBitmap(0x11, Bitmap{});  // no pixels at all
  builder.AddNeedle(0x11, {10, 10}, {0, 0});
  builder.AddBitmap(0x3000, BitmapPainter(4, 4, kRed).Done());
  builder.AddBitmap(0x3003, truncated);  // a sprite whose mask is malformed
  builder.AddSprite(0x3000, {0, 0}, {10, 10}, 1, 1, 1, 1.0f);
  builder.Scene().elements.push_back({nullptr, {}});
  for (const RenderPath path : {RenderPath::Fast, RenderPath::Generic}) {
    const Framebuffer frame = Render(builder, path, {20, 20}, 0xFF123456u);
    for (const uint32_t pixel : frame.pixels) ASSERT_EQ(pixel, 0xFF123456u) << PathName(path);
  }
  builder.Scene().bitmaps = nullptr;
  EXPECT_NO_THROW(Render(builder, RenderPath::Fast, {20, 20}));
}

}  // namespace
}  // namespace panel::testing
