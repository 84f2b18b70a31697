// SPDX-License-Identifier: MIT
// The calls of a loaded Windows module that the host takes over: its message boxes reach the
// panel instead of a dialog, and its DirectSound buffers count their plays and rewinds.
#pragma once

#include <cstdint>
#include <filesystem>

namespace panel {

struct SoundCounts;

// Replaces the module's import slots of user32!MessageBoxA, dsound!DirectSoundCreate and
// winmm!mmioOpenA. Calls
// the module makes from its DllMain or through GetProcAddress are not reached.
void InterceptModuleCalls(void* module);

// The folder the modules' relative mmioOpenA names start from; empty: the current folder.
void SetInterceptedModuleFolder(const std::filesystem::path& folder);

// Plays and rewinds that the real DirectSound accepted, since the process started or the last
// reset.
SoundCounts InterceptedSoundCounts();
void ResetInterceptedSoundCounts();

}  // namespace panel
