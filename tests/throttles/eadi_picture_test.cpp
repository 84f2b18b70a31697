// SPDX-License-Identifier: MIT
// The attitude director's drawn pictures, read back from the .bmp files the build drew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "tests/throttles/dib.h"

namespace throttle_test {
namespace {

// Checks drawn bitmaps against known geometry: sizes, solid fills, outlines, and the widths and
// spacing of marks. The fixture reads each picture from disk on first use and shares it between
// tests. Helpers reduce a picture to the bounding box of the pixels that satisfy a predicate, or
// to a count of one colour in a rectangle, and the tests compare those with expected numbers. Pure
// black means see-through and {1, 1, 1} means the window, so the dark parts that are really drawn
// are expected in other values, such as {7, 7, 7}.
constexpr Colour Black{0, 0, 0};
constexpr Colour WindowColour{1, 1, 1};
constexpr Colour White{255, 255, 255};
constexpr Colour Display{7, 7, 7};
constexpr Colour Sky{17, 66, 248};
constexpr Colour Ground{104, 24, 24};
constexpr Colour Orange{255, 128, 0};
constexpr Colour Dots{212, 212, 212};
constexpr Colour Track{146, 146, 146};

struct Bounds {
  // The box starts inverted so that the first matching pixel sets all four edges. If nothing
  // matches it stays at left 1048576, right -1, which equals no real box.
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;  // inclusive
  bool operator==(const Bounds&) const = default;
};

// Lets a failed expectation print the box as ranges.
std::ostream& operator<<(std::ostream& out, const Bounds& b) {
  return out << "x " << b.left << ".." << b.right << ", y " << b.top << ".." << b.bottom;
}

Bounds BoundsOf(const Picture& picture, const std::function<bool(Colour)>& wanted) {
  Bounds bounds;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (!wanted(picture.At(x, y))) continue;
      bounds.left = std::min(bounds.left, x);
      bounds.top = std::min(bounds.top, y);
      bounds.right = std::max(bounds.right, x);
      bounds.bottom = std::max(bounds.bottom, y);
    }
  }
  return bounds;
}

// Both ends are inclusive, so a whole picture runs to width - 1 and height - 1. Keep the rectangle
// inside the picture: Picture::At checks only the combined index, and an x past the right edge
// would read from the next row.
int Count(const Picture& picture, int left, int top, int right, int bottom, Colour colour) {
  int count = 0;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) count += picture.At(x, y) == colour;
  }
  return count;
}

// Each edge is compared separately, so a failure shows which side moved, and the message carries
// the whole measured box.
void ExpectNear(const Bounds& actual, const Bounds& expected, int tolerance, const char* what) {
  EXPECT_LE(std::abs(actual.left - expected.left), tolerance) << what << ": " << actual;
  EXPECT_LE(std::abs(actual.right - expected.right), tolerance) << what << ": " << actual;
  EXPECT_LE(std::abs(actual.top - expected.top), tolerance) << what << ": " << actual;
  EXPECT_LE(std::abs(actual.bottom - expected.bottom), tolerance) << what << ": " << actual;
}

class EadiPictures : public ::testing::Test {
 protected:
  static const Picture& Get(uint32_t id) {
    // The function-local static outlives the fixture objects, which are made anew for each test.
    // Inserting into a std::map leaves references to its elements valid, so a test may hold one
    // picture while it loads another.
    static std::map<uint32_t, Picture> cache;
    auto found = cache.find(id);
    if (found == cache.end()) {
      char name[16];
      // The name is the id in upper-case hexadecimal without a prefix: 0x1000 gives "1000.bmp".
      // Eight digits, the extension and the terminator need 13 of the 16 bytes.
      std::snprintf(name, sizeof name, "%X.bmp", static_cast<unsigned>(id));
      // If reading throws, nothing is inserted, and a later test that asks for the same id tries
      // the file again.
      found = cache.emplace(id, ReadBmpFile(std::string(EADI_BITMAPS) + "/" + name)).first;
    }
    return found->second;
  }
};

