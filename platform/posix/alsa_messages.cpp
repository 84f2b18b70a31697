// SPDX-License-Identifier: MIT
// Keeps libasound's own error lines off stderr: on a machine without a sound card every attempt
// to open the default device would print eight "ALSA lib ..." lines that say nothing the
// DirectSound failure does not already say.
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/posix/internal.h"

namespace panel::platform {
namespace {

// libasound's error handler, as snd_lib_error_set_handler takes it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

// PANEL_AUDIO_DEBUG=1 brings the lines back, in libasound's own form.
void LogAlsaError(const char* file, int line, const char* function, int error, const char* format,
                  ...) {
  static const bool wanted = [] {
    const char* debug = std::getenv("PANEL_AUDIO_DEBUG");
    return debug && *debug && *debug != '0';
  }();
  if (!wanted) return;
  std::fprintf(stderr, "ALSA lib %s:%d:(%s) ", file ? file : "?", line, function ? function : "?");
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  if (error != 0) std::fprintf(stderr, ": %d", error);
  std::fputc('\n', stderr);
}

// The handler goes with this library: libasound, which we keep loaded, must not call into code
// that has been unloaded.
struct AlsaRoute {
  std::mutex mutex;
  void* library = nullptr;
  SetAlsaErrorHandler setHandler = nullptr;

  ~AlsaRoute() {
    if (setHandler) setHandler(nullptr);
  }
};

AlsaRoute& Route() {
  static AlsaRoute route;
  return route;
}

}  // namespace

void RouteAlsaMessages() {
  AlsaRoute& route = Route();
  std::lock_guard lock(route.mutex);
  if (route.setHandler) return;
  // Only a libasound that SDL has loaded: another audio driver never needs it.
  void* library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (!library) return;
  auto setHandler =
      reinterpret_cast<SetAlsaErrorHandler>(::dlsym(library, "snd_lib_error_set_handler"));
  if (!setHandler || setHandler(&LogAlsaError) != 0) {
    ::dlclose(library);
    return;
  }
  route.library = library;  // held for good, so that the handler outlives SDL's unloading
  route.setHandler = setHandler;
}

}  // namespace panel::platform
