// SPDX-License-Identifier: MIT
// panelhost view: loads the view module, so that only a window brings SDL into the process.
#include <dlfcn.h>

#include <filesystem>
#include <iostream>

#include "host/cli/view_module.h"
#include "platform/posix/host_hooks.h"

namespace panel::cli {

namespace {

// Installed and built beside our platform library, which this process has already found.
std::filesystem::path ModulePath() {
  Dl_info where{};
  if (::dladdr(reinterpret_cast<void*>(&platform::SetSilentAudio), &where) == 0 || !where.dli_fname)
    return kViewModule;
  return std::filesystem::path(where.dli_fname).parent_path() / kViewModule;
}

}  // namespace

int View(const ViewRequest& request) {
  const std::filesystem::path module = ModulePath();
  // Kept loaded for good: SDL's threads and exit handlers must not outlive their code.
  void* library = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    std::cerr << "panelhost view: cannot load the viewer (" << (why ? why : module.string())
              << ")\n";
    return 2;
  }
  auto entry = reinterpret_cast<ViewEntry>(::dlsym(library, kViewEntry));
  if (!entry) {
    std::cerr << "panelhost view: " << module.string() << " has no " << kViewEntry << "\n";
    return 2;
  }
  return entry(request);
}

}  // namespace panel::cli
