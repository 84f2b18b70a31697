// SPDX-License-Identifier: MIT
// Reading back what SDL's disk audio driver wrote: 16-bit little-endian stereo at 44100 Hz.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"

namespace panel::testing {

struct StereoFrame {
  int16_t left;
  int16_t right;
  bool operator==(const StereoFrame&) const = default;
};

// Sends the platform's audio into `file` through the disk driver; call before DirectSoundCreate.
inline void UseDiskAudio(const std::string& file) {
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
}

inline std::vector<StereoFrame> ReadDiskAudio(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<StereoFrame> frames(bytes.size() / 4);
  for (size_t i = 0; i < frames.size(); ++i) {
    auto sample = [&](size_t at) {
      return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) |
                                  (static_cast<uint8_t>(bytes[at + 1]) << 8));
    };
    frames[i] = {sample(i * 4), sample(i * 4 + 2)};
  }
  return frames;
}

// Index of the first frame that is not silent, or frames.size().
inline size_t FirstSound(const std::vector<StereoFrame>& frames, size_t from = 0) {
  for (size_t i = from; i < frames.size(); ++i) {
    if (frames[i].left != 0 || frames[i].right != 0) return i;
  }
  return frames.size();
}

// Index just past the last frame that is not silent.
inline size_t EndOfSound(const std::vector<StereoFrame>& frames) {
  for (size_t i = frames.size(); i > 0; --i) {
    if (frames[i - 1].left != 0 || frames[i - 1].right != 0) return i;
  }
  return 0;
}

// Waits until the buffer stops by itself; false if it still plays after `limit`.
inline bool WaitUntilStopped(IDirectSoundBuffer* buffer,
                             std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    DWORD status = 0;
    if (buffer->GetStatus(&status) == DS_OK && !(status & DSBSTATUS_PLAYING)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Lets the device write a little silence after the sound, so that the file holds its end.
inline void LetDeviceRun(std::chrono::milliseconds time = std::chrono::milliseconds(60)) {
  std::this_thread::sleep_for(time);
}

}  // namespace panel::testing
