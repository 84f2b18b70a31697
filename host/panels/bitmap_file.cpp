// SPDX-License-Identifier: MIT
// The one place stb_image is compiled for the host: its BMP decoder alone, private to this file,
// fed only files whose header has been checked here.
#include "host/panels/bitmap_file.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG
// Only a few of the library's static functions are called.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb_image.h>
#pragma GCC diagnostic pop

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/core/error.h"
#include "host/core/picture.h"
#include "host/core/regular_file.h"

namespace panel::panels {

namespace {

void CloseDescriptor(int descriptor) {
#if defined(_WIN32)
  ::_close(descriptor);
#else
  ::close(descriptor);
#endif
}

// Pixels start after the file header, the bitmap header, its masks and a palette; anything
// further away is not a bitmap this reader takes.
constexpr uint64_t kFarthestPixels = 16u << 20;

uint32_t Little(std::string_view bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

// What a file that is not a BMP seems to be, for the message.
std::string WhatItIs(std::string_view start) {
  if (start.starts_with("\x89PNG")) return "a PNG image";
  if (start.starts_with("\xFF\xD8\xFF")) return "a JPEG image";
  if (start.starts_with("GIF8")) return "a GIF image";
  if (start.starts_with("8BPS")) return "a Photoshop image";
  return "not a BMP";
}

}  // namespace

BmpShape CheckBmpHeader(std::string_view start, uint64_t fileSize) {
  if (!start.starts_with("BM"))
    throw Error("it is " + WhatItIs(start) + ", and a background must be a BMP (\"BM\" first)");
  if (start.size() < 26) throw Error("it is cut short inside its BMP header");
  const uint32_t offset = Little(start, 10, 4);
  const uint32_t headerSize = Little(start, 14, 4);
  if (headerSize != 12 && headerSize != 40 && headerSize != 56 && headerSize != 108 &&
      headerSize != 124)
    throw Error("its BMP header of " + std::to_string(headerSize) +
                " bytes is none of those read here (12, 40, 56, 108 or 124)");
  BmpShape shape;
  int64_t width = 0, height = 0;
  uint32_t compression = 0;
  if (headerSize == 12) {
    width = Little(start, 18, 2);
    height = Little(start, 20, 2);
    shape.bits = static_cast<int>(Little(start, 24, 2));
  } else {
    if (start.size() < 34) throw Error("it is cut short inside its BMP header");
    width = static_cast<int32_t>(Little(start, 18, 4));
    height = static_cast<int32_t>(Little(start, 22, 4));
    shape.bits = static_cast<int>(Little(start, 28, 2));
    compression = Little(start, 30, 4);
  }
  height = height < 0 ? -height : height;  // a negative height: rows from the top
  if (width <= 0 || height <= 0)
    throw Error("its BMP header declares " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels");
  if (const std::string problem = PictureSizeProblem(width, height); !problem.empty())
    throw Error("its BMP header declares " + problem);
  shape.width = static_cast<int32_t>(width);
  shape.height = static_cast<int32_t>(height);
  if (headerSize == 12 && shape.bits < 24)
    throw Error("it is an OS/2 bitmap with a palette, which is not read here");
  if (headerSize != 12 && compression != 0 && compression != 3)
    throw Error(compression == 1 || compression == 2
                    ? "it is RLE-compressed, which is not read here"
                    : "its compression " + std::to_string(compression) + " is not read here");
  if (offset < 14 + headerSize)
    throw Error("its pixels start at byte " + std::to_string(offset) + ", inside its header");
  if (offset > kFarthestPixels)
    throw Error("its pixels start at byte " + std::to_string(offset) + ", past the " +
                std::to_string(kFarthestPixels) + " a header and palette may take");
  // The decoder refuses every other depth from its first bytes.
  shape.length = std::min<uint64_t>(fileSize, 14 + headerSize + 12);
  // Uncompressed rows, each padded to four bytes: the file must hold every row the header
  // declares (the decoder would make up the rest as black, which shows the outside).
  const int bits = shape.bits;
  if (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) {
    const uint64_t row = (static_cast<uint64_t>(width) * bits + 7) / 8;
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    const uint64_t needed = offset + stride * static_cast<uint64_t>(height - 1) + row;
    if (fileSize < needed)
      throw Error("it is cut short: its " + std::to_string(width) + "x" + std::to_string(height) +
                  " pixels of " + std::to_string(bits) + " bits need " + std::to_string(needed) +
                  " bytes, and it has " + std::to_string(fileSize));
    shape.length = needed;
  }
  return shape;
}

Framebuffer DecodeBmp(std::string_view bytes) {
  const BmpShape shape = CheckBmpHeader(bytes, bytes.size());
  std::string_view whole = bytes.substr(0, shape.length);
  // The decoder takes a palette's colours from the file and leaves those the file does not give
  // as they were on its stack; a palette shorter than the depth's is made whole with black, so
  // that a pixel naming a colour past it is black every time.
  std::string completed;
  const uint32_t headerEnd = 14 + Little(bytes, 14, 4), offset = Little(bytes, 10, 4);
  if (shape.bits == 1 || shape.bits == 4 || shape.bits == 8) {
    const uint32_t given = (offset - headerEnd) / 4, full = 1u << shape.bits;
    if (given >= 1 && given < full) {
      completed.reserve(headerEnd + full * 4 + (whole.size() - offset));
      completed.append(whole.substr(0, headerEnd + given * 4));
      completed.append((full - given) * 4, '\0');
      completed.append(whole.substr(offset));
      const uint32_t moved = headerEnd + full * 4;
      for (int i = 0; i < 4; ++i) completed[10 + static_cast<size_t>(i)] = char(moved >> (8 * i));
      whole = completed;
    }
  }
  if (whole.size() > static_cast<size_t>(INT_MAX)) throw Error("it is too long for a bitmap");
  int width = 0, height = 0, channels = 0;
  const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(whole.data()),
                            static_cast<int>(whole.size()), &width, &height, &channels, 3),
      stbi_image_free);
  if (!pixels) throw Error(std::string("the BMP decoder refuses it: ") + stbi_failure_reason());
  if (width != shape.width || height != shape.height)
    throw Error("the BMP decoder read it as " + std::to_string(width) + "x" +
                std::to_string(height) + " pixels");
  Framebuffer frame(width, height);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    const stbi_uc* rgb = pixels.get() + i * 3;
    frame.pixels[i] = 0xFF000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
  }
  return frame;
}

