// SPDX-License-Identifier: MIT
// The packed DIB reader.
#include "host/core/dib.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/core/error.h"

namespace panel {

namespace {

// Reads a packed 8-bit DIB. ReadPackedDib checks the header, the sides, the palette and the byte
// count in that order, each step relying on the ones before, and only then touches palette and
// rows. ParsePackedDib hands it a bitmap to fill and CheckPackedDib hands it null, so both apply
// the same checks.
constexpr uint32_t kInfoHeaderSize = 40;
// Also keeps the size sums small: 16384 x 16384 is 2^28 bytes, which fits even a 32-bit size_t.
constexpr int32_t kLargestSide = 16384;

// Little-endian and free of alignment needs. The top byte is widened to unsigned first, since
// shifting it as an int could reach the sign bit. The caller makes sure that four bytes are there.
uint32_t Word32(std::span<const uint8_t> bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

uint16_t Word16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

namespace {

// Checks the DIB and, into `bitmap` when given, copies its palette and rows.
BitmapSet::Size ReadPackedDib(std::span<const uint8_t> bytes, Bitmap* bitmap) {
  using std::to_string;
  if (bytes.size() < kInfoHeaderSize)
    throw Error("shorter than its 40-byte info header (" + to_string(bytes.size()) + " bytes)");
  const uint32_t headerSize = Word32(bytes, 0);
  // A longer header is accepted; its own size, not 40, says where the palette starts.
  if (headerSize < kInfoHeaderSize || headerSize > bytes.size())
    throw Error("info header size " + to_string(headerSize) + " is not 40 or more within " +
                to_string(bytes.size()) + " bytes");
  const auto width = static_cast<int32_t>(Word32(bytes, 4));
  const auto storedHeight = static_cast<int32_t>(Word32(bytes, 8));
  const uint16_t planes = Word16(bytes, 12);
  const uint16_t bitCount = Word16(bytes, 14);
  const uint32_t compression = Word32(bytes, 16);
  const uint32_t coloursUsed = Word32(bytes, 32);

  if (planes != 1) throw Error(to_string(planes) + " planes, not 1");
  if (bitCount != 8) throw Error(to_string(bitCount) + " bits per pixel, not 8");
  if (compression != 0) throw Error("compression " + to_string(compression) + ", not uncompressed");
  // A negative height is a top-down DIB; both orders are valid Windows bitmaps.
  const bool bottomUp = storedHeight > 0;
  // Widened before negating, because the lowest 32-bit value has no positive counterpart. A height
  // of 0 comes out as 0 and is refused below.
  const int64_t height = bottomUp ? storedHeight : -int64_t{storedHeight};
  if (width <= 0 || width > kLargestSide || height <= 0 || height > kLargestSide)
    throw Error("size " + to_string(width) + "x" + to_string(storedHeight) +
                " is outside 1..16384 per side");
  // A count of 0 stands for the full 256 colours.
  const uint32_t paletteSize = coloursUsed == 0 ? 256 : coloursUsed;
  if (paletteSize > 256) throw Error(to_string(paletteSize) + " palette colours, more than 256");

  const size_t paletteAt = headerSize;
  const size_t rowsAt = paletteAt + size_t{paletteSize} * 4;
  // Rows are padded to a multiple of four bytes: a width of 5 takes 8 bytes, a width of 8 takes 8.
  const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
  const size_t rowBytes = stride * static_cast<size_t>(height);
  // The first test keeps the subtraction from wrapping. A 5x2 image with a 40-byte header and 256
  // colours needs 40 + 1024 + 16 = 1080 bytes.
  if (rowsAt > bytes.size() || bytes.size() - rowsAt < rowBytes)
    throw Error("palette and rows need " + to_string(rowsAt + rowBytes) + " bytes, " +
                to_string(bytes.size()) + " given");

  const BitmapSet::Size size{width, static_cast<int32_t>(height)};
  if (bitmap) {
    bitmap->width = size.width;
    bitmap->height = size.height;
    for (uint32_t i = 0; i < paletteSize; ++i) {
      const size_t at = paletteAt + size_t{i} * 4;  // blue, green, red, reserved
      bitmap->palette[i] = uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 1]} << 8 | bytes[at];
    }
    bitmap->indices.clear();
    bitmap->indices.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  }
  const size_t columns = static_cast<size_t>(width);
  // Without a bitmap to fill and with a full palette there is nothing to copy or check, so the
  // rows are skipped.
  for (int64_t row = 0; row < height && (bitmap || paletteSize < 256); ++row) {
    // `row` counts from the top of the picture: in a bottom-up DIB of height 3, row 0 is stored
    // row 2. The pixel named in an error is therefore counted from the top too.
    const int64_t storedRow = bottomUp ? height - 1 - row : row;
    const uint8_t* stored = bytes.data() + rowsAt + static_cast<size_t>(storedRow) * stride;
    if (bitmap) bitmap->indices.insert(bitmap->indices.end(), stored, stored + columns);
    // A full palette takes every index; a shorter one is checked a row at a time, and only a row
    // that breaks it is searched for the pixel to name.
    if (paletteSize == 256) continue;
    uint8_t largest = 0;
    for (size_t x = 0; x < columns; ++x) largest = std::max(largest, stored[x]);
    if (largest < paletteSize) continue;
    for (size_t x = 0; x < columns; ++x)
      if (stored[x] >= paletteSize)
        throw Error("pixel (" + to_string(x) + "," + to_string(row) + ") uses colour " +
                    to_string(stored[x]) + " of a " + to_string(paletteSize) + "-colour palette");
  }
  return size;
}

}  // namespace

Bitmap ParsePackedDib(std::span<const uint8_t> bytes) {
  Bitmap bitmap;
  ReadPackedDib(bytes, &bitmap);
  return bitmap;
}

BitmapSet::Size CheckPackedDib(std::span<const uint8_t> bytes) {
  return ReadPackedDib(bytes, nullptr);
}

}  // namespace panel
