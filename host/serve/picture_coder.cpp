// SPDX-License-Identifier: MIT
#include "host/serve/picture_coder.h"

#include <vector>

#include "host/core/zlib_library.h"

namespace panel::serve {

namespace {

// Packs the damaged areas of a framebuffer into one message in two passes: rectangles are clipped
// first, because their count precedes them, then each is unpacked, deflated and appended on its
// own. The helpers write numbers byte by byte, so the layout does not depend on the host's byte
// order.
void Put16(std::string& out, int64_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

}  // namespace

std::string EncodePicture(const Framebuffer& picture, std::span<const render::PixelRect> rects) {
  const render::PixelRect all{0, 0, picture.width, picture.height};
  std::vector<render::PixelRect> clipped;
  // A rectangle wholly outside the picture is dropped, so the count written below matches the
  // blocks that follow.
  for (const render::PixelRect& rect : rects)
    if (const render::PixelRect inside = rect.Intersect(all); !inside.Empty())
      clipped.push_back(inside);
  std::string out;
  out.push_back(static_cast<char>(kPictureMessage));
  Put16(out, picture.width);
  Put16(out, picture.height);
  Put16(out, static_cast<int64_t>(clipped.size()));
  std::vector<uint8_t> rgba;
  std::vector<uint8_t> packed;
  for (const render::PixelRect& rect : clipped) {
    const size_t width = static_cast<size_t>(rect.right - rect.left);
    const size_t height = static_cast<size_t>(rect.bottom - rect.top);
    rgba.resize(width * height * 4);
    uint8_t* to = rgba.data();
    for (int64_t y = rect.top; y < rect.bottom; ++y) {
      // Rows lie a whole picture width apart: at width 100, left 5 and y 2 start at pixel 205.
      const uint32_t* from =
          &picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width) +
                          static_cast<size_t>(rect.left)];
      for (size_t x = 0; x < width; ++x) {
        // 0x00112233 becomes 11 22 33 FF: the top byte is ignored and alpha is opaque.
        const uint32_t pixel = from[x];
        *to++ = static_cast<uint8_t>(pixel >> 16);
        *to++ = static_cast<uint8_t>(pixel >> 8);
        *to++ = static_cast<uint8_t>(pixel);
        *to++ = 0xFF;
      }
    }
    uLongf length = Zlib().compressBound(static_cast<uLong>(rgba.size()));
    packed.resize(length);
    // length goes in as the room in packed and comes back as the bytes used; level 1 favours speed
    // over size.
    Zlib().compress2(packed.data(), &length, rgba.data(), static_cast<uLong>(rgba.size()), 1);
    Put16(out, rect.left);
    Put16(out, rect.top);
    Put16(out, static_cast<int64_t>(width));
    Put16(out, static_cast<int64_t>(height));
    Put32(out, static_cast<uint32_t>(length));
    out.append(reinterpret_cast<const char*>(packed.data()), length);
  }
  return out;
}

}  // namespace panel::serve
