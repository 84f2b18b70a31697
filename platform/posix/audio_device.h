// SPDX-License-Identifier: MIT
// The audio output behind DirectSound: one device, SDL's or a silent one, mixing the voices of
// its sound buffers.
#pragma once

#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace panel::platform {

struct SdlAudio;

// The device's own format; SDL converts it to whatever the hardware takes.
constexpr int kDeviceRate = 44100;
constexpr int kDeviceChannels = 2;

// What the mixer plays of one sound buffer. Every field is guarded by the device's mutex.
struct Voice {
  std::vector<int16_t> frames;  // interleaved stereo at the device rate
  size_t position = 0;          // in device frames
  bool playing = false;
  bool looping = false;
  int32_t leftGain = 1 << 16;  // 16.16 fixed point: 1.0 passes samples through unchanged
  int32_t rightGain = 1 << 16;
};

class AudioDevice {
 public:
  // The default output device, started and playing silence; null when none opens.
  static std::shared_ptr<AudioDevice> Open();
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  void Add(std::shared_ptr<Voice> voice);
  // A voice has started: the silent output's clock runs from the first sound on, so that a host
  // that plays nothing starts no thread for it.
  void Playing();
  void Remove(const Voice* voice);
  // How long the longest sound that ends of itself still plays; 0 when none does. A looping
  // sound is left out: it never ends of itself.
  double SecondsLeft();
  std::mutex& mutex() { return mutex_; }
  // SDL's functions while the device is SDL's; null for the silent output, which needs no SDL.
  const SdlAudio* sdl() const { return sdl_; }

 private:
  AudioDevice() = default;
  static void Callback(void* device, Uint8* stream, int bytes);
  void Mix(int16_t* output, size_t frames);
  void RunSilently();

  const SdlAudio* sdl_ = nullptr;
  bool subsystemStarted_ = false;
  SDL_AudioDeviceID id_ = 0;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Voice>> voices_;
  std::vector<int32_t> sums_;
  // The silent output's clock, in place of an SDL device.
  bool silent_ = false;
  std::thread silentClock_;
  std::mutex clockMutex_;
  std::condition_variable clockWake_;
  bool stopping_ = false;
};

int OpenAudioDeviceCount();

}  // namespace panel::platform
