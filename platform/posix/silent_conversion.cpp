// SPDX-License-Identifier: MIT
// The silent output's sample conversion.
#include "platform/posix/silent_conversion.h"

#include "platform/posix/audio_device.h"

namespace panel::platform {

size_t DeviceFrames(size_t sourceFrames, uint32_t rate) {
  if (rate == 0) return 0;
  // Multiplied in 64 bits before dividing; a source at half the device rate gives twice the
  // frames.
  return static_cast<size_t>(uint64_t{sourceFrames} * kDeviceRate / rate);
}

void ConvertForSilence(const uint8_t* bytes, size_t sourceFrames, int bitsPerSample, int channels,
                       uint32_t rate, std::vector<int16_t>& frames) {
  const size_t deviceFrames = DeviceFrames(sourceFrames, rate);
  frames.resize(deviceFrames * kDeviceChannels);
  const size_t sampleBytes = bitsPerSample == 8 ? 1 : 2;
  auto sample = [&](size_t frame, int channel) -> int16_t {
    const uint8_t* at =
        bytes +
        (frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)) * sampleBytes;
    // 8-bit samples are unsigned around 128: 128 becomes 0, 0 becomes -32768 and 255 becomes
    // 32512.
    if (sampleBytes == 1) return static_cast<int16_t>((at[0] - 128) * 256);
    return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
  };
  for (size_t frame = 0; frame < deviceFrames; ++frame) {
    // Repeats or drops source frames without interpolating. Rounding down here and in DeviceFrames
    // keeps the index below sourceFrames.
    const size_t source = static_cast<size_t>(uint64_t{frame} * rate / kDeviceRate);
    frames[frame * 2] = sample(source, 0);
    // Anything but two channels plays its first channel on both sides.
    frames[frame * 2 + 1] = sample(source, channels == 2 ? 1 : 0);
  }
}

}  // namespace panel::platform
