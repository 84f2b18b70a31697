// SPDX-License-Identifier: MIT
// What a host sets and reads of the platform layer: message presenter, active window, sound counts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#define PANEL_PLATFORM_CONTROL __attribute__((visibility("default")))

namespace panel::platform {

// One call of MessageBoxA as a module made it.
struct MessageBoxRequest {
  void* owner;  // the owner window the module passed
  std::string text;
  std::string caption;
  uint32_t style;  // MB_* bits: buttons in the low four bits, icon in the next four
};

// Shows a message and returns the button the user chose (1 for OK).
using MessagePresenter = std::function<int(const MessageBoxRequest&)>;

// Routes every later MessageBoxA to `presenter`; an empty function restores the default, which
// writes one line "CAPTION: TEXT" to stderr (newlines in TEXT written as \n) and returns OK.
PANEL_PLATFORM_CONTROL void SetMessagePresenter(MessagePresenter presenter);

// The window GetActiveWindow reports from now on (null by default).
PANEL_PLATFORM_CONTROL void SetActiveWindow(void* window);

// The folder the modules' relative file names start from, as a simulator's own folder is the
// current folder of its gauges; empty (the default) leaves them to the process's current folder.
PANEL_PLATFORM_CONTROL void SetModuleFolder(const std::string& folder);

// With `silent`, the audio device is a silent output of our own, which plays and counts the sounds
// as a card would, whatever SDL_AUDIODRIVER names. Off by default: the system's device.
PANEL_PLATFORM_CONTROL void SetSilentAudio(bool silent);

// Why the system's sound device (SDL's default output, or the driver SDL_AUDIODRIVER names)
// does not open, or "" when it opens. Opened and closed again at once; libasound's lines stay off
// stderr as for every device.
PANEL_PLATFORM_CONTROL std::string SoundDeviceProblem();

// Counts since the process started or since ResetSoundCounters.
struct SoundCounters {
  uint64_t plays;    // successful IDirectSoundBuffer::Play calls
  uint64_t rewinds;  // successful IDirectSoundBuffer::SetCurrentPosition calls
};
PANEL_PLATFORM_CONTROL SoundCounters ReadSoundCounters();
// The newest sound a module played, as a WAVE file (16-bit stereo PCM at the device's rate, as it
// is mixed); empty before the first.
PANEL_PLATFORM_CONTROL std::vector<uint8_t> LastPlayedSound();
// How long the longest sound that ends of itself still plays on the audio devices open now; 0
// when none does. Looping sounds are left out.
PANEL_PLATFORM_CONTROL double SecondsOfSoundLeft();
PANEL_PLATFORM_CONTROL void ResetSoundCounters();

// Why PANEL_SHARED_MEMORY_SCOPE cannot scope the named mappings, or "" when it is unset or fit.
// An unfit scope is ignored by the mappings; a host refuses to start with it.
PANEL_PLATFORM_CONTROL std::string SharedMemoryScopeProblem();

}  // namespace panel::platform
