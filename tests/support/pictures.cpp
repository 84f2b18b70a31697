// SPDX-License-Identifier: MIT
// BMP files for tests and benchmarks, and pixel-by-pixel comparison of frames.
#include "tests/support/pictures.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace panel::test {

void WriteBmp(const std::filesystem::path& file, int width, int height,
              const std::function<uint32_t(int x, int y)>& colour) {
  // Rows of a BMP are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to
  // 16.
  const int stride = (width * 3 + 3) & ~3;
  std::vector<uint8_t> bytes;
  // Appends the low `size` bytes of the value, lowest first, as BMP fields are stored.
  auto put = [&](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  put('B' | 'M' << 8, 2);
  // The pixels start after 54 bytes: 14 of file header and 40 of info header.
  put(54 + stride * height, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(width, 4);
  put(height, 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(stride * height, 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  // A positive height means that the bottom row comes first in the file.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) put(colour(x, y), 3);  // blue, green, red
    for (int pad = width * 3; pad < stride; ++pad) bytes.push_back(0);
  }
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Compares the sizes first, so that At stays inside both frames, then goes row by row from y = 0.
std::string FirstDifference(const Framebuffer& got, const Framebuffer& expected) {
  if (got.width != expected.width || got.height != expected.height)
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", expected " +
           std::to_string(expected.width) + "x" + std::to_string(expected.height);
  for (int32_t y = 0; y < got.height; ++y)
    for (int32_t x = 0; x < got.width; ++x)
      if (got.At(x, y) != expected.At(x, y)) {
        std::ostringstream out;
        // The coordinates go out before std::hex, so they stay decimal while the pixel values are
        // hexadecimal.
        out << "pixel " << x << "," << y << ": got " << std::hex << got.At(x, y) << ", expected "
            << expected.At(x, y);
        return out.str();
      }
  return "";
}

}  // namespace panel::test
