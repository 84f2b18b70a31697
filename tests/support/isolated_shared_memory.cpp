// SPDX-License-Identifier: MIT
// Gives each test process a shared-memory scope of its own, so tests running in parallel never
// open one another's instrument block; processes a test starts inherit the scope and share it.
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

const bool scopeSet = [] {
  std::string scope = "test-" + std::to_string(::getpid());
  return ::setenv("PANEL_SHARED_MEMORY_SCOPE", scope.c_str(), 0) == 0;
}();

}  // namespace