TEST_F(EadiPictures, EveryBitmapOfTheTableIsThereInItsSize) {
  const std::map<uint32_t, std::pair<int, int>> sizes = {
      {0x1000, {430, 411}}, {0x1010, {13, 17}},   {0x1600, {31, 29}},  {0x1700, {31, 29}},
      {0x2000, {256, 256}}, {0x2003, {431, 411}}, {0x3500, {214, 20}}, {0x3503, {214, 20}},
      {0x3800, {22, 197}},  {0x3803, {22, 197}},  {0x4000, {204, 8}},  {0x5000, {8, 140}},
      {0x6100, {68, 120}},  {0x6200, {15, 15}},   {0x6700, {19, 14}},  {0x6900, {36, 33}},
      {0x6903, {54, 50}},   {0x7000, {430, 98}},
  };
  for (const auto& [id, size] : sizes) {
    EXPECT_EQ(Get(id).width, size.first) << std::hex << id;
    EXPECT_EQ(Get(id).height, size.second) << std::hex << id;
  }
}

TEST_F(EadiPictures, BlankAndSolidBitmapsAreWhollyOneColour) {
  const std::pair<uint32_t, Colour> whole[] = {
      {0x3503, Black}, {0x3800, Black},  {0x6100, Black},
      {0x6900, Black}, {0x4000, Orange}, {0x5000, Orange},
  };
  for (const auto& [id, colour] : whole) {
    const Picture& picture = Get(id);
    // The count reaches width * height only if no pixel has another colour.
    EXPECT_EQ(Count(picture, 0, 0, picture.width - 1, picture.height - 1, colour),
              picture.width * picture.height)
        << std::hex << id;
  }
}

TEST_F(EadiPictures, BezelLeavesTheSpheresDiscSeeThroughAndCarriesItsScale) {
  const Picture& bezel = Get(0x1000);
  // Pure black only in the sphere's disc and the rounded-off corners: nothing else shows through.
  for (int y = 0; y < bezel.height; ++y) {
    for (int x = 0; x < bezel.width; ++x) {
      if (bezel.At(x, y) != Black) continue;
      // Adding 0.5 measures from the pixel's centre. In row 187, pixel 88 is 124.5 across from the
      // disc's centre and falls inside radius 125, while pixel 87 is 125.5 across and falls
      // outside, which matches the edge checks below.
      const double dx = x + 0.5 - 213, dy = y + 0.5 - 188;
      const bool inDisc = dx * dx + dy * dy <= 125 * 125;
      // The corners are squares of 22 pixels: columns 0..21 and 408..429, rows 0..21 and 389..410.
      const bool inCorner = (x < 22 || x > 407) && (y < 22 || y > 388);
      ASSERT_TRUE(inDisc || inCorner) << "see-through pixel at " << x << "," << y;
    }
  }
  // The disc, radius 125: its extreme pixels and the first drawn ones beyond them.
  EXPECT_EQ(bezel.At(88, 187), Black);
  EXPECT_EQ(bezel.At(337, 187), Black);
  EXPECT_EQ(bezel.At(212, 63), Black);
  EXPECT_EQ(bezel.At(212, 312), Black);
  for (auto [x, y] : {std::pair{87, 187}, {338, 187}, {212, 62}, {212, 313}}) {
    EXPECT_NE(bezel.At(x, y), Black) << x << "," << y;
  }
  EXPECT_EQ(bezel.At(60, 30), Display);
  for (auto [x, y] : {std::pair{0, 0}, {429, 0}, {0, 410}, {429, 410}}) {
    EXPECT_EQ(bezel.At(x, y), Black) << "corner " << x << "," << y;
  }
  // Speed-deviation ticks from x 54: long to 85 over 3 rows, short to 78 over 2, long first.
  for (int row : {114, 182, 250}) {
    for (int y = row - 1; y <= row + 1; ++y) {
      EXPECT_EQ(bezel.At(54, y), White) << y;
      EXPECT_EQ(bezel.At(85, y), White) << y;
    }
    EXPECT_NE(bezel.At(86, row), White);
    EXPECT_NE(bezel.At(53, row), White);
    // The tick covers row - 1 to row + 1, so the rows two away must be free of white; this fixes
    // its thickness at three.
    EXPECT_NE(bezel.At(70, row - 2), White);
    EXPECT_NE(bezel.At(70, row + 2), White);
  }
  for (int row : {147, 216}) {
    // The box is 25 columns by 5 rows, so 50 white pixels amount to two full rows of the short
    // tick. The next check makes the named row one of them, at the tick's last column.
    EXPECT_EQ(Count(bezel, 54, row - 2, 78, row + 2, White), 25 * 2) << row;
    EXPECT_EQ(bezel.At(78, row), White);
    EXPECT_NE(bezel.At(79, row), White);
  }
  // The light-grey rectangle at x 17..28, y 73..97.
  const Bounds grey =
      BoundsOf(bezel, [](Colour c) { return c.r == c.g && c.g == c.b && c.r >= 130 && c.r < 250; });
  for (int y = 73; y <= 97; ++y) {
    for (int x = 17; x <= 28; ++x) {
      const Colour c = bezel.At(x, y);
      ASSERT_TRUE(c.r == c.g && c.g == c.b && c.r >= 130) << x << "," << y;
    }
  }
  // The box covers every matching grey in the bezel, so it shows only that grey reaches at least
  // as far left as 17. The samples in row 85 bound the rectangle on both sides.
  EXPECT_LE(grey.left, 17);
  EXPECT_LT(bezel.At(16, 85).r, 130);
  EXPECT_LT(bezel.At(29, 85).r, 130);
}

