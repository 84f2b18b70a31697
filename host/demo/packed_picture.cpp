// SPDX-License-Identifier: MIT
// Packing pictures with zlib at its fastest level: a panel picture deflates to a tenth or less.
#include "host/demo/packed_picture.h"

#include <string>

#include "host/core/error.h"
#include "host/core/zlib_library.h"

namespace panel::demo {

// Deflates a picture's pixels into a byte vector kept beside its width and height, and inflates
// them again. Unpack sizes its buffer from that width and height, so they must stay as Pack set
// them.
PackedPicture Pack(const Framebuffer& picture) {
  PackedPicture packed{picture.width, picture.height, {}};
  const auto* pixels = reinterpret_cast<const Bytef*>(picture.pixels.data());
  const uLong size = static_cast<uLong>(picture.pixels.size() * sizeof(uint32_t));
  uLongf packedSize = Zlib().compressBound(size);
  // The bound covers pixels that do not shrink at all; compress2 then sets packedSize to the bytes
  // it wrote.
  packed.bytes.resize(packedSize);
  const int result = Zlib().compress2(packed.bytes.data(), &packedSize, pixels, size, Z_BEST_SPEED);
  if (result != Z_OK)
    throw Error("cannot pack a picture (zlib error " + std::to_string(result) + ")");
  packed.bytes.resize(packedSize);
  // Resizing alone would hold on to the worst-case allocation.
  packed.bytes.shrink_to_fit();
  return packed;
}

Framebuffer Unpack(const PackedPicture& packed) {
  Framebuffer picture(packed.width, packed.height);
  const uLong size = static_cast<uLong>(picture.pixels.size() * sizeof(uint32_t));
  uLongf unpackedSize = size;
  const int result =
      Zlib().uncompress(reinterpret_cast<Bytef*>(picture.pixels.data()), &unpackedSize,
                        packed.bytes.data(), static_cast<uLong>(packed.bytes.size()));
  // A stream that inflates to fewer bytes than the picture needs still returns Z_OK, so the length
  // is compared too.
  if (result != Z_OK || unpackedSize != size)
    throw Error("cannot unpack a picture (zlib error " + std::to_string(result) + ")");
  return picture;
}

}  // namespace panel::demo
