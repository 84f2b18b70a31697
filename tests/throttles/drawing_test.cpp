// SPDX-License-Identifier: MIT
// The bitmap generator's reduction to one palette and its packing, on small made-up pictures.
#include <gtest/gtest.h>

#include <set>

#include "tests/throttles/dib.h"
#include "tools/bitmaps/surface.h"

namespace throttle_test {
namespace {

using bitmaps::Rgb;

std::set<std::tuple<int, int, int>> ColoursOf(const bitmaps::Canvas& canvas) {
  std::set<std::tuple<int, int, int>> colours;
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      const Rgb c = canvas.Get(x, y);
      colours.insert({c.r, c.g, c.b});
    }
  }
  return colours;
}

TEST(PictureReduction, ManyShadesFitOnePaletteWhileSpecifiedColoursStayExact) {
  // 40 x 40 distinct shades, a specified colour, the window and see-through holes. The top-left
  // pixel holds a shade from the middle of the range, one the reduction merges with others.
  auto Shade = [](int x, int y) {
    return Rgb{uint8_t((x + 20) % 40 * 6), uint8_t((y + 20) % 40 * 6), 128};
  };
  bitmaps::Surface surface(40, 40, Rgb{90, 90, 90});
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) surface.Blend(x, y, Shade(x, y), 1.0);
  }
  const Rgb specified{17, 66, 248};
  bitmaps::Fill(surface, bitmaps::Rect(30, 0, 38, 8), specified);
  bitmaps::FillExact(surface, bitmaps::Rect(10, 10, 14, 14), bitmaps::Window);
  bitmaps::FillExact(surface, bitmaps::Rect(20, 20, 24, 24), bitmaps::SeeThrough);
  // Shades that round to the reserved colours must not become holes or window.
  surface.Blend(30, 30, Rgb{0, 0, 0}, 1.0);
  surface.Blend(31, 30, Rgb{1, 1, 1}, 1.0);

  const bitmaps::Canvas canvas = surface.ToCanvas();
  EXPECT_LE(canvas.Palette().size(), 256u);
  EXPECT_EQ(ColoursOf(canvas).size(), canvas.Palette().size())
      << "a palette entry that no pixel uses: one entry fewer for the picture";
  EXPECT_EQ(canvas.Get(33, 3), specified);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool window = x >= 10 && x < 14 && y >= 10 && y < 14;
      const bool hole = x >= 20 && x < 24 && y >= 20 && y < 24;
      EXPECT_EQ(canvas.Get(x, y) == bitmaps::Window, window) << x << "," << y;
      EXPECT_EQ(canvas.Get(x, y) == bitmaps::SeeThrough, hole) << x << "," << y;
    }
  }
  // The reduced shades stay close to what was painted.
  const Rgb painted = Shade(15, 35);
  const Rgb kept = canvas.Get(15, 35);
  EXPECT_LE(
      std::abs(kept.r - painted.r) + std::abs(kept.g - painted.g) + std::abs(kept.b - painted.b),
      30);
}

TEST(PictureReduction, SmallPicturesKeepEveryColourAsPainted) {
  bitmaps::Surface surface(6, 1, Rgb{10, 20, 30});
  for (int x = 1; x < 6; ++x) surface.Blend(x, 0, Rgb{uint8_t(40 * x), 7, 9}, 1.0);
  const bitmaps::Canvas canvas = surface.ToCanvas();
  EXPECT_EQ(ColoursOf(canvas).size(), 6u);
  EXPECT_EQ(canvas.Palette().size(), 6u) << "no colour in the palette that no pixel uses";
  EXPECT_EQ(canvas.Get(0, 0), (Rgb{10, 20, 30}));
  EXPECT_EQ(canvas.Get(5, 0), (Rgb{200, 7, 9}));
}

TEST(PictureReduction, CanvasRefusesA257thColour) {
  bitmaps::Canvas canvas(257, 1);
  for (int x = 1; x < 256; ++x) canvas.Set(x, 0, Rgb{uint8_t(x), 0, 0});
  EXPECT_EQ(canvas.Palette().size(), 256u);
  EXPECT_THROW(canvas.Set(256, 0, Rgb{0, 1, 0}), std::length_error);
  EXPECT_THROW(bitmaps::Canvas(0, 5), std::invalid_argument);
}

TEST(PictureReduction, PackedBitmapsReadBackPixelForPixel) {
  // Widths that need 0 to 3 bytes of row padding; an asymmetric pattern shows any flip.
  for (int width : {4, 5, 6, 7, 13}) {
    bitmaps::Canvas canvas(width, 3, Rgb{1, 2, 3});
    canvas.Set(0, 0, Rgb{255, 0, 0});
    canvas.Set(width - 1, 2, Rgb{0, 0, 255});
    canvas.Set(1, 1, Rgb{0, 255, 0});
    const std::vector<uint8_t> dib = bitmaps::PackedDib(canvas);
    const Picture picture = DecodeDib(dib.data(), dib.size());
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, 3);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < width; ++x) {
        const Rgb c = canvas.Get(x, y);
        EXPECT_EQ(picture.At(x, y), (Colour{c.r, c.g, c.b})) << width << ": " << x << "," << y;
      }
    }
    const std::vector<uint8_t> file = bitmaps::BmpFile(canvas);
    ASSERT_EQ(file.size(), dib.size() + 14);
    EXPECT_TRUE(std::equal(dib.begin(), dib.end(), file.begin() + 14));
    EXPECT_EQ(Read32(file.data() + 10), 14u + 40 + 1024) << "pixel data offset";
  }
}

}  // namespace
}  // namespace throttle_test
