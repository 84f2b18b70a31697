// SPDX-License-Identifier: MIT
// The output device, SDL's or a silent one of our own, and its mixer.
#include "platform/posix/audio_device.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/posix/host_hooks.h"
#include "platform/posix/internal.h"
#include "platform/posix/sdl_audio.h"

namespace panel::platform {
namespace {
constexpr Uint16 kDeviceFramesPerCallback = 512;
std::atomic<int> openDevices{0};
std::atomic<bool> silentOutput{false};

// The devices open now, for the host that lets their sounds end before it unloads the modules.
// Taken before a device's own mutex, never while holding it.
std::mutex openListMutex;
std::vector<AudioDevice*>& OpenList() {
  static std::vector<AudioDevice*> devices;
  return devices;
}

void Listed(AudioDevice* device) {
  std::lock_guard lock(openListMutex);
  OpenList().push_back(device);
}
}  // namespace

int OpenAudioDeviceCount() { return openDevices; }
int OpenAudioDevices() { return openDevices; }

void SetSilentAudio(bool silent) { silentOutput = silent; }

std::string SoundDeviceProblem() {
  const SdlAudio* sdl = LoadSdlAudio();
  if (!sdl) return "SDL cannot be loaded";
  sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return sdl->GetError();
  RouteAlsaMessages();
  SDL_AudioSpec wanted{};
  wanted.freq = kDeviceRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = kDeviceChannels;
  wanted.samples = kDeviceFramesPerCallback;
  SDL_AudioSpec obtained{};
  const SDL_AudioDeviceID id = sdl->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  std::string problem = id == 0 ? std::string(sdl->GetError()) : std::string();
  if (id == 0 && problem.empty()) problem = "no output device";
  if (id != 0) sdl->CloseAudioDevice(id);
  sdl->QuitSubSystem(SDL_INIT_AUDIO);
  return problem;
}

std::shared_ptr<AudioDevice> AudioDevice::Open() {
  std::shared_ptr<AudioDevice> device(new AudioDevice);
  // The silent output is a clock of our own rather than SDL's silent driver, which sleeps two
  // buffers' length at every close: a headless run would wait for a drain nobody hears. Whatever
  // SDL_AUDIODRIVER names, SDL is not even opened: it chooses among SDL's devices only.
  if (silentOutput) {
    device->silent_ = true;
    ++openDevices;
    Listed(device.get());
    return device;
  }
  const SdlAudio* sdl = LoadSdlAudio();
  if (!sdl) return nullptr;
  device->sdl_ = sdl;
  // SDL would otherwise take over SIGINT and SIGTERM of the host that loaded the module, and
  // the process then ignores Ctrl-C.
  sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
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
  device->id_ = sdl->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device->id_ == 0) return nullptr;
  ++openDevices;
  sdl->PauseAudioDevice(device->id_, 0);
  Listed(device.get());
  return device;
}

AudioDevice::~AudioDevice() {
  {
    std::lock_guard lock(openListMutex);
    std::erase(OpenList(), this);
  }
  if (silent_) {
    {
      std::lock_guard lock(clockMutex_);
      stopping_ = true;
    }
    clockWake_.notify_all();
    if (silentClock_.joinable()) silentClock_.join();
    --openDevices;
  }
  if (id_ != 0) {
    sdl_->CloseAudioDevice(id_);  // waits for the callback to finish
    --openDevices;
  }
  if (subsystemStarted_) sdl_->QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::Playing() {
  if (!silent_) return;
  std::lock_guard lock(clockMutex_);
  if (!silentClock_.joinable() && !stopping_) silentClock_ = std::thread([this] { RunSilently(); });
}

// Mixes a device buffer into nothing each buffer's length, as a sound card would take it, so the
// sounds play, end and are counted in real time.
void AudioDevice::RunSilently() {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(double{kDeviceFramesPerCallback} / kDeviceRate));
  std::vector<int16_t> unheard(static_cast<size_t>(kDeviceFramesPerCallback) * kDeviceChannels);
  auto next = Clock::now();
  std::unique_lock lock(clockMutex_);
  while (!stopping_) {
    next += period;
    if (clockWake_.wait_until(lock, next, [this] { return stopping_; })) break;
    lock.unlock();
    Mix(unheard.data(), kDeviceFramesPerCallback);
    lock.lock();
  }
}

double AudioDevice::SecondsLeft() {
  std::lock_guard lock(mutex_);
  size_t most = 0;
  for (const auto& voice : voices_) {
    const size_t length = voice->frames.size() / kDeviceChannels;
    if (voice->playing && !voice->looping && voice->position < length)
      most = std::max(most, length - voice->position);
  }
  return static_cast<double>(most) / kDeviceRate;
}

double SecondsOfSoundLeft() {
  std::lock_guard lock(openListMutex);
  double most = 0;
  for (AudioDevice* device : OpenList()) most = std::max(most, device->SecondsLeft());
  return most;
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
