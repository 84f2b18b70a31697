// SPDX-License-Identifier: MIT
// The device-format copy of a sound for the silent output, made without SDL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace panel::platform {

// How many device frames `sourceFrames` frames at `rate` become: as many as SDL's conversion
// gives, so that a sound lasts as long on the silent output as on a sound card.
size_t DeviceFrames(size_t sourceFrames, uint32_t rate);

// Unsigned 8-bit or signed 16-bit little-endian samples, one or two channels, at `rate`, as
// interleaved device stereo of DeviceFrames' length: each device frame is the source frame
// playing at its time. Nobody hears the silent output, so nothing finer is worth its cost.
void ConvertForSilence(const uint8_t* bytes, size_t sourceFrames, int bitsPerSample, int channels,
                       uint32_t rate, std::vector<int16_t>& frames);

}  // namespace panel::platform
