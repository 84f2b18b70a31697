// SPDX-License-Identifier: MIT
// The panel's hold on a Windows module's calls: its message boxes are recorded through the panel
// instead of shown as dialogs, the click sound's plays and rewinds are counted, and the files
// they open by relative names are found in the simulator's folder.
#include <windows.h>
// (after windows.h, whose types it uses)
#include <mmsystem.h>

#include <string>
#include <utility>
#include <vector>

#include "host/core/counting_sound_win32.h"
#include "host/core/import_slot_win32.h"
#include "host/core/intercepts_win32.h"
#include "host/core/platform_link.h"

namespace panel {

namespace {

using Recorder = std::function<int(const ShownMessage&)>;

// One per process, like the presenter of the Linux platform layer: the newest living panel's
// link receives the messages.
std::vector<std::pair<const PlatformLink*, Recorder>>& Links() {
  static std::vector<std::pair<const PlatformLink*, Recorder>> links;
  return links;
}

int WINAPI RecordMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT style) {
  const ShownMessage message{caption ? caption : "", text ? text : "", style};
  const int button = Links().empty() ? PresentOnStderr(message) : Links().back().second(message);
  return button == 0 ? IDOK : button;
}

// The simulator's folder, where the modules' relative file names start; empty: the current one.
std::string& ModuleFolder() {
  static std::string folder;
  return folder;
}

bool IsRelative(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  if (path[0] == '\\' || path[0] == '/') return false;
  return !(path[1] == ':');
}

// A module's mmioOpenA: a relative file name is looked for in the simulator's folder, as the
// simulator's own current folder would give it, without the process changing folder.
HMMIO WINAPI OpenInModuleFolder(LPSTR path, LPMMIOINFO info, DWORD flags) {
  if (ModuleFolder().empty() || !IsRelative(path)) return mmioOpenA(path, info, flags);
  std::string joined = ModuleFolder();
  if (joined.back() != '\\' && joined.back() != '/') joined += '\\';
  joined += path;
  return mmioOpenA(joined.data(), info, flags);
}

}  // namespace

void SetInterceptedModuleFolder(const std::filesystem::path& folder) {
  ModuleFolder() = folder.empty() ? std::string() : folder.string();
}

void InterceptModuleCalls(void* module) {
  auto* library = static_cast<HMODULE>(module);
  ReplaceImport(library, "user32.dll", "MessageBoxA", reinterpret_cast<void*>(&RecordMessageBox));
  ReplaceImport(library, "winmm.dll", "mmioOpenA", reinterpret_cast<void*>(&OpenInModuleFolder));
  ReplaceImport(library, "dsound.dll", "DirectSoundCreate",
                reinterpret_cast<void*>(&CountingDirectSoundCreate));
}

SoundCounts InterceptedSoundCounts() {
  return {TheSoundTally().plays.load(), TheSoundTally().rewinds.load()};
}

void ResetInterceptedSoundCounts() {
  TheSoundTally().plays = 0;
  TheSoundTally().rewinds = 0;
}

PlatformLink::PlatformLink(std::function<int(const ShownMessage&)> record) {
  ResetInterceptedSoundCounts();
  Links().emplace_back(this, std::move(record));
}

PlatformLink::~PlatformLink() {
  std::erase_if(Links(), [this](const auto& link) { return link.first == this; });
}

bool PlatformLink::Available() { return true; }

SoundCounts PlatformLink::Sound() const { return InterceptedSoundCounts(); }

// Real DirectSound keeps no count of what is left to play that we could read here.
double PlatformLink::SoundLeft() const { return 0; }

}  // namespace panel
