// SPDX-License-Identifier: MIT
// Reading a packed 8-bit DIB (or a .bmp file around one) back into colours, for the picture tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace throttle_test {

struct Colour {
  uint8_t r, g, b;
  bool operator==(const Colour&) const = default;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Colour> pixels;  // top row first
  Colour At(int x, int y) const { return pixels.at(static_cast<size_t>(y) * width + x); }
};

inline uint32_t Read32(const unsigned char* p) {
  // The cast keeps the top byte's shift unsigned; as a promoted int, 0x80 or more would reach the
  // sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline Picture DecodeDib(const unsigned char* dib, size_t size) {
  if (size < 40 || Read32(dib) != 40) throw std::runtime_error("not a 40-byte info header");
  Picture picture;
  picture.width = static_cast<int>(Read32(dib + 4));
  const int height = static_cast<int>(Read32(dib + 8));
  const int bits = dib[14] | (dib[15] << 8);
  if (bits != 8 || Read32(dib + 16) != 0) throw std::runtime_error("not uncompressed 8-bit");
  if (height <= 0) throw std::runtime_error("not stored bottom-up");
  picture.height = height;
  uint32_t colours = Read32(dib + 32);
  // Zero stands for the full 256 entries, which puts the rows at 40 + 1024 = 1064.
  if (colours == 0) colours = 256;
  const unsigned char* palette = dib + 40;
  const unsigned char* rows = palette + 4 * colours;
  // Rows are padded to a multiple of four bytes: width 13 takes 16.
  const size_t stride = (static_cast<size_t>(picture.width) + 3) & ~size_t{3};
  if (static_cast<size_t>(rows - dib) + stride * height > size) {
    throw std::runtime_error("the DIB is shorter than its rows");
  }
  picture.pixels.resize(static_cast<size_t>(picture.width) * height);
  for (int y = 0; y < height; ++y) {
    // The bottom row is stored first, so with height 3, y = 0 reads stored row 2.
    const unsigned char* row = rows + stride * (height - 1 - y);
    for (int x = 0; x < picture.width; ++x) {
      const unsigned char* entry = palette + 4 * row[x];
      // Palette entries are stored blue, green, red, so the order is reversed here.
      picture.pixels[static_cast<size_t>(y) * picture.width + x] = {entry[2], entry[1], entry[0]};
    }
  }
  return picture;
}

inline Picture ReadBmpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M') {
    throw std::runtime_error(path + " is not a .bmp file");
  }
  if (Read32(bytes.data() + 2) != bytes.size())
    throw std::runtime_error(path + ": wrong file size");
  return DecodeDib(bytes.data() + 14, bytes.size() - 14);
}

}  // namespace throttle_test
