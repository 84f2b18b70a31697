// SPDX-License-Identifier: MIT
// Areas drawn again from black: whatever the frame held, they come out as a whole draw on black.
#include <gtest/gtest.h>

#include <string>

#include "tests/render/scene_builder.h"

namespace panel::testing {
namespace {

constexpr GaugeSize kFrame{70, 60};
constexpr uint32_t kStale = 0xFF5A3C1Eu;  // what the frame held before: must not show anywhere

// How the scene begins. A first image drawn see-through over black may be copied whole, with
// black only around it; every other beginning must come out the same as the plain fill and draw.
enum class Start {
  SeeThroughImage,     // a background with black pixels inside it, smaller than the frame
  OpaqueImage,         // the same background drawn opaque
  ImagePartlyOutside,  // the background hanging over the frame's top-left corner
  HiddenFirstImage,    // a hidden background before a smaller see-through image
  IconWithoutBitmap,   // an icon in a state that has no bitmap comes first
  NeedleFirst,         // a turned image, which blends, comes first
  ImageWithoutBitmap,  // the first image's bitmap is missing
};

// What is drawn over the background later. A redraw that left out the background under a later
// image would show stale pixels through that image's holes, or where it is hidden or off the frame.
enum class Later {
  Nothing,
  OpaqueImage,         // an image drawn opaque over the background's lower half
  SeeThroughImage,     // the same image drawn see-through: its black hole shows what lies under
  ImagePartlyOutside,  // a see-through image hanging over the frame's top and right
  HiddenImage,         // the same image hidden
  NeedleUnderImage,    // a blending needle drawn over the background, then the image over both
};

void Build(SceneBuilder& builder, Start start, Later later) {
  builder.AddBitmap(0x100, BitmapPainter(50, 40, kGreen)
                               .Fill(10, 10, 20, 12, kBlack)
                               .Fill(0, 30, 50, 10, kOrange)
                               .Done());
  builder.AddBitmap(0x200, BitmapPainter(20, 16).Fill(3, 3, 12, 6, kRed).Done());
  builder.AddBitmap(0x300, BitmapPainter(12, 4, kWhite).Done());
  switch (start) {
    case Start::SeeThroughImage:
      builder.AddImage(0x100, {8, 6});
      break;
    case Start::OpaqueImage:
      builder.AddImage(0x100, {8, 6}, 0);
      break;
    case Start::ImagePartlyOutside:
      builder.AddImage(0x100, {-12, -9});
      break;
    case Start::HiddenFirstImage:
      builder.AddImage(0x100, {8, 6});
      builder.LastValues().hidden = true;
      break;
    case Start::IconWithoutBitmap:
      builder.AddIcon(0x100, {8, 6});
      builder.LastValues().state = 5;
      break;
    case Start::NeedleFirst:
      builder.AddNeedle(0x300, {35, 30}, {2, 2});
      builder.LastValues().angle = 30;
      break;
    case Start::ImageWithoutBitmap:
      builder.AddImage(0x900, {8, 6});
      break;
  }
  builder.AddImage(0x200, {30, 20});
  builder.AddImage(0x300, {50, 45});
  builder.AddBitmap(0x400, BitmapPainter(40, 20, kWhite).Fill(10, 5, 20, 6, kBlack).Done());
  switch (later) {
    case Later::Nothing:
      break;
    case Later::OpaqueImage:
      builder.AddImage(0x400, {12, 24}, 0);
      break;
    case Later::SeeThroughImage:
      builder.AddImage(0x400, {12, 24});
      break;
    case Later::ImagePartlyOutside:
      builder.AddImage(0x400, {44, -7});
      break;
    case Later::HiddenImage:
      builder.AddImage(0x400, {12, 24});
      builder.LastValues().hidden = true;
      break;
    case Later::NeedleUnderImage:
      builder.AddNeedle(0x300, {30, 30}, {2, 2});
      builder.LastValues().angle = 20;
      builder.AddImage(0x400, {12, 24});
      break;
  }
}

TEST(RedrawFromBlack, AreasComeOutAsAWholeDrawOnBlack) {
  const struct {
    const char* name;
    Start start;
  } cases[] = {
      {"see-through first image", Start::SeeThroughImage},
      {"opaque first image", Start::OpaqueImage},
      {"first image partly outside the frame", Start::ImagePartlyOutside},
      {"hidden first image", Start::HiddenFirstImage},
      {"icon without a bitmap first", Start::IconWithoutBitmap},
      {"needle first", Start::NeedleFirst},
      {"first image without its bitmap", Start::ImageWithoutBitmap},
  };
  const struct {
    const char* name;
    Later later;
  } overs[] = {
      {"nothing over it", Later::Nothing},
      {"an opaque image over it", Later::OpaqueImage},
      {"a see-through image over it", Later::SeeThroughImage},
      {"an image over it partly outside the frame", Later::ImagePartlyOutside},
      {"a hidden image over it", Later::HiddenImage},
      {"a needle and an image over it", Later::NeedleUnderImage},
  };
  // The whole frame at once, and pieces that cut through the first image and the fill around it.
  const struct {
    int32_t width, height;
  } pieces[] = {{kFrame.width, kFrame.height}, {17, 13}, {7, 60}, {70, 5}};
  for (const auto& over : overs)
    for (const auto& start : cases) {
      SceneBuilder builder;
      Build(builder, start.start, over.later);
      const std::string name = std::string(start.name) + ", " + over.name;
      Renderer renderer({.path = RenderPath::Fast});
      Framebuffer expected(kFrame.width, kFrame.height);
      renderer.Draw(builder.Scene(), expected);
      // Copies of images are exact on both paths: the plain one agrees wherever nothing turns.
      if (start.start != Start::NeedleFirst && over.later != Later::NeedleUnderImage) {
        const Framebuffer generic = Render(builder, RenderPath::Generic, kFrame);
        EXPECT_TRUE(generic.pixels == expected.pixels) << name;
      }
      for (const auto& piece : pieces) {
        Framebuffer frame(kFrame.width, kFrame.height, kStale);
        for (int32_t top = 0; top < kFrame.height; top += piece.height)
          for (int32_t left = 0; left < kFrame.width; left += piece.width)
            renderer.DrawWithin(builder.Scene(), frame,
                                {left, top, left + piece.width, top + piece.height});
        for (int32_t y = 0; y < kFrame.height; ++y)
          for (int32_t x = 0; x < kFrame.width; ++x)
            ASSERT_EQ(frame.At(x, y), expected.At(x, y))
                << name << ", pieces of " << piece.width << "x" << piece.height << ", at " << x
                << "," << y;
      }
      // An area reaching beyond the frame draws only the frame's pixels.
      Framebuffer frame(kFrame.width, kFrame.height, kStale);
      renderer.DrawWithin(builder.Scene(), frame,
                          {-20, -20, kFrame.width + 20, kFrame.height + 20});
      EXPECT_TRUE(frame.pixels == expected.pixels) << name << ", beyond the frame";
    }
}

}  // namespace
}  // namespace panel::testing
