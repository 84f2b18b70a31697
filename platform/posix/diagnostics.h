// SPDX-License-Identifier: MIT
// Counts of what the platform layer holds right now, for tests that check nothing is left behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define PANEL_PLATFORM_CONTROL __attribute__((visibility("default")))

namespace panel::platform {

struct LiveObjects {
  int globalBlocks;    // GlobalAlloc blocks not yet freed
  int mmioFiles;       // mmioOpenA files not yet closed
  int directSounds;    // IDirectSound objects not yet released
  int soundBuffers;    // IDirectSoundBuffer objects not yet released
  int audioDevices;    // audio output devices open
  int mappingHandles;  // CreateFileMappingA handles not yet closed
  int mappedViews;     // MapViewOfFile views not yet unmapped
};
PANEL_PLATFORM_CONTROL LiveObjects CountLiveObjects();

// The size a live GlobalAlloc block was asked for, or -1 for an address that is not one.
PANEL_PLATFORM_CONTROL int64_t GlobalBlockBytes(const void* address);

// The POSIX shared-memory object behind a named mapping of this user, e.g. "/panel-1000-KBX57",
// or "" for a name CreateFileMappingA would refuse.
PANEL_PLATFORM_CONTROL std::string SharedMemoryObjectName(const std::string& mappingName);

// One IDirectSound::CreateSoundBuffer call as a module made it: its description, and the format
// the description points to (zeros where it points to none).
struct SoundBufferRequest {
  uint32_t descriptionSize;
  uint32_t flags;  // DSBCAPS_* bits
  uint32_t bytes;
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSecond;
  uint16_t bitsPerSample;
};
// The calls since the process started or since ResetSoundCounters, oldest first.
PANEL_PLATFORM_CONTROL std::vector<SoundBufferRequest> SoundBufferRequests();

}  // namespace panel::platform
