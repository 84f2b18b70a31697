// SPDX-License-Identifier: MIT
// What the generator writes for a picture set: .bmp files, the embedded table, a resource script.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/bitmaps/canvas.h"

namespace bitmaps {

// The file name of a picture: its id in hexadecimal digits, "1000.bmp" for 0x1000.
std::string BitmapFileName(uint32_t id);

void WriteBitmapFiles(const std::vector<ModulePicture>& pictures,
                      const std::filesystem::path& folder);
// A C++ source defining the module's exported bitmap table, the rows ended by id 0.
void WriteTableSource(const std::vector<ModulePicture>& pictures, const std::string& setName,
                      const std::filesystem::path& file);
// A resource script naming each picture's .bmp file as a BITMAP resource under its numeric id.
void WriteResourceScript(const std::vector<ModulePicture>& pictures, const std::string& setName,
                         const std::filesystem::path& folder, const std::filesystem::path& file);

}  // namespace bitmaps
