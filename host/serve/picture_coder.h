// SPDX-License-Identifier: MIT
// A window's changed rectangles as one binary WebSocket message, encoded once for every client.
//   u8 1 (a picture), u16 window width, u16 window height, u16 rectangle count, then per
//   rectangle u16 x, y, width, height, u32 length and that many bytes: its pixels as RGBA rows,
//   deflated (zlib). Numbers are little-endian.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/render/pixels.h"
#include "host/render/scene.h"

namespace panel::serve {

inline constexpr uint8_t kPictureMessage = 1;
inline constexpr uint8_t kSoundMessage = 2;  // u8 2, then the click's WAVE file

// The rectangles of `picture` (clipped to it) as one message.
std::string EncodePicture(const Framebuffer& picture, std::span<const render::PixelRect> rects);

}  // namespace panel::serve
