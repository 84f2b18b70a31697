// Gauge modules as shared objects: dlopen, and the bitmaps of the exported ModuleBitmaps table.
#include <dlfcn.h>

#include "frame/gauge.h"
#include "host/core/error.h"
#include "host/core/module_file.h"

namespace panel {

namespace {

// Far more rows than a module has; a table without its end mark stops here.
constexpr int kLongestTable = 65536;

}  // namespace

void* OpenModuleFile(const std::filesystem::path& path, std::string& error) {
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* message = dlerror();
    error = message ? message : "unknown error";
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
