// SPDX-License-Identifier: MIT
// The window's bilinear resampling at every vector level against the scalar form, and composed
// windows against the backdrop copied whole under every box.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "host/panels/window_compositor.h"
#include "tests/support/pictures.h"

namespace panel::panels {
namespace {

using render::SimdLevel;

// Noise in every channel, alpha included, so that a lane mixed into the wrong place shows.
Framebuffer Noise(int32_t width, int32_t height, uint32_t seed) {
  Framebuffer picture(width, height);
  std::mt19937 random(seed);
  for (uint32_t& pixel : picture.pixels) pixel = static_cast<uint32_t>(random());
  return picture;
}

TEST(Resample, EveryVectorLevelMakesTheScalarFormsPixels) {
  struct Case {
    int32_t fromWidth, fromHeight, toWidth, toHeight;
  } cases[] = {
      {430, 411, 330, 315},    // the director shrunk into a panel
      {430, 411, 645, 617},    // and enlarged
      {276, 240, 461, 400},    // a quadrant at 1.67x
      {900, 540, 1800, 1080},  // a backdrop doubled
      {37, 29, 13, 11},        // shrunk past half: rows skipped
      {7, 5, 61, 3},           // across up, down down
      {5, 9, 2, 40},           // across down, down up
      {1, 1, 9, 7},            // one pixel stretched
      {19, 1, 23, 5},          // one row
      {3, 17, 3, 31},          // one axis unscaled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fromWidth) + "x" + std::to_string(c.fromHeight) + " to " +
                 std::to_string(c.toWidth) + "x" + std::to_string(c.toHeight));
    const Framebuffer picture = Noise(c.fromWidth, c.fromHeight, 7u * c.toWidth + c.toHeight);
    const Framebuffer scalar =
        Resample(picture, c.toWidth, c.toHeight, Sampling::Bilinear, SimdLevel::Scalar);
    for (const SimdLevel level : {SimdLevel::Sse2, SimdLevel::Avx2}) {
      SCOPED_TRACE(render::SimdName(level));
      EXPECT_EQ(test::FirstDifference(
                    Resample(picture, c.toWidth, c.toHeight, Sampling::Bilinear, level), scalar),
                "");
    }
  }
}

// A whole window composed against the backdrop copied whole, then every box drawn over it: a
// compose that leaves the backdrop out under the boxes must not leave a pixel unwritten.
TEST(Compose, TheWindowIsTheBackdropWithEveryBoxDrawnOverIt) {
  const Framebuffer backdrop = Noise(200, 120, 1);
  const Framebuffer director = Noise(43, 41, 2);
  const Framebuffer quadrant = Noise(28, 24, 3);
  const Framebuffer empty;
  struct Case {
    const char* what;
    std::vector<BoxedPicture> boxes;
    render::PixelRect clip;
  } cases[] = {
      {"apart", {{&director, {10, 10, 60, 57}}, {&quadrant, {120, 30, 40, 34}}}, {0, 0, 200, 120}},
      {"overlapping",
       {{&director, {10, 10, 80, 70}}, {&quadrant, {60, 50, 90, 60}}},
       {0, 0, 200, 120}},
      {"past every edge",
       {{&director, {-15, -9, 70, 66}}, {&quadrant, {170, 100, 50, 44}}},
       {0, 0, 200, 120}},
      {"side by side in a row",
       {{&director, {0, 20, 100, 40}}, {&quadrant, {100, 20, 100, 40}}},
       {0, 0, 200, 120}},
      {"an empty picture shows the backdrop", {{&empty, {30, 30, 50, 50}}}, {0, 0, 200, 120}},
      {"clipped",
       {{&director, {10, 10, 80, 70}}, {&quadrant, {60, 50, 90, 60}}},
       {55, 45, 131, 97}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Framebuffer expected(200, 120, 0xDEADBEEFu);
    const render::PixelRect within = c.clip.Intersect({0, 0, 200, 120});
    for (int64_t y = within.top; y < within.bottom; ++y)
      for (int64_t x = within.left; x < within.right; ++x)
        expected.pixels[static_cast<size_t>(y * 200 + x)] =
            backdrop.pixels[static_cast<size_t>(y * 200 + x)];
    for (const BoxedPicture& placed : c.boxes)
      DrawScaled(*placed.picture, placed.box, Sampling::Bilinear, c.clip, expected);
    Framebuffer window(200, 120, 0xDEADBEEFu);
    Compose(backdrop, c.boxes, Sampling::Bilinear, c.clip, window);
    EXPECT_EQ(test::FirstDifference(window, expected), "");
  }
}

}  // namespace
}  // namespace panel::panels