TEST_F(EadiPictures, SphereTextureHasSkyGroundHorizonAndPitchMarks) {
  const Picture& sphere = Get(0x2000);
  for (int x : {0, 60, 200, 255}) {
    EXPECT_EQ(sphere.At(x, 0), Sky);
    EXPECT_EQ(sphere.At(x, 126), Sky);
    // The two white rows split the 256 evenly: 127 rows of sky above and 127 of ground below.
    EXPECT_EQ(sphere.At(x, 127), White);
    EXPECT_EQ(sphere.At(x, 128), White);
    EXPECT_EQ(sphere.At(x, 129), Ground);
    EXPECT_EQ(sphere.At(x, 255), Ground);
  }
  // Marks on the centre column, rows of white: 8 wide first, then 21, in turn.
  auto markWidths = [&](int fromRow, int step) {
    std::vector<std::pair<int, int>> marks;  // distance from the horizon, width
    for (int y = fromRow; y >= 0 && y < 256; y += step) {
      // The 25 columns searched are wider than the long mark of 21, so a mark that is too wide
      // shows up as a wrong width.
      const int width = Count(sphere, 116, y, 140, y, White);
      // Distance is taken from the nearer horizon row, 127 going up and 128 going down: row 117
      // and row 138 both give 10. Each white row adds an entry, so a mark two rows thick would
      // break both the alternation and the gaps.
      if (width > 0) marks.push_back({std::abs(y - (step < 0 ? 127 : 128)), width});
    }
    return marks;
  };
  for (int step : {-1, 1}) {
    // The scan starts one row beyond the horizon, whose white would otherwise count as the first
    // mark.
    const auto marks = markWidths(step < 0 ? 126 : 129, step);
    // Stops the test before the label loop, which indexes up to marks[7].
    ASSERT_GE(marks.size(), 10u);
    for (size_t i = 0; i < marks.size(); ++i) {
      EXPECT_EQ(marks[i].second, i % 2 == 0 ? 8 : 21) << "mark " << i << " step " << step;
      // The first gap is measured from the horizon itself. Marks at 10, 21 and 32, for example,
      // give gaps of 10, 11 and 11.
      const int gap = marks[i].first - (i ? marks[i - 1].first : 0);
      EXPECT_TRUE(gap == 10 || gap == 11) << "mark " << i << " is " << gap << " rows on";
    }
    // The labels beside the second and fourth long marks, and beside no other.
    for (size_t i = 1; i < 9; i += 2) {
      // Turns the distance back into a row, undoing the subtraction in markWidths.
      const int y = step < 0 ? 127 - marks[i].first : 128 + marks[i].first;
      const int ink = Count(sphere, 100, y - 4, 116, y + 4, White) +
                      Count(sphere, 140, y - 4, 156, y + 4, White);
      // Long marks have the odd indexes 1, 3, 5 and 7, so the second and fourth are 3 and 7.
      if (i == 3 || i == 7) {
        EXPECT_GE(ink, 10) << "no label at mark " << i;
      } else {
        EXPECT_EQ(ink, 0) << "a label at mark " << i;
      }
    }
  }
}

