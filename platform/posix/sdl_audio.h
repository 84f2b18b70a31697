// SPDX-License-Identifier: MIT
// SDL's audio functions, opened at run time so that a host that never plays a sound on a real
// device never maps SDL and the fifty libraries it brings.
#pragma once

#include <SDL.h>

namespace panel::platform {

// The soname opened: the library libsdl2-2.0-0 installs.
inline constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

struct SdlAudio {
  decltype(&::SDL_SetHint) SetHint;
  decltype(&::SDL_InitSubSystem) InitSubSystem;
  decltype(&::SDL_QuitSubSystem) QuitSubSystem;
  decltype(&::SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&::SDL_PauseAudioDevice) PauseAudioDevice;
  decltype(&::SDL_CloseAudioDevice) CloseAudioDevice;
  decltype(&::SDL_BuildAudioCVT) BuildAudioCVT;
  decltype(&::SDL_ConvertAudio) ConvertAudio;
  decltype(&::SDL_GetError) GetError;
};

// SDL's functions, loaded at the first call and kept for the life of the process (SDL's audio
// thread may outlive any one device); null when SDL cannot be loaded, after one line on stderr
// that says which library is missing and what it costs.
const SdlAudio* LoadSdlAudio();

}  // namespace panel::platform
