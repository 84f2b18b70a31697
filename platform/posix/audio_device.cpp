// SPDX-License-Identifier: MIT
// The SDL output device and its mixer.
#include "platform/posix/audio_device.h"

#include <algorithm>
#include <atomic>

#include "platform/posix/host_hooks.h"
#include "platform/posix/internal.h"

namespace panel::platform {
namespace {
constexpr Uint16 kDeviceFramesPerCallback = 512;
std::atomic<int> openDevices{0};
std::atomic<bool> silentOutput{false};
}  // namespace

int OpenAudioDeviceCount() { return openDevices; }
int OpenAudioDevices() { return openDevices; }

void SetSilentAudio(bool silent) { silentOutput = silent; }

std::shared_ptr<AudioDevice> AudioDevice::Open() {
  std::shared_ptr<AudioDevice> device(new AudioDevice);
  // A hint of normal priority: a driver named in SDL_AUDIODRIVER still wins over it.
  if (silentOutput) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_NORMAL);
  // SDL would otherwise take over SIGINT and SIGTERM of the host that loaded the module, and
  // the process then ignores Ctrl-C.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  device->subsystemStarted_ = true;
  RouteAlsaMessages();
  SDL_AudioSpec wanted{};
  wanted.freq = kDeviceRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = kDeviceChannels;
  wanted.samples = kDeviceFramesPerCallback;
  wanted.callback = &AudioDevice::Callback;
  wanted.userdata = device.get();
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts our one format to the hardware's.
  device->id_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device->id_ == 0) return nullptr;
  ++openDevices;
  SDL_PauseAudioDevice(device->id_, 0);
  return device;
}

AudioDevice::~AudioDevice() {
  if (id_ != 0) {
    SDL_CloseAudioDevice(id_);  // waits for the callback to finish
    --openDevices;
  }
  if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::Add(std::shared_ptr<Voice> voice) {
  std::lock_guard lock(mutex_);
  voices_.push_back(std::move(voice));
}

void AudioDevice::Remove(const Voice* voice) {
  std::lock_guard lock(mutex_);
  std::erase_if(voices_, [voice](const auto& held) { return held.get() == voice; });
}

void AudioDevice::Callback(void* device, Uint8* stream, int bytes) {
  auto frames = static_cast<size_t>(bytes) / (sizeof(int16_t) * kDeviceChannels);
  static_cast<AudioDevice*>(device)->Mix(reinterpret_cast<int16_t*>(stream), frames);
}

void AudioDevice::Mix(int16_t* output, size_t frames) {
  std::lock_guard lock(mutex_);
  sums_.assign(frames * kDeviceChannels, 0);
  for (const auto& voice : voices_) {
    size_t length = voice->frames.size() / kDeviceChannels;
    for (size_t frame = 0; frame < frames && voice->playing; ++frame) {
      if (voice->position >= length) {
        voice->position = 0;
        if (!voice->looping || length == 0) {
          voice->playing = false;  // a one-shot stops at its end, ready to start again
          break;
        }
      }
      const int16_t* sample = &voice->frames[voice->position * kDeviceChannels];
      sums_[frame * 2] += static_cast<int32_t>((int64_t{sample[0]} * voice->leftGain) >> 16);
      sums_[frame * 2 + 1] += static_cast<int32_t>((int64_t{sample[1]} * voice->rightGain) >> 16);
      ++voice->position;
    }
    if (voice->playing && !voice->looping && voice->position >= length) {
      voice->playing = false;
      voice->position = 0;
    }
  }
  for (size_t i = 0; i < sums_.size(); ++i) {
    output[i] = static_cast<int16_t>(std::clamp(sums_[i], -32768, 32767));
  }
}

}  // namespace panel::platform
