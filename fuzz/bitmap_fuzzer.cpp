// SPDX-License-Identifier: MIT
// Fuzzes the background bitmap reader: any bytes are either refused with an Error or decoded, by
// the BMP decoder alone, into a picture of the size their header declares and within the bounds
// of a picture; read from memory and read from a file, they give the same.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/error.h"
#include "host/core/picture.h"
#include "host/panels/bitmap_file.h"

namespace {

// One memory-backed file, rewritten for each input and opened by its /proc path.
const std::string& MemoryFile(const uint8_t* bytes, size_t size) {
  static int descriptor = ::memfd_create("bitmap-input", MFD_CLOEXEC);
  static std::string path = "/proc/self/fd/" + std::to_string(descriptor);
  if (::ftruncate(descriptor, 0) != 0 || ::pwrite(descriptor, bytes, size, 0) != ssize_t(size))
    std::abort();
  return path;
}

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "bitmap reader fault: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  std::optional<panel::Framebuffer> decoded;
  try {
    decoded = panel::panels::DecodeBmp(text);
  } catch (const panel::Error&) {
  }
  if (decoded) {
    Require(decoded->width > 0 && decoded->height > 0, "an empty picture");
    Require(panel::PictureSizeProblem(decoded->width, decoded->height).empty(),
            "a picture beyond the bounds");
    Require(decoded->pixels.size() == size_t(decoded->width) * size_t(decoded->height),
            "pixels and size differ");
    const panel::panels::BmpShape shape = panel::panels::CheckBmpHeader(text, size);
    Require(shape.width == decoded->width && shape.height == decoded->height,
            "not the size the header declares");
  }
  const std::string& file = MemoryFile(bytes, size);
  std::optional<panel::Framebuffer> read;
  try {
    read = panel::panels::ReadBitmap(file);
  } catch (const panel::Error& error) {
    Require(std::string_view(error.what()).starts_with(file + ": cannot read the bitmap: "),
            "an error that does not name the file");
  }
  Require(decoded.has_value() == read.has_value(), "the file and the memory read differ");
  if (decoded) Require(decoded->pixels == read->pixels, "the file gives other pixels");
  return 0;
}
