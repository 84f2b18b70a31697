// SPDX-License-Identifier: MIT
// The system's side of opening a gauge module: the library itself, its exported symbols, the
// resource handle its install routine is given and its bitmaps. One implementation per system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace panel {

struct ModuleFileBitmap {
  uint32_t id;
  std::span<const uint8_t> packedDib;  // info header, palette, bottom-up rows
};

// Null with `error` set when the file does not open as a library.
void* OpenModuleFile(const std::filesystem::path& path, std::string& error);
void CloseModuleFile(void* handle);
void* ModuleFileSymbol(void* handle, const char* name);

// What the host hands the module's install routine: on Windows the library's instance handle,
// from which BITMAP resources are found; elsewhere the token the host assigned to the module.
uint32_t ModuleFileResourceHandle(void* handle, uint32_t hostToken);

// Every bitmap the module carries, by numeric id: its BITMAP resources on Windows, its exported
// ModuleBitmaps table elsewhere. Throws Error saying what is malformed; the caller adds the file.
std::vector<ModuleFileBitmap> ModuleFileBitmaps(void* handle);

}  // namespace panel
