// SPDX-License-Identifier: MIT
// Pieces the platform layer's files share; not seen by modules or hosts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace panel::platform {

// The code of a fault waiting on `function`, used up by this call; empty when the call goes on.
std::optional<uint32_t> TakeFault(std::string_view function);

// Sends the error lines of a libasound that SDL has loaded to the audio debug log instead of
// stderr; does nothing while none is loaded.
void RouteAlsaMessages();

void CountPlay();
void CountRewind();

int LiveGlobalBlocks();
int OpenMmioFiles();
int LiveDirectSounds();
int LiveSoundBuffers();
int OpenAudioDevices();
int OpenMappingHandles();
int MappedViews();

}  // namespace panel::platform
