// SPDX-License-Identifier: MIT
// A shared object that says so on stderr the moment a loader runs its constructor: a panel file
// that names it must be refused before it is ever opened.
#include <unistd.h>

namespace {

__attribute__((constructor)) void SayLoaded() {
  constexpr char kText[] = "loud object: constructor ran\n";
  [[maybe_unused]] const ssize_t written = ::write(2, kText, sizeof kText - 1);
}

}  // namespace
