// SPDX-License-Identifier: MIT
// The click sound: created from a WAVE file at install, played on each click, released at kill.
#include "sound/click_sound.h"

#include <cstring>

#include "sound/global_block.h"
#include "sound/wave_reader.h"

namespace {

// The DirectSound object is the sound library's own, shared by its one click sound.
struct ClickSoundLibrary {
  IDirectSound* directSound;
};
ClickSoundLibrary library = {nullptr};

constexpr char SoundLibraryCaption[] = "Soundlib-Fehler";
constexpr char DirectSoundCaption[] = "Direct Sound Error";
constexpr char InvalidFileText[] = "Sound-File ungueltig\n";
constexpr char NoMemoryText[] = "Kann keinen Speicher allokieren";
constexpr char LoadFailedText[] = "Ungueltiges Format oder nicht genuegend Speicher";
constexpr char MetricsFailedText[] = "ACM Metrics failed, aborting";
constexpr char RewindFailedText[] = "Cannot set current position";
constexpr char PlayFailedText[] = "Cannot start playing";

// A static buffer with frequency, pan and volume control.
constexpr DWORD ClickBufferFlags =
    DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
static_assert(ClickBufferFlags == 0xE2);
// The buffer description of the first DirectSound version, which every version accepts.
constexpr DWORD ClickBufferDescriptionSize = 20;
constexpr DWORD BufferCapabilitiesSize = 20;

void ShowLibraryError(HWND ownerWindow, const char* text) {
  MessageBoxA(ownerWindow, text, SoundLibraryCaption, MB_OK | MB_ICONERROR);
}

// Gives back the buffer, the library's DirectSound object and the sound's blocks.
void FreeClickSound(ClickSound* sound) {
  if (sound->buffer) {
    sound->buffer->Release();
    sound->buffer = nullptr;
  }
  if (library.directSound) {
    library.directSound->Release();
    library.directSound = nullptr;
  }
  FreeGlobalBlock(sound->format);
  sound->format = nullptr;
  FreeGlobalBlock(sound->data);
  sound->data = nullptr;
  FreeGlobalBlock(sound);
}

// Gives back everything a failed creation acquired, the buffer's lock included; always null.
ClickSound* DiscardClickSound(ClickSound* sound, void* lockedRegion) {
  if (sound->buffer && lockedRegion)
    sound->buffer->Unlock(lockedRegion, sound->dataSize, nullptr, 0);
  FreeClickSound(sound);
  return nullptr;
}

}  // namespace

ClickSound* CreateClickSound(HWND ownerWindow, const char* path) {
  // A longer path would not fit the copy; it is refused like any file that cannot be used.
  if (!path || std::strlen(path) > ClickSoundMaxPath) {
    ShowLibraryError(ownerWindow, InvalidFileText);
    return nullptr;
  }
  char soundPath[ClickSoundMaxPath + 1];
  std::memcpy(soundPath, path, std::strlen(path) + 1);

  if (IsPcmWaveFile(soundPath) != 1) {
    ShowLibraryError(ownerWindow, InvalidFileText);
    return nullptr;
  }
  auto* sound = static_cast<ClickSound*>(AllocateGlobalBlock(sizeof(ClickSound), GPTR));
  if (!sound) {
    ShowLibraryError(ownerWindow, NoMemoryText);
    return nullptr;
  }
  if (WaveReaderLoad(soundPath, &sound->dataSize, &sound->format, &sound->data) != WaveSuccess) {
    ShowLibraryError(ownerWindow, LoadFailedText);
    return DiscardClickSound(sound, nullptr);
  }
  DWORD largestFormat = 0;  // asked so that a broken manager shows itself; not needed further
  if (acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &largestFormat) != MMSYSERR_NOERROR) {
    ShowLibraryError(ownerWindow, MetricsFailedText);
    return DiscardClickSound(sound, nullptr);
  }

  // From here on every failure is silent: the caller reports that there is no sound.
  if (DirectSoundCreate(nullptr, &library.directSound, nullptr) != DS_OK) {
    library.directSound = nullptr;  // a failed creation leaves nothing of ours there
    return DiscardClickSound(sound, nullptr);
  }
  library.directSound->SetCooperativeLevel(ownerWindow, DSSCL_NORMAL);

  DSBUFFERDESC description{};
  description.dwSize = ClickBufferDescriptionSize;
  description.dwFlags = ClickBufferFlags;
  description.dwBufferBytes = sound->dataSize;
  description.dwReserved = 0;
  description.lpwfxFormat = sound->format;
  if (library.directSound->CreateSoundBuffer(&description, &sound->buffer, nullptr) != DS_OK) {
    sound->buffer = nullptr;
    return DiscardClickSound(sound, nullptr);
  }

  void* region = nullptr;
  DWORD regionBytes = 0;
  if (sound->buffer->Lock(0, sound->dataSize, &region, &regionBytes, nullptr, nullptr, 0) !=
      DS_OK) {
    return DiscardClickSound(sound, nullptr);
  }
  std::memcpy(region, sound->data, sound->dataSize);
  if (sound->buffer->Unlock(region, sound->dataSize, nullptr, 0) != DS_OK) {
    return DiscardClickSound(sound, region);
  }
  if (sound->buffer->SetVolume(DSBVOLUME_MAX) != DS_OK ||
      sound->buffer->SetPan(DSBPAN_CENTER) != DS_OK) {
    return DiscardClickSound(sound, nullptr);
  }
  DSBCAPS capabilities{};
  capabilities.dwSize = BufferCapabilitiesSize;
  if (sound->buffer->GetCaps(&capabilities) != DS_OK) return DiscardClickSound(sound, nullptr);
  return sound;
}

int32_t PlayClickSound(HWND ownerWindow, ClickSound* sound) {
  if (!sound) return -1;
  DWORD status = 0;
  if (SUCCEEDED(sound->buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING)) {
    // Still playing: start it over rather than layer a second click on it.
    HRESULT rewound = sound->buffer->SetCurrentPosition(0);
    if (FAILED(rewound)) {
      MessageBoxA(ownerWindow, RewindFailedText, DirectSoundCaption, MB_OK);
      return static_cast<int32_t>(rewound);
    }
    return 0;
  }
  // Stopped, or its state unknown: start it.
  HRESULT started = sound->buffer->Play(0, 0, sound->looping ? DSBPLAY_LOOPING : 0);
  if (FAILED(started)) {
    MessageBoxA(ownerWindow, PlayFailedText, DirectSoundCaption, MB_OK);
    return static_cast<int32_t>(started);
  }
  return 0;
}

void ReleaseClickSound(ClickSound* sound) {
  if (!sound) return;
  if (sound->buffer) sound->buffer->Stop();
  FreeClickSound(sound);
}
