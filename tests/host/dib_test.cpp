// SPDX-License-Identifier: MIT
// Reading packed DIBs: rows bottom-up and padded, the palette, and malformed bitmaps refused.
#include "host/core/dib.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/core/error.h"

namespace panel {
namespace {

using ::testing::HasSubstr;

// A 3x2 picture with a 3-colour palette; rows are 4 bytes (3 + 1 of padding), bottom row first.
std::vector<uint8_t> SmallDib(int32_t height = 2) {
  std::vector<uint8_t> dib(40 + 3 * 4 + 4 * 2, 0);
  auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put32(0, 40);
  put32(4, 3);
  put32(8, static_cast<uint32_t>(height));
  dib[12] = 1;
  dib[14] = 8;
  put32(32, 3);
  const uint8_t palette[] = {0, 0, 0, 0, 0x30, 0x20, 0x10, 0, 0xFF, 0xFF, 0xFF, 0};  // B G R x
  std::copy(std::begin(palette), std::end(palette), dib.begin() + 40);
  const uint8_t rows[] = {2, 2, 2, 0xEE, 0, 1, 2, 0xEE};  // stored first: the bottom row
  std::copy(std::begin(rows), std::end(rows), dib.begin() + 52);
  return dib;
}

TEST(PackedDib, ReadsBottomUpPaddedRowsAndThePalette) {
  const Bitmap bitmap = ParsePackedDib(SmallDib());
  ASSERT_EQ(bitmap.width, 3);
  ASSERT_EQ(bitmap.height, 2);
  EXPECT_EQ(bitmap.Pixel(0, 0), 0x000000u);
  EXPECT_EQ(bitmap.Pixel(1, 0), 0x102030u);  // red 0x10, green 0x20, blue 0x30
  EXPECT_EQ(bitmap.Pixel(2, 0), 0xFFFFFFu);
  EXPECT_EQ(bitmap.Pixel(0, 1), 0xFFFFFFu);

  // A negative height is the top-down order: the first stored row is the top.
  const Bitmap topDown = ParsePackedDib(SmallDib(-2));
  EXPECT_EQ(topDown.Pixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(topDown.Pixel(1, 1), 0x102030u);
}

TEST(PackedDib, RefusesMalformedBitmapsSayingWhy) {
  struct Case {
    const char* what;
    size_t at;  // byte to change, or the new size when `truncate`
    uint32_t value;
    bool truncate;
    const char* message;
  } cases[] = {
      {"no header", 20, 0, true, "shorter than its 40-byte info header"},
      {"header size", 0, 12, false, "info header size 12"},
      {"bits", 14, 24, false, "24 bits per pixel, not 8"},
      {"planes", 12, 2, false, "2 planes, not 1"},
      {"compression", 16, 1, false, "compression 1"},
      {"zero width", 4, 0, false, "size 0x2 is outside"},
      {"huge width", 6, 0x7F, false, "is outside 1..16384"},
      {"palette", 33, 1, false, "more than 256"},
      {"short rows", 59, 0, true, "palette and rows need 60 bytes, 59 given"},
      {"index", 52, 7, false, "pixel (0,1) uses colour 7 of a 3-colour palette"},
      {"index at a row's end", 58, 3, false, "pixel (2,0) uses colour 3 of a 3-colour palette"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> dib = SmallDib();
    if (c.truncate)
      dib.resize(c.at);
    else
      dib[c.at] = static_cast<uint8_t>(c.value);
    // A module's bitmaps are checked when it loads and read when first drawn: both refuse alike.
    for (const bool read : {true, false}) {
      try {
        if (read)
          ParsePackedDib(dib);
        else
          CheckPackedDib(dib);
        ADD_FAILURE() << c.what << ": accepted" << (read ? "" : " by the check");
      } catch (const Error& error) {
        EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.what;
      }
    }
  }
  const BitmapSet::Size size = CheckPackedDib(SmallDib(-2));
  EXPECT_EQ(size.width, 3);
  EXPECT_EQ(size.height, 2);
}

// Bitmaps added with their maker are made once, at the first look at any one's pixels; their
// sizes need none.
TEST(BitmapSet, MakesItsBitmapsAtTheFirstLookAtPixels) {
  BitmapSet set;
  int made = 0;
  for (uint32_t id : {1u, 2u})
    set.AddLater(id, {3, 2}, [&] {
      ++made;
      return ParsePackedDib(SmallDib());
    });
  ASSERT_NE(set.SizeOf(2), nullptr);
  EXPECT_EQ(set.SizeOf(2)->width, 3);
  EXPECT_TRUE(set.Contains(1));
  EXPECT_FALSE(set.Contains(3));
  EXPECT_EQ(made, 0);
  ASSERT_NE(set.Find(1), nullptr);
  EXPECT_EQ(set.Find(1)->Pixel(1, 0), 0x102030u);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(set.All().size(), 2u);
  EXPECT_EQ(set.Find(3), nullptr);
  EXPECT_EQ(made, 2);
}

}  // namespace
}  // namespace panel
