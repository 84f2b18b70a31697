// SPDX-License-Identifier: MIT
// The host's PNG writer: pictures come back pixel for pixel as opaque RGB, whichever way the rows
// are prepared, and a file that cannot be written is named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/core/error.h"
#include "host/core/picture.h"

namespace {

// Writes generated pictures with WritePng, reads them back with ReadPng and compares them pixel by
// pixel, then checks that a refused write throws an Error naming the file. TestFolder puts the
// process id in the folder's name, so test runs side by side stay apart. Tests within one process
// share that folder, and each removes it at its end.
std::filesystem::path TestFolder() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("panel-png-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

// Every channel different from its neighbours and from the others, with alpha bytes that are not
// opaque: a swapped channel, a row read at the wrong stride or alpha kept would show.
panel::Framebuffer Pattern(int32_t width, int32_t height) {
  panel::Framebuffer picture(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t i = static_cast<uint32_t>(y * width + x);
      // Alpha is the top byte. Pixel 0 is 0x00013264 and pixel 1 is 0x25083F81; the factors are
      // odd, so a channel takes 256 different values before it repeats.
      picture.pixels[i] = (i * 37u & 0xFF) << 24 | ((i * 7u + 1) & 0xFF) << 16 |
                          ((i * 13u + 50) & 0xFF) << 8 | ((i * 29u + 100) & 0xFF);
    }
  return picture;
}

TEST(PngWriter, PicturesComeBackAsOpaqueRgbPixelForPixel) {
  const struct { int32_t width, height; } sizes[] = {{1, 1}, {3, 2}, {257, 5}, {2, 300}};
  const std::filesystem::path folder = TestFolder();
  for (const auto size : sizes)
    for (const panel::PngRows rows : {panel::PngRows::Filtered, panel::PngRows::Unfiltered}) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) +
                   (rows == panel::PngRows::Filtered ? " filtered" : " unfiltered"));
      const panel::Framebuffer picture = Pattern(size.width, size.height);
      // The nested folder does not exist on the first round, so WritePng has to create it; later
      // rounds overwrite the same file.
      const std::filesystem::path file = folder / "nested" / "picture.png";
      panel::WritePng(picture, file, rows);
      std::ifstream in(file, std::ios::binary);
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
      // 33 bytes are the 8-byte signature and the 25-byte IHDR chunk, which holds the two bytes
      // read next.
      ASSERT_GT(bytes.size(), 33u);
      EXPECT_EQ(bytes[24], 8) << "8 bits a channel";
      EXPECT_EQ(bytes[25], 2) << "RGB, no alpha channel";
      const panel::Framebuffer back = panel::ReadPng(file);
      ASSERT_EQ(back.width, size.width);
      ASSERT_EQ(back.height, size.height);
      // Only alpha may change: 0x00013264 must come back as 0xFF013264.
      for (size_t i = 0; i < picture.pixels.size(); ++i)
        ASSERT_EQ(back.pixels[i], picture.pixels[i] | 0xFF000000u) << "pixel " << i;
    }
  std::filesystem::remove_all(folder);
}

TEST(PngWriter, RefusesWhatItCannotWriteNamingTheFile) {
  const std::filesystem::path folder = TestFolder();
  // The temporary stream closes at the end of this statement, so the file is in place before the
  // cases run.
  std::ofstream(folder / "a-file") << "not a folder";
  const struct {
    const char* name;
    panel::Framebuffer picture;
    std::filesystem::path file;
    const char* says;
  } cases[] = {
      {"an empty picture", panel::Framebuffer(), folder / "empty.png", "the picture is empty"},
      {"a file in place of its folder", Pattern(4, 4), folder / "a-file" / "inside.png", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      panel::WritePng(c.picture, c.file);
      ADD_FAILURE() << "written";
    } catch (const panel::Error& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(c.file.string()), std::string::npos) << message;
      EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
    EXPECT_FALSE(std::filesystem::exists(c.file));
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
