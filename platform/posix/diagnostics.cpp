// SPDX-License-Identifier: MIT
// Counts of live platform objects, gathered from the files that own them.
#include "platform/posix/diagnostics.h"

#include "platform/posix/internal.h"

namespace panel::platform {

LiveObjects CountLiveObjects() {
  return {LiveGlobalBlocks(), OpenMmioFiles(),      LiveDirectSounds(), LiveSoundBuffers(),
          OpenAudioDevices(), OpenMappingHandles(), MappedViews()};
}

}  // namespace panel::platform
