// SPDX-License-Identifier: MIT
// Bitmap files for comparing what two builds' loaders read.
#include "host/windows/bitmap_dump.h"

#include <fstream>
#include <string>

#include "host/core/error.h"

namespace panel::windows {

// Writes one file per bitmap, named by its id, into a folder created on demand, and counts the
// files as it goes. The first file that fails ends the run with an exception, leaving the earlier
// files in place.
int DumpBitmaps(const BitmapSet& bitmaps, const std::filesystem::path& folder) {
  // A folder that cannot be made is not reported here: the first file's flush check then fails and
  // names the path.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  int written = 0;
  for (const auto& [id, bitmap] : bitmaps.All()) {
    const std::filesystem::path file = folder / (std::to_string(id) + ".bitmap");
    std::ofstream out(file, std::ios::binary);
    out << "bitmap " << id << " " << bitmap->width << " " << bitmap->height << "\n";
    for (uint32_t colour : bitmap->palette) {
      // Shifting fixes the byte order whatever the machine's own: 0x00112233 is written as 33 22
      // 11 00.
      const char bytes[4] = {static_cast<char>(colour), static_cast<char>(colour >> 8),
                             static_cast<char>(colour >> 16), static_cast<char>(colour >> 24)};
      out.write(bytes, sizeof bytes);
    }
    out.write(reinterpret_cast<const char*>(bitmap->indices.data()),
              static_cast<std::streamsize>(bitmap->indices.size()));
    // Open and write failures only set the stream's state, so this one check after flushing
    // catches them all.
    if (!out.flush()) throw Error(file.string() + ": cannot write the bitmap");
    ++written;
  }
  return written;
}

}  // namespace panel::windows
