// SPDX-License-Identifier: MIT
// DirectSound objects that pass every call on to the system's and count the buffers' plays and
// rewinds, as the click sound's JSON state reports them.
#pragma once

#include <dsound.h>
#include <windows.h>

#include <atomic>
#include <cstdint>

namespace panel {

struct SoundTally {
  std::atomic<uint64_t> plays{0};    // Play calls that succeeded
  std::atomic<uint64_t> rewinds{0};  // SetCurrentPosition calls that succeeded
};
SoundTally& TheSoundTally();

// DirectSoundCreate as the module imports it: the system's object, wrapped so that its buffers
// are counted.
HRESULT WINAPI CountingDirectSoundCreate(LPCGUID device, LPDIRECTSOUND* directSound,
                                         LPUNKNOWN outer);

}  // namespace panel
