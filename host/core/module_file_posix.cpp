// SPDX-License-Identifier: MIT
// Gauge modules as shared objects: dlopen, and the bitmaps of the exported ModuleBitmaps table.
#include <dlfcn.h>

#include <fstream>

#include "frame/gauge.h"
#include "host/core/error.h"
#include "host/core/module_file.h"

namespace panel {

namespace {

// Far more rows than a module has; a table without its end mark stops here.
constexpr int kLongestTable = 65536;

// A Windows DLL starts with "MZ", the header of its PE file; the loader's own words for it
// ("invalid ELF header") hide that it is only the wrong build.
bool IsWindowsModule(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  char magic[2] = {};
  return file.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

}  // namespace

void* OpenModuleFile(const std::filesystem::path& path, std::string& error) {
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* message = dlerror();
    error = message ? message : "unknown error";
    if (IsWindowsModule(path))
      error = "it is the Windows build of the module (a PE file, \"MZ\" header), which runs "
              "only in the simulator or under Wine; load the Linux build from the native "
              "build's gauges folder";
  }
  return handle;
}

void CloseModuleFile(void* handle) { dlclose(handle); }

void* ModuleFileSymbol(void* handle, const char* name) { return dlsym(handle, name); }

uint32_t ModuleFileResourceHandle(void*, uint32_t hostToken) { return hostToken; }

std::vector<ModuleFileBitmap> ModuleFileBitmaps(void* handle) {
  std::vector<ModuleFileBitmap> bitmaps;
  const auto* rows = static_cast<const ModuleBitmap*>(dlsym(handle, GAUGE_BITMAPS_SYMBOL));
  if (!rows) return bitmaps;
  for (int i = 0; rows[i].id != 0; ++i) {
    if (i >= kLongestTable) throw Error("ModuleBitmaps has no end row");
    if (!rows[i].bytes) throw Error("bitmap " + Hex(rows[i].id) + " has no bytes");
    bitmaps.push_back({rows[i].id, {rows[i].bytes, rows[i].size}});
  }
  return bitmaps;
}

}  // namespace panel