Framebuffer ReadBitmap(const std::filesystem::path& file) {
  auto failure = [&](const std::string& why) {
    return Error(file.string() + ": cannot read the bitmap: " + why);
  };
  std::string problem;
  const int descriptor = OpenRegularFile(file, problem);
  if (descriptor < 0) throw failure(problem);
#if defined(_WIN32)
  std::FILE* opened = ::_fdopen(descriptor, "rb");
#else
  std::FILE* opened = ::fdopen(descriptor, "rb");
#endif
  if (!opened) {
    const std::string reason = std::strerror(errno);
    CloseDescriptor(descriptor);
    throw failure(reason);
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(opened, std::fclose);
  // Up to `count` more bytes, fewer where the file ends; the buffer grows with what is read, so a
  // header that claims more than the file holds costs nothing.
  std::string bytes;
  auto readUpTo = [&](uint64_t count) {
    char buffer[1 << 16];
    while (bytes.size() < count) {
      const size_t wanted =
          static_cast<size_t>(std::min<uint64_t>(sizeof buffer, count - bytes.size()));
      const size_t got = std::fread(buffer, 1, wanted, stream.get());
      bytes.append(buffer, got);
      if (got < wanted) {
        if (std::ferror(stream.get())) throw failure(std::strerror(errno));
        break;
      }
    }
  };
  try {
    // The header first: a size too large is refused before the pixels are read, and a file too
    // short for the pixels it declares by DecodeBmp's own check of what was read.
    readUpTo(64);
    const BmpShape shape = CheckBmpHeader(bytes, UINT64_MAX);
    readUpTo(shape.length);
    return DecodeBmp(bytes);
  } catch (const Error& error) {
    throw failure(error.what());
  }
}

}  // namespace panel::panels
