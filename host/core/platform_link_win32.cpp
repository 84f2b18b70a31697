// SPDX-License-Identifier: MIT
// The panel's hold on a Windows module's calls: its message boxes are recorded through the panel
// instead of shown as dialogs, and the click sound's plays and rewinds are counted.
#include <windows.h>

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

}  // namespace

void InterceptModuleCalls(void* module) {
  auto* library = static_cast<HMODULE>(module);
  ReplaceImport(library, "user32.dll", "MessageBoxA", reinterpret_cast<void*>(&RecordMessageBox));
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
