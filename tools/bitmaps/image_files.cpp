// SPDX-License-Identifier: MIT
// Reading image files into module pictures, decoded by stb_image.
#include "tools/bitmaps/image_files.h"

#include <stb_image.h>

#include <charconv>
#include <memory>
#include <stdexcept>

#include "tools/bitmaps/surface.h"

namespace bitmaps {

namespace {

// The resource compiler takes 16-bit numeric ids, and id 0 ends the Linux bitmap table.
constexpr uint32_t LargestId = 0xFFFF;

// from_chars accepts no base prefix and, for an unsigned type, no minus sign, so the prefix is
// stripped first and "-5" fails. "0x1000" leaves "1000" in base 16 and gives 4096.
uint32_t ParseId(std::string_view text, const std::string& request) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  uint32_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, base);
  // The whole text has to be used up: "12ab" stops at the 'a' and is refused, as are a bare "0x"
  // and a number too large for 32 bits.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    throw std::invalid_argument("\"" + request + "\": the resource id before '=' is not a number");
  }
  if (id == 0 || id > LargestId) {
    throw std::invalid_argument("\"" + request + "\": a resource id runs from 1 to 0xFFFF");
  }
  return id;
}

struct StbFree {
  void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

ImageRequest ParseImageRequest(const std::string& request) {
  // The first '=' splits the request, so the file name may hold another. An empty id, as in
  // "=a.png", passes here and is refused by ParseId.
  const size_t equals = request.find('=');
  if (equals == std::string::npos || equals + 1 == request.size()) {
    throw std::invalid_argument("\"" + request + "\": an image is given as ID=FILE");
  }
  return {ParseId(std::string_view(request).substr(0, equals), request),
          request.substr(equals + 1)};
}

ModulePicture ReadImageFile(const ImageRequest& request) {
  int width = 0, height = 0, channels = 0;
  const std::unique_ptr<unsigned char, StbFree> pixels(
      stbi_load(request.file.c_str(), &width, &height, &channels, 4));
  if (!pixels) {
    throw std::runtime_error("cannot read the image " + request.file.string() + ": " +
                             stbi_failure_reason());
  }
  Surface surface(width, height, SeeThrough);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned char* pixel = pixels.get() + (static_cast<size_t>(y) * width + x) * 4;
      const Rgb colour{pixel[0], pixel[1], pixel[2]};
      // Transparency is all or nothing: alpha 127 makes a hole, alpha 128 a solid pixel.
      if (pixel[3] < 128) {
        surface.SetExact(x, y, SeeThrough);
      } else if (colour == SeeThrough || colour == Window) {
        surface.SetExact(x, y, colour);
      } else {
        // Full coverage over the see-through fill replaces the pixel outright and leaves it free
        // for palette reduction. SetExact would protect each colour, and ToCanvas throws when more
        // than 256 are protected.
        surface.Blend(x, y, colour, 1.0);
      }
    }
  }
  return {request.id, surface.ToCanvas()};
}

}  // namespace bitmaps
