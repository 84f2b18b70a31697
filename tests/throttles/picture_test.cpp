// SPDX-License-Identifier: MIT
// The drawn pictures hold what their descriptions promise: sizes, key colours, see-through parts.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/throttles/dib.h"
#include "tests/throttles/loaded_module.h"

namespace throttle_test {
namespace {

// Loads the throttle module's exported bitmaps, decodes them and checks sizes and sampled pixels.
// Each test gets its own map from id to picture, so no state passes between tests. Black stands
// for see-through, which is why the quadrant must be Black outside its body and a lever may hold
// none. Shading is checked by comparing brightness, so the exact shades may change.
constexpr Colour Black{0, 0, 0};
constexpr Colour White{255, 255, 255};

// The plain channel sum runs from 0 for Black to 765 for White. Limits in the tests use that
// scale: 120 is a mean of 40 per channel.
int Brightness(Colour c) { return c.r + c.g + c.b; }

// All four bounds are inclusive, hence the + 1 in the divisor: columns 4 to 36 and rows 16 to 20
// make 33 * 5 = 165 pixels.
double MeanBrightness(const Picture& picture, int left, int top, int right, int bottom) {
  double sum = 0;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) sum += Brightness(picture.At(x, y));
  }
  return sum / ((right - left + 1) * (bottom - top + 1));
}

// The throttle module's bitmaps, read from the table the module itself exports.
std::map<uint32_t, Picture> ThrottleBitmaps() {
  LoadedModule module(THROTTLES_MODULE);
  std::map<uint32_t, Picture> pictures;
  // A row with id 0 ends the table; there is no count to go by.
  for (const ModuleBitmap* row = module.Bitmaps(); row->id != 0; ++row) {
    EXPECT_FALSE(pictures.contains(row->id)) << "bitmap " << std::hex << row->id << " twice";
    pictures[row->id] = DecodeDib(row->bytes, row->size);
  }
  return pictures;
}

TEST(ThrottlePictures, EveryElementsBitmapIsThereInItsSize) {
  const auto pictures = ThrottleBitmaps();
  const std::map<uint32_t, std::pair<int, int>> sizes = {
      {0x1000, {184, 160}}, {0x1003, {41, 37}}, {0x1006, {41, 37}},
      {0x1009, {41, 37}},   {0x100C, {41, 37}},
  };
  // Equal counts, together with the lookup of each expected id below, rule out extra bitmaps as
  // well as absent ones.
  ASSERT_EQ(pictures.size(), sizes.size());
  for (const auto& [id, size] : sizes) {
    ASSERT_TRUE(pictures.contains(id)) << std::hex << id;
    EXPECT_EQ(pictures.at(id).width, size.first) << std::hex << id;
    EXPECT_EQ(pictures.at(id).height, size.second) << std::hex << id;
  }
}

TEST(ThrottlePictures, QuadrantIsSeeThroughOutsideItsBodyAndMarkedAcrossTheChannels) {
  // The map is a temporary that dies at the end of this statement, so the picture must be copied,
  // not bound by reference.
  const Picture quadrant = ThrottleBitmaps().at(0x1000);
  for (int y = 0; y < quadrant.height; ++y) {
    for (int x = 0; x < quadrant.width; ++x) {
      if (y < 30 || y > 134 || x < 3 || x > 182) {
        ASSERT_EQ(quadrant.At(x, y), Black) << "outside the body at " << x << "," << y;
      }
    }
  }
  for (int channel = 0; channel < 4; ++channel) {
    // The four edges are 5, 51, 97 and 143.
    const int edge = 5 + 46 * channel;  // the channel's left edge
    const int inside = edge + 10;       // between the edge and the slot
    EXPECT_NE(quadrant.At(inside, 82), Black);
    // Shaded darker toward both ends of the channel.
    EXPECT_LT(Brightness(quadrant.At(inside, 36)), Brightness(quadrant.At(inside, 82)));
    // Rows 36 and 128 both lie 46 rows from the middle row 82.
    EXPECT_LT(Brightness(quadrant.At(inside, 128)), Brightness(quadrant.At(inside, 82)));
    // A dark slot down the middle.
    EXPECT_LT(Brightness(quadrant.At(edge + 18, 82)), 120);
    for (int row : {48, 49, 86, 87}) {
      const Colour mark = quadrant.At(edge + 2, row);
      EXPECT_GT(Brightness(mark), 3 * 180) << "light mark at row " << row;
      // Three rows further down is past the two-row mark, so this compares it with the plain
      // channel.
      EXPECT_GT(Brightness(mark), Brightness(quadrant.At(edge + 2, row + 3)));
    }
    for (int row : {110, 111}) {
      const Colour mark = quadrant.At(edge + 2, row);
      EXPECT_GT(mark.r, 100) << "red mark at row " << row;
      EXPECT_GT(mark.r, 3 * mark.g);
    }
  }
}

TEST(ThrottlePictures, LeversAreWhollyDrawnAndCarryTheirEngineNumbers) {
  const auto pictures = ThrottleBitmaps();
  std::set<std::vector<uint8_t>> distinct;
  for (uint32_t id : {0x1003u, 0x1006u, 0x1009u, 0x100Cu}) {
    const Picture& lever = pictures.at(id);
    int white = 0, nearWhite = 0;
    for (Colour c : lever.pixels) {
      ASSERT_NE(c, Black) << "lever " << std::hex << id << " has a see-through pixel";
      white += c == White;
      nearWhite += c.r > 225 && c.g > 225 && c.b > 225;
    }
    EXPECT_GE(white, 4) << "lever " << std::hex << id << " carries no white number";
    EXPECT_GE(nearWhite, 12) << "lever " << std::hex << id << " carries no white number";
    // The light band across the middle stands out from the bands above and below it.
    const double band = MeanBrightness(lever, 4, 16, 36, 20);
    EXPECT_GT(band, MeanBrightness(lever, 4, 3, 36, 14) + 100) << std::hex << id;
    EXPECT_GT(band, MeanBrightness(lever, 4, 22, 36, 35) + 100) << std::hex << id;
    // One byte per pixel, 1 where it is pure white. Levers that differ only in other shades give
    // equal masks, which the set then merges.
    std::vector<uint8_t> whites;
    for (Colour c : lever.pixels) whites.push_back(c == White);
    distinct.insert(whites);
  }
  EXPECT_EQ(distinct.size(), 4u) << "the four levers carry four different numbers";
}

}  // namespace
}  // namespace throttle_test