TEST_F(EadiPictures, SphereMaskHasItsExactWindowAndItsOverlay) {
  const Picture& mask = Get(0x2003);
  // The columns are those of a disc of radius 132 centred on 216: 216 - 132 = 84 up to 347. Around
  // row 188 that disc would span rows 56 to 319, so the expected window is cut off at the top and,
  // by one row, at the bottom.
  EXPECT_EQ(BoundsOf(mask, [](Colour c) { return c == WindowColour; }), (Bounds{84, 72, 347, 318}));
  // Inside the window every pixel is the window or plainly drawn: no dark fringe that would
  // stand over the sphere as a smudge.
  for (int y = 72; y <= 318; ++y) {
    for (int x = 84; x <= 347; ++x) {
      const double dx = x + 0.5 - 216, dy = y + 0.5 - 188;
      const Colour c = mask.At(x, y);
      // Only drawn pixels within the disc go on to the brightness check. Its limit of 100 for the
      // three channels together rejects black and also the frame's {7, 7, 7}, which adds up to 21.
      if (dx * dx + dy * dy > 132 * 132 || c == WindowColour) continue;
      ASSERT_GE(c.r + c.g + c.b, 100) << "dark pixel " << int(c.r) << "," << int(c.g) << ","
                                      << int(c.b) << " at " << x << "," << y;
    }
  }
  ExpectNear(BoundsOf(mask, [](Colour c) { return c.b > 150 && c.r < 100; }), {102, 55, 329, 130},
             2, "bank-scale arc");
  ExpectNear(BoundsOf(mask, [](Colour c) { return c.r > 200 && c.g > 180 && c.b < 60; }),
             {98, 168, 334, 198}, 2, "aircraft symbol");
  for (int row : {145, 146, 162, 163}) {
    // All 237 pixels must be white, so a single break in the line fails.
    EXPECT_EQ(Count(mask, 98, row, 334, row, White), 334 - 98 + 1) << "reference line " << row;
    EXPECT_NE(mask.At(97, row), White);
    EXPECT_NE(mask.At(335, row), White);
  }
  EXPECT_NE(mask.At(200, 144), White);
  EXPECT_NE(mask.At(200, 147), White);
  // The zero index points down from the top of the arc; the symbol lets the sphere show inside.
  EXPECT_EQ(mask.At(216, 58), White);
  EXPECT_EQ(mask.At(216, 194), WindowColour);
  EXPECT_EQ(mask.At(5, 5), Black);
  EXPECT_EQ(mask.At(430, 410), Black);
}

TEST_F(EadiPictures, PointersAndMarkersHaveTheirShapesAndColours) {
  const Picture& bank = Get(0x1010);
  for (auto [x, y] : {std::pair{0, 0}, {0, 16}, {6, 8}, {12, 8}}) {
    // With the left column filled at both ends and the right one only at its middle row, the
    // pointer's tip is on the right.
    EXPECT_EQ(bank.At(x, y), (Colour{210, 50, 50})) << x << "," << y;
  }
  EXPECT_EQ(bank.At(12, 0), Black);
  EXPECT_EQ(bank.At(12, 16), Black);

  const Picture& glide = Get(0x1600);
  // Comparing green with red keeps white and grey out: {64, 255, 64} passes because 255 > 128,
  // while equal channels cannot.
  EXPECT_EQ(BoundsOf(glide, [](Colour c) { return c.g > 100 && c.g > 2 * c.r; }),
            (Bounds{9, 4, 30, 24}));
  EXPECT_EQ(glide.At(25, 14), (Colour{64, 255, 64}));

  const Picture& ring = Get(0x1700);
  EXPECT_EQ(BoundsOf(ring, [](Colour c) { return c != Black; }), (Bounds{5, 4, 25, 24}));
  EXPECT_EQ(ring.At(6, 14), Orange);
  // Black at the centre of the 21 by 21 box shows that the ring is hollow.
  EXPECT_EQ(ring.At(15, 14), Black);

  const Picture& ball = Get(0x6200);
  EXPECT_EQ(ball.At(8, 9), (Colour{40, 40, 40}));
  for (auto [x, y] : {std::pair{0, 0}, {14, 0}, {0, 14}, {14, 14}}) EXPECT_EQ(ball.At(x, y), Black);

  const Picture& turn = Get(0x6700);
  EXPECT_EQ(Count(turn, 0, 0, 18, 13, Black), 0) << "the ground is drawn, not see-through";
  EXPECT_EQ(turn.At(0, 0), (Colour{8, 8, 8}));
  EXPECT_EQ(turn.At(18, 13), (Colour{8, 8, 8}));
  EXPECT_EQ(turn.At(9, 9), (Colour{255, 255, 0}));
  // Two boxes of equal size are compared, one near the base and one near the tip; more yellow in
  // the lower one means that the shape widens downwards.
  EXPECT_GT(Count(turn, 8, 9, 10, 12, Colour{255, 255, 0}),
            Count(turn, 8, 2, 10, 5, Colour{255, 255, 0}))
      << "the triangle points up";
}

