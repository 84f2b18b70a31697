// SPDX-License-Identifier: MIT
// Image files read as module pictures: a .bmp the generator wrote comes back pixel for pixel, a
// PNG's transparent ground becomes see-through black, and a PNG of too many colours still fits
// one palette with its black and its shades kept close.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/throttles/dib.h"
#include "tools/bitmaps/image_files.h"

namespace throttle_test {
namespace {

Picture AsPicture(const bitmaps::ModulePicture& picture) {
  const std::vector<uint8_t> dib = bitmaps::PackedDib(picture.canvas);
  return DecodeDib(dib.data(), dib.size());
}

const std::filesystem::path Art = EXAMPLE_ART;

TEST(ImageFiles, GeneratorsBmpFilesComeBackPixelForPixelWindowAndSeeThroughIncluded) {
  // The background and the sphere's mask, which holds see-through black and the window colour.
  for (const char* name : {"1000.bmp", "2003.bmp"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = std::filesystem::path(EADI_BITMAPS) / name;
    const Picture drawn = ReadBmpFile(file.string());
    const bitmaps::ModulePicture read = bitmaps::ReadImageFile({0x1000, file});
    EXPECT_EQ(read.id, 0x1000u);
    const Picture back = AsPicture(read);
    ASSERT_EQ(back.width, drawn.width);
    ASSERT_EQ(back.height, drawn.height);
    EXPECT_TRUE(back.pixels == drawn.pixels);
  }
}

TEST(ImageFiles, PngTransparentGroundIsSeeThroughBlackAndItsColoursStay) {
  const Picture needle = AsPicture(bitmaps::ReadImageFile({0x1100, Art / "needle.png"}));
  ASSERT_EQ(needle.width, 12);
  ASSERT_EQ(needle.height, 90);
  EXPECT_EQ(needle.At(0, 0), (Colour{0, 0, 0}));
  EXPECT_EQ(needle.At(11, 89), (Colour{0, 0, 0}));
  EXPECT_EQ(needle.At(6, 40), (Colour{255, 140, 0}));
}

TEST(ImageFiles, PngOfMoreThan256ColoursIsReducedKeepingBlackAndCloseShades) {
  // The example face: 288 colours, black outside its rim.
  const bitmaps::ModulePicture face = bitmaps::ReadImageFile({0x1000, Art / "face.png"});
  EXPECT_LE(face.canvas.Palette().size(), 256u);
  const Picture picture = AsPicture(face);
  EXPECT_EQ(picture.At(0, 0), (Colour{0, 0, 0}));
  EXPECT_EQ(picture.At(100, 55), (Colour{0x20, 0x24, 0x28})) << "the face's own grey";
}

TEST(ImageFiles, RequestsNameIdAndFile) {
  const bitmaps::ImageRequest hex = bitmaps::ParseImageRequest("0x1A00=art/a b.png");
  EXPECT_EQ(hex.id, 0x1A00u);
  EXPECT_EQ(hex.file, "art/a b.png");
  EXPECT_EQ(bitmaps::ParseImageRequest("65535=x=y.bmp").file, "x=y.bmp");
  EXPECT_THROW(bitmaps::ParseImageRequest("0x1000="), std::invalid_argument);
  EXPECT_THROW(bitmaps::ParseImageRequest("-1=a.png"), std::invalid_argument);
}

}  // namespace
}  // namespace throttle_test
