// SPDX-License-Identifier: MIT
// Gives each test process a shared-memory scope of its own, so tests running in parallel never
// open one another's instrument block, nor the user's. A scope the user exported holds the test's
// inside it; processes a test starts inherit the scope and share it, and a test program started
// by another test (a helper) keeps the one it was given.
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kScope = "PANEL_SHARED_MEMORY_SCOPE";
// The scope the test program that set it chose, so that its helpers know it is a test's own.
constexpr const char* kTestScope = "PANEL_TEST_SHARED_MEMORY_SCOPE";
// Longer scopes are refused by the platform layer; the test's own then stands alone.
constexpr size_t kLongestScope = 200;

// The names the platform layer takes as a scope; it ignores any other.
bool IsScopeName(const char* name) {
  if (!*name || *name == '.') return false;
  for (const char* c = name; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c)) && std::strchr("_-.", *c) == nullptr)
      return false;
  return true;
}

const bool scopeSet = [] {
  const char* given = std::getenv(kScope);
  const char* tests = std::getenv(kTestScope);
  if (given && tests && std::strcmp(given, tests) == 0) return true;
  std::string scope = "test-" + std::to_string(::getpid());
  if (given && IsScopeName(given) && std::strlen(given) + 1 + scope.size() <= kLongestScope)
    scope = std::string(given) + "-" + scope;
  return ::setenv(kScope, scope.c_str(), 1) == 0 && ::setenv(kTestScope, scope.c_str(), 1) == 0;
}();

}  // namespace
