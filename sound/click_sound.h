// SPDX-License-Identifier: MIT
// The click sound: one short WAVE file held in a static DirectSound buffer, played once per click.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// One zero-filled record in fixed global memory, owned by the holder of the pointer that
// CreateClickSound returned until ReleaseClickSound.
struct ClickSound {
  BYTE* data;                  // sample data; owned
  uint32_t dataSize;           // bytes of sample data, also the sound buffer's size
  WAVEFORMATEX* format;        // owned
  uint32_t looping;            // 0: the click plays once
  IDirectSoundBuffer* buffer;  // static secondary buffer holding the samples; owned
};

// Longest path CreateClickSound accepts; a longer one is refused like an invalid file.
constexpr uint32_t ClickSoundMaxPath = 255;

// A ready sound, or null after any failure with nothing of the attempt left behind. Messages go
// to message boxes owned by ownerWindow.
ClickSound* CreateClickSound(HWND ownerWindow, const char* path);

// Starts the sound, or rewinds it to the start while it still plays. 0 on success, -1 for a null
// sound (no message), otherwise the DirectSound error code after a message box.
int32_t PlayClickSound(HWND ownerWindow, ClickSound* sound);

// Stops and frees everything the sound owns; a null sound is ignored.
void ReleaseClickSound(ClickSound* sound);
