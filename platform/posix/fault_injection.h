// SPDX-License-Identifier: MIT
// Test control of the platform layer: makes chosen calls fail for real, with a chosen code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#define PANEL_PLATFORM_CONTROL __attribute__((visibility("default")))

namespace panel::platform {

// Makes a later call of `function` fail with `code`: the first call after `skip` calls that
// succeed as usual. Several faults may wait on one function; each is used once. Functions are
// named as the modules call them: "GlobalAlloc", "CreateFileMappingA", "MapViewOfFile",
// "mmioOpenA", "mmioDescend", "mmioRead", "mmioSeek", "mmioAscend", "mmioGetInfo", "mmioAdvance",
// "mmioSetInfo", "acmMetrics", "DirectSoundCreate", "IDirectSound::SetCooperativeLevel",
// "IDirectSound::CreateSoundBuffer", "IDirectSoundBuffer::Lock" and the other buffer methods.
// The code is what the call reports: its result, its wErrorRet or its GetLastError.
// Throws std::invalid_argument for a function that cannot be made to fail.
PANEL_PLATFORM_CONTROL void FailCall(std::string_view function, uint32_t code, int skip = 0);

// Forgets every fault not yet used.
PANEL_PLATFORM_CONTROL void ClearFaults();

// Every function name FailCall accepts.
PANEL_PLATFORM_CONTROL std::vector<std::string> FaultableFunctions();

// Reads faults from a text such as "DirectSoundCreate=0x88780078,GlobalAlloc=8@1" (function,
// code, and after '@' the calls to let pass). The layer reads the environment variable
// PANEL_PLATFORM_FAULTS this way at its first call, so a whole host process can be driven.
// Throws std::invalid_argument naming the bad entry.
PANEL_PLATFORM_CONTROL void FailCallsFrom(std::string_view faults);

}  // namespace panel::platform