TEST_F(EadiPictures, DeviationScalesHaveFiveDotsWithTheirSizes) {
  const Picture& localizer = Get(0x3500);
  std::vector<int> sizes;
  for (int column : {24, 67, 110, 154, 197}) {
    EXPECT_EQ(localizer.At(column, 10), Dots) << column;
    // Each count spans 21 columns, and the dots are 43 or 44 apart, so no dot is counted with its
    // neighbour.
    sizes.push_back(Count(localizer, column - 10, 0, column + 10, 19, Dots));
  }
  EXPECT_GT(sizes[2], sizes[0]);
  EXPECT_EQ(sizes[0], sizes[1]);
  EXPECT_EQ(sizes[3], sizes[4]);
  EXPECT_EQ(localizer.At(45, 10), Black);

  const Picture& glideScale = Get(0x3803);
  sizes.clear();
  for (int row : {11, 55, 97, 141, 184}) {
    EXPECT_EQ(glideScale.At(11, row), Dots) << row;
    sizes.push_back(Count(glideScale, 0, row - 10, 21, row + 10, Dots));
  }
  // On this scale the end and middle dots are larger than the two between them, whereas the
  // localizer's left end dot equals its neighbour.
  EXPECT_GT(sizes[0], sizes[1]);
  EXPECT_GT(sizes[2], sizes[3]);
  EXPECT_GT(sizes[4], sizes[1]);
  EXPECT_EQ(glideScale.At(11, 33), Black);
}

TEST_F(EadiPictures, DecisionHeightLegendFillsItsPlace) {
  const Picture& legend = Get(0x6903);
  const Bounds ink = BoundsOf(legend, [](Colour c) { return c != Black; });
  EXPECT_GE(ink.left, 5);
  EXPECT_LE(ink.right, 48);
  EXPECT_GE(ink.top, 14);
  EXPECT_LE(ink.bottom, 33);
  EXPECT_GE(ink.right - ink.left, 36) << ink;
  EXPECT_GE(ink.bottom - ink.top, 17) << ink;
  EXPECT_GT(Count(legend, 0, 0, 53, 49, Colour{255, 255, 0}), 100);
  // Three letters: two columns of nothing but black between the ink's ends.
  int gaps = 0;
  // inGap remembers whether the previous column was empty, so a run of empty columns counts once,
  // at its first. The ink's two end columns are left out because they hold ink by definition.
  for (int x = ink.left + 1, inGap = 0; x < ink.right; ++x) {
    const bool empty = Count(legend, x, 0, x, 49, Black) == 50;
    gaps += empty && !inGap;
    inGap = empty;
  }
  EXPECT_EQ(gaps, 2);
}

TEST_F(EadiPictures, LowerBezelIsSeeThroughAboveItsEdgeAndContinuesTheFrame) {
  const Picture& lower = Get(0x7000);
  const Picture& bezel = Get(0x1000);
  for (int x : {60, 216, 370}) {
    EXPECT_EQ(lower.At(x, 0), Black);
    EXPECT_EQ(lower.At(x, 1), Black);
  }
  EXPECT_EQ(lower.At(100, 20), Display);
  for (int y = 0; y < lower.height; ++y) {
    for (int x = 0; x < lower.width; ++x) {
      if (lower.At(x, y) != Black) continue;
      const bool aboveEdge = y < 3 && x >= 42 && x < 388;
      // Rows from 77 on match the bezel's lower corners, which begin at row 389 = 77 + 312.
      const bool inCorner = (x < 22 || x > 407) && y > 76;
      ASSERT_TRUE(aboveEdge || inCorner) << "see-through pixel at " << x << "," << y;
    }
  }
  EXPECT_EQ(BoundsOf(lower, [](Colour c) { return c == Track; }), (Bounds{154, 60, 282, 77}));
  EXPECT_EQ(lower.At(160, 68), Track);
  EXPECT_EQ(lower.At(275, 68), Track);
  // Where the two pictures overlap on the frame's sides they agree: no seam at gauge row 312.
  for (auto [x, y] : {std::pair{10, 0}, {10, 40}, {30, 70}, {420, 10}, {400, 60}}) {
    const Colour a = lower.At(x, y), b = bezel.At(x, y + 312);
    // The limit is on the sum of the three channel differences, so 8 in each channel still passes.
    EXPECT_LE(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 24) << x << "," << y;
  }
}

}  // namespace
}  // namespace throttle_test
