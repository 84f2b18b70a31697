// SPDX-License-Identifier: MIT
// The panel's hold on the platform layer the modules share with the host: their message boxes
// reach the panel, and the click sound's play counts are read from the mixer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace panel {

struct ShownMessage {
  std::string caption;
  std::string text;
  // The MessageBoxA style word: buttons in the low four bits, icon in the next four (0 is a
  // plain box with OK, MB_ICONERROR | MB_OK is 16).
  uint32_t style = 0;
};

// Shows a module's message to the user and returns the button chosen (1 for OK).
using MessagePresenter = std::function<int(const ShownMessage&)>;

// Why the environment's PANEL_SHARED_MEMORY_SCOPE cannot keep this panel's shared blocks apart,
// or "" when it is unset or fit (or the platform takes no scope).
std::string SharedMemoryScopeProblem();

// One stderr line "CAPTION: TEXT", newlines in the text written as \n; returns OK.
int PresentOnStderr(const ShownMessage& message);

struct SoundCounts {
  uint64_t plays = 0;
  uint64_t rewinds = 0;
};

// The folder the modules' relative file names start from (the simulator's folder, whose
// Sound/Vexo_Click1.wav the attitude director opens); empty: the process's current folder. The
// host's own paths are not affected.
void SetModuleFolder(const std::filesystem::path& folder);
// Whether the modules' sound plays on a silent device (still played and counted) instead of the
// system's, whatever SDL_AUDIODRIVER names.
void UseSilentAudio(bool silent);

// While it lives, every message box a module shows goes to `record` (which also presents it);
// sound counts start from zero. A Windows host takes over the modules' imports instead of a
// platform layer. Without either it does nothing.
class PlatformLink {
 public:
  explicit PlatformLink(std::function<int(const ShownMessage&)> record);
  ~PlatformLink();
  PlatformLink(const PlatformLink&) = delete;
  PlatformLink& operator=(const PlatformLink&) = delete;

  static bool Available();
  SoundCounts Sound() const;
  // How long the longest sound that ends of itself still plays, in seconds; 0 when none does or
  // the platform cannot tell.
  double SoundLeft() const;
};

}  // namespace panel
