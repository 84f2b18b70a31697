// SPDX-License-Identifier: MIT
// Shared libraries opened with dlopen when first needed.
#include "host/core/library_on_demand.h"

#include <dlfcn.h>

#include "host/core/error.h"

namespace panel {

void LibraryOnDemand::Open() {
  std::lock_guard guard(lock_);
  if (handle_) return;
  handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = ::dlerror();
    throw Error(std::string(purpose_) + ": cannot load " + soname_ + " (" +
                (why ? why : "no reason given") + ")");
  }
}

void* LibraryOnDemand::Find(const char* symbol) {
  Open();
  void* found = ::dlsym(handle_, symbol);
  if (!found) throw Error(std::string(purpose_) + ": " + soname_ + " has no " + symbol);
  return found;
}

}  // namespace panel
