// SPDX-License-Identifier: MIT
// Shared libraries opened the first time a command needs them (dlopen), so that every other
// command starts without mapping them, nor the libraries they bring.
#pragma once

#include <mutex>
#include <string>

namespace panel {

class LibraryOnDemand {
 public:
  // `soname` is the name the loader looks up; `purpose` says what cannot be done without it and
  // starts every message ("the animation cannot be written").
  constexpr LibraryOnDemand(const char* soname, const char* purpose)
      : soname_(soname), purpose_(purpose) {}
  LibraryOnDemand(const LibraryOnDemand&) = delete;
  LibraryOnDemand& operator=(const LibraryOnDemand&) = delete;

  // Opens the library, once for the life of the process; a failed attempt is tried again at the
  // next call. Throws Error "PURPOSE: cannot load SONAME (the loader's reason)".
  void Open();
  // The address of one of its calls, opening the library first. Throws Error "PURPOSE: SONAME has
  // no SYMBOL" for a library without it.
  void* Find(const char* symbol);
  template <typename Call>
  Call Find(const char* symbol) {
    return reinterpret_cast<Call>(Find(symbol));
  }

  const char* Soname() const { return soname_; }

 private:
  const char* soname_;
  const char* purpose_;
  std::mutex lock_;
  void* handle_ = nullptr;
};

}  // namespace panel

// A table of a library's calls, each a pointer of the declared function's type under its own
// name: PANEL_LIBRARY_CALLS(X) lists them as X(name), and
//   struct Calls { PANEL_LIBRARY_CALLS(PANEL_CALL_POINTER) };
//   PANEL_LIBRARY_CALLS(PANEL_FIND_CALL)  // with `library` and `calls` in scope
// declares and fills it.
#define PANEL_CALL_POINTER(name) decltype(&::name) name = nullptr;
#define PANEL_FIND_CALL(name) calls.name = library.Find<decltype(calls.name)>(#name);
// Defines `const Calls& Function()`: the table of `libraryObject`'s calls (a LibraryOnDemand),
// filled the first time it is asked for. Throws Error naming the library when it cannot be
// loaded; a later call tries again.
#define PANEL_CALLS_LOADER(Calls, Function, libraryObject, LIST) \
  const Calls& Function() {                                      \
    static const Calls loaded = [] {                             \
      Calls calls;                                               \
      LibraryOnDemand& library = libraryObject;                  \
      LIST(PANEL_FIND_CALL)                                      \
      return calls;                                              \
    }();                                                         \
    return loaded;                                               \
  }
