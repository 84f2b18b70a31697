// SPDX-License-Identifier: MIT
// The silent output's conversion against SDL's: the same number of device frames for every
// format and rate a buffer may have, so a click lasts as long unheard as on a sound card.
#include "platform/posix/silent_conversion.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace panel::platform {
namespace {

struct Format {
  int bits;
  int channels;
  uint32_t rate;
};

// Device frames of SDL_ConvertAudio's result, the way the real device's buffers are made.
size_t SdlDeviceFrames(const Format& format, const std::vector<uint8_t>& bytes) {
  SDL_AudioCVT conversion;
  const SDL_AudioFormat source = format.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  EXPECT_GE(SDL_BuildAudioCVT(&conversion, source, static_cast<Uint8>(format.channels),
                              static_cast<int>(format.rate), AUDIO_S16SYS, 2, 44100),
            0);
  if (bytes.empty()) return 0;
  std::vector<uint8_t> work(bytes.size() * static_cast<size_t>(conversion.len_mult) + 16);
  std::memcpy(work.data(), bytes.data(), bytes.size());
  conversion.buf = work.data();
  conversion.len = static_cast<int>(bytes.size());
  EXPECT_EQ(SDL_ConvertAudio(&conversion), 0);
  return static_cast<size_t>(conversion.len_cvt) / (2 * sizeof(int16_t));
}

TEST(SilentConversion, GivesAsManyFramesAsSdlForEveryFormatAndRate) {
  const Format formats[] = {{8, 1, 100},     {8, 2, 8000},  {16, 1, 11025}, {16, 1, 22050},
                            {16, 2, 22050},  {8, 1, 44100}, {16, 2, 44100}, {16, 1, 44099},
                            {16, 2, 48000},  {8, 2, 12345}, {16, 1, 96000}, {16, 2, 100000},
                            {16, 1, 200000}, {8, 1, 200000}};
  const size_t lengths[] = {0, 1, 3, 7, 441, 1001, 22050, 65537};
  for (const Format& format : formats)
    for (size_t frames : lengths) {
      SCOPED_TRACE(testing::Message() << format.bits << "-bit, " << format.channels << " channels, "
                                      << format.rate << " Hz, " << frames << " frames");
      std::vector<uint8_t> bytes(frames * static_cast<size_t>(format.channels * format.bits / 8),
                                 0x40);
      std::vector<int16_t> converted;
      ConvertForSilence(bytes.data(), frames, format.bits, format.channels, format.rate, converted);
      const size_t expected = SdlDeviceFrames(format, bytes);
      EXPECT_EQ(DeviceFrames(frames, format.rate), expected);
      EXPECT_EQ(converted.size(), expected * 2);
    }
}

TEST(SilentConversion, EachDeviceFrameIsTheSourceFramePlayingAtItsTime) {
  // Mono 16-bit at half the device rate: every source sample twice, on both channels.
  const std::vector<int16_t> mono = {0, 1000, -1000, 32767, -32768};
  std::vector<uint8_t> bytes(mono.size() * 2);
  std::memcpy(bytes.data(), mono.data(), bytes.size());
  std::vector<int16_t> converted;
  ConvertForSilence(bytes.data(), mono.size(), 16, 1, 22050, converted);
  std::vector<int16_t> expected;
  for (int16_t sample : mono) expected.insert(expected.end(), {sample, sample, sample, sample});
  EXPECT_EQ(converted, expected);

  // Stereo 8-bit at the device rate: unsigned samples centred on 128, channels kept apart.
  const std::vector<uint8_t> stereo = {128, 0, 255, 128};
  ConvertForSilence(stereo.data(), 2, 8, 2, 44100, converted);
  EXPECT_EQ(converted, (std::vector<int16_t>{0, -32768, 127 * 256, 0}));
}

}  // namespace
}  // namespace panel::platform
