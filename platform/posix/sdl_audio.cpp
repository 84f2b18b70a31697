// SPDX-License-Identifier: MIT
// Opening SDL's audio functions at run time.
#include "platform/posix/sdl_audio.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <optional>

namespace panel::platform {
namespace {

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  if (!function) std::fprintf(stderr, "audio: %s has no %s: no sound device\n", kSdlLibrary, name);
  return function != nullptr;
}

std::optional<SdlAudio> Load() {
  // Held for good: SDL's threads and atexit handlers must never see their code unloaded.
  void* library = ::dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    std::fprintf(stderr, "audio: cannot load %s (%s): no sound device; install libsdl2-2.0-0\n",
                 kSdlLibrary, why ? why : "not found");
    return std::nullopt;
  }
  SdlAudio sdl{};
  const bool complete = Find(library, "SDL_SetHint", sdl.SetHint) &&
                        Find(library, "SDL_InitSubSystem", sdl.InitSubSystem) &&
                        Find(library, "SDL_QuitSubSystem", sdl.QuitSubSystem) &&
                        Find(library, "SDL_OpenAudioDevice", sdl.OpenAudioDevice) &&
                        Find(library, "SDL_PauseAudioDevice", sdl.PauseAudioDevice) &&
                        Find(library, "SDL_CloseAudioDevice", sdl.CloseAudioDevice) &&
                        Find(library, "SDL_BuildAudioCVT", sdl.BuildAudioCVT) &&
                        Find(library, "SDL_ConvertAudio", sdl.ConvertAudio) &&
                        Find(library, "SDL_GetError", sdl.GetError);
  if (!complete) return std::nullopt;
  return sdl;
}

}  // namespace

const SdlAudio* LoadSdlAudio() {
  // Tried once: a missing library is reported once, not at every sound.
  static const std::optional<SdlAudio> sdl = Load();
  return sdl ? &*sdl : nullptr;
}

}  // namespace panel::platform
