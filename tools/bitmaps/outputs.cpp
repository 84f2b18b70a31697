// SPDX-License-Identifier: MIT
// Writing a picture set out: the .bmp files, the embedded bitmap table and the resource script.
#include "tools/bitmaps/outputs.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bitmaps {

namespace {

void WriteFile(const std::filesystem::path& file, const std::string& contents) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // Closing flushes the buffer, so a write that fails late, as on a full disk, still shows in the
  // test below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string Hex(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(id));
  return text;
}

}  // namespace

std::string BitmapFileName(uint32_t id) { return Hex(id) + ".bmp"; }

void WriteBitmapFiles(const std::vector<ModulePicture>& pictures,
                      const std::filesystem::path& folder) {
  for (const ModulePicture& picture : pictures) {
    const std::vector<uint8_t> bytes = BmpFile(picture.canvas);
    WriteFile(folder / BitmapFileName(picture.id), std::string(bytes.begin(), bytes.end()));
  }
}

void WriteTableSource(const std::vector<ModulePicture>& pictures, const std::string& setName,
                      const std::filesystem::path& file) {
  std::ostringstream out;
  out << "// The \"" << setName << "\" module's bitmaps by resource id; written by bitmapgen.\n"
      << "#include \"frame/frame.h\"\n\nnamespace {\n\n";
  // The arrays come before the table, whose rows refer to them by name: id 0x1000 becomes
  // Bitmap1000.
  for (const ModulePicture& picture : pictures) {
    const std::vector<uint8_t> dib = PackedDib(picture.canvas);
    out << "const unsigned char Bitmap" << Hex(picture.id) << "[" << dib.size() << "] = {";
    for (size_t i = 0; i < dib.size(); ++i) {
      // Without the cast the bytes would be streamed as characters, not numbers.
      out << (i % 24 == 0 ? "\n   " : "") << ' ' << static_cast<unsigned>(dib[i]) << ',';
    }
    out << "\n};\n\n";
  }
  // A const array at namespace scope has internal linkage by default; the extern declaration ahead
  // of the definition makes it visible outside.
  out << "}  // namespace\n\nextern \"C\" {\n"
      << "extern GAUGE_EXPORT const ModuleBitmap ModuleBitmaps[];\n"
      << "const ModuleBitmap ModuleBitmaps[] = {\n";
  for (const ModulePicture& picture : pictures) {
    out << "    {0x" << Hex(picture.id) << ", Bitmap" << Hex(picture.id) << ", sizeof Bitmap"
        << Hex(picture.id) << "},\n";
  }
  out << "    {0, nullptr, 0},\n};\n}\n";
  WriteFile(file, out.str());
}

void WriteResourceScript(const std::vector<ModulePicture>& pictures, const std::string& setName,
                         const std::filesystem::path& folder, const std::filesystem::path& file) {
  std::ostringstream out;
  out << "// The \"" << setName
      << "\" module's bitmaps as BITMAP resources; written by bitmapgen.\n";
  for (const ModulePicture& picture : pictures) {
    // An absolute path keeps the script valid whatever folder the resource compiler runs in.
    const std::string path =
        std::filesystem::absolute(folder / BitmapFileName(picture.id)).string();
    if (path.find('"') != std::string::npos) {
      throw std::runtime_error("a resource path cannot hold a double quote: " + path);
    }
    // The id is decimal here but hexadecimal in the file name: 0x1000 gives 4096 BITMAP with a
    // path ending in 1000.bmp.
    out << picture.id << " BITMAP \"" << path << "\"\n";
  }
  WriteFile(file, out.str());
}

}  // namespace bitmaps
