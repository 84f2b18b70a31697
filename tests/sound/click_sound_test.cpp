// SPDX-License-Identifier: MIT
// The click sound through the real platform layer: SDL's disk driver plays it into a file.
#include "sound/click_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/posix/diagnostics.h"
#include "platform/posix/fault_injection.h"
#include "platform/posix/host_hooks.h"
#include "tests/sound/disk_audio.h"
#include "tests/sound/wave_files.h"

namespace panel::testing {
namespace {

using platform::CountLiveObjects;
using platform::MessageBoxRequest;

// The path the attitude director uses, relative to the build folder the tests run in.
constexpr char kModuleClickPath[] = ".\\Sound\\Vexo_Click1.wav";
HWND const kOwner = reinterpret_cast<HWND>(0x5150);

void ExpectNothingLeft() {
  platform::LiveObjects live = CountLiveObjects();
  EXPECT_EQ(live.globalBlocks, 0);
  EXPECT_EQ(live.mmioFiles, 0);
  EXPECT_EQ(live.directSounds, 0);
  EXPECT_EQ(live.soundBuffers, 0);
  EXPECT_EQ(live.audioDevices, 0);
}

// One second of a 441 Hz tone at 22050 Hz: long enough to be still playing at a second click.
std::vector<int16_t> Tone(size_t frames, uint32_t rate) {
  std::vector<int16_t> samples(frames);
  for (size_t i = 0; i < frames; ++i) {
    samples[i] = static_cast<int16_t>(
        std::lround(12000 * std::sin(2 * std::numbers::pi * 441 * static_cast<double>(i) / rate)));
  }
  return samples;
}

// The sounds in a recording: runs of frames parted by at least 100 silent frames (a click itself
// passes through 0 now and then, never for that long).
std::vector<std::vector<StereoFrame>> Sounds(const std::vector<StereoFrame>& frames) {
  std::vector<std::vector<StereoFrame>> sounds;
  size_t at = FirstSound(frames);
  while (at < frames.size()) {
    size_t end = at;
    size_t silent = 0;
    for (size_t i = at; i < frames.size() && silent < 100; ++i) {
      bool quiet = frames[i].left == 0 && frames[i].right == 0;
      silent = quiet ? silent + 1 : 0;
      if (!quiet) end = i + 1;
    }
    sounds.emplace_back(frames.begin() + at, frames.begin() + end);
    at = FirstSound(frames, end);
  }
  return sounds;
}

class ClickSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    output_ = (folder_.path() / "output.raw").string();
    UseDiskAudio(output_);
    platform::ResetSoundCounters();
    platform::SetMessagePresenter([this](const MessageBoxRequest& request) {
      messages_.push_back(request);
      return IDOK;
    });
  }
  void TearDown() override {
    platform::ClearFaults();
    platform::SetMessagePresenter({});
  }
  std::string WriteTone(size_t frames) {
    return folder_.Write(
        "tone.wav", RiffFile({PcmFormat(1, 22050, 16), {"data", Samples16(Tone(frames, 22050))}}));
  }

  TempFolder folder_;
  std::string output_;
  std::vector<MessageBoxRequest> messages_;
};

TEST_F(ClickSoundTest, QuickSecondClickRewindsInsteadOfPlayingAgain) {
  ClickSound* sound = CreateClickSound(kOwner, WriteTone(22050).c_str());
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(PlayClickSound(kOwner, sound), 0);
  EXPECT_EQ(PlayClickSound(kOwner, sound), 0);
  platform::SoundCounters counters = platform::ReadSoundCounters();
  EXPECT_EQ(counters.plays, 1u);
  EXPECT_EQ(counters.rewinds, 1u);
  ReleaseClickSound(sound);
  EXPECT_TRUE(messages_.empty());
  ExpectNothingLeft();
}

// The buffer the click asks the platform for: static, with frequency, pan and volume control and
// nothing else, in the first description's 20 bytes, holding the file's samples in their format.
TEST_F(ClickSoundTest, TheBufferIsAskedForWithTheClicksFlagsAndTheFilesFormat) {
  const struct {
    const char* name;
    std::string file;
    platform::SoundBufferRequest expected;
  } cases[] = {
      {"the click file", kModuleClickPath, {20, 0xE2, 551 * 2, WAVE_FORMAT_PCM, 1, 22050, 16}},
      {"a second of tone", WriteTone(22050), {20, 0xE2, 22050 * 2, WAVE_FORMAT_PCM, 1, 22050, 16}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ResetSoundCounters();
    ClickSound* sound = CreateClickSound(kOwner, c.file.c_str());
    ASSERT_NE(sound, nullptr);
    const std::vector<platform::SoundBufferRequest> requests = platform::SoundBufferRequests();
    ReleaseClickSound(sound);
    ASSERT_EQ(requests.size(), 1u);
    const platform::SoundBufferRequest& asked = requests[0];
    EXPECT_EQ(asked.flags, static_cast<uint32_t>(DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY |
                                                 DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME))
        << std::hex << asked.flags;
    EXPECT_EQ(asked.flags, c.expected.flags) << std::hex << asked.flags;
    EXPECT_EQ(asked.descriptionSize, c.expected.descriptionSize);
    EXPECT_EQ(asked.bytes, c.expected.bytes);
    EXPECT_EQ(asked.formatTag, c.expected.formatTag);
    EXPECT_EQ(asked.channels, c.expected.channels);
    EXPECT_EQ(asked.samplesPerSecond, c.expected.samplesPerSecond);
    EXPECT_EQ(asked.bitsPerSample, c.expected.bitsPerSample);
  }
  EXPECT_TRUE(messages_.empty());
  ExpectNothingLeft();
}

TEST_F(ClickSoundTest, ClickAfterTheEndStartsAgain) {
  ClickSound* sound = CreateClickSound(kOwner, kModuleClickPath);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(PlayClickSound(kOwner, sound), 0);
  ASSERT_TRUE(WaitUntilStopped(sound->buffer));
  EXPECT_EQ(PlayClickSound(kOwner, sound), 0);
  platform::SoundCounters counters = platform::ReadSoundCounters();
  EXPECT_EQ(counters.plays, 2u);
  EXPECT_EQ(counters.rewinds, 0u);
  ASSERT_TRUE(WaitUntilStopped(sound->buffer));
  LetDeviceRun();
  ReleaseClickSound(sound);
  // Two whole clicks, one after the other, sample for sample the same.
  std::vector<std::vector<StereoFrame>> clicks = Sounds(ReadDiskAudio(output_));
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_NEAR(static_cast<double>(clicks[0].size()), 2.0 * 551, 8.0);
  EXPECT_EQ(clicks[1], clicks[0]);
  ExpectNothingLeft();
}

// The click file is 551 frames at 22050 Hz; at the device's 44100 Hz it comes out as about 1102
// frames, the same on both sides, shaped like the file's samples, and followed by pure silence.
TEST_F(ClickSoundTest, TheClickFileComesOutWholeOnBothChannels) {
  ClickSound* sound = CreateClickSound(kOwner, kModuleClickPath);
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(sound->format->nSamplesPerSec, 22050u);
  std::vector<int16_t> source(sound->dataSize / 2);
  std::memcpy(source.data(), sound->data, source.size() * 2);
  EXPECT_EQ(PlayClickSound(kOwner, sound), 0);
  ASSERT_TRUE(WaitUntilStopped(sound->buffer));
  LetDeviceRun();
  ReleaseClickSound(sound);

  std::vector<StereoFrame> frames = ReadDiskAudio(output_);
  size_t start = FirstSound(frames);
  size_t end = EndOfSound(frames);
  ASSERT_LT(start, end);
  // The file begins with a 0 sample, so the first sound may lie a frame or two in.
  EXPECT_NEAR(static_cast<double>(end - start), 2.0 * source.size(), 8.0);
  for (size_t i = start; i < end; ++i) {
    EXPECT_EQ(frames[i].left, frames[i].right) << "frame " << i - start;
  }
  // Every other output frame falls on a source sample; the resampler's delay is a frame or two.
  double best = 1e30, energy = 0;
  for (int16_t sample : source) energy += static_cast<double>(sample) * sample;
  for (size_t delay = start >= 4 ? start - 4 : 0; delay <= start + 4; ++delay) {
    double error = 0;
    for (size_t k = 0; k < source.size(); ++k) {
      double played = delay + 2 * k < frames.size() ? frames[delay + 2 * k].left : 0;
      error += (played - source[k]) * (played - source[k]);
    }
    best = std::min(best, error);
  }
  double error = best;
  EXPECT_LT(error / energy, 0.05) << "the played samples are not the click's";
  ExpectNothingLeft();
}

TEST_F(ClickSoundTest, NoAudioDeviceFailsSilentlyAfterTheLoadAndFreesEverything) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_EQ(CreateClickSound(kOwner, kModuleClickPath), nullptr);
  EXPECT_TRUE(messages_.empty());
  ExpectNothingLeft();
}

TEST_F(ClickSoundTest, FailingStatusQueryIsTakenForAStoppedSound) {
  ClickSound* sound = CreateClickSound(kOwner, WriteTone(22050).c_str());
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(PlayClickSound(kOwner, sound), 0);
  platform::FailCall("IDirectSoundBuffer::GetStatus", static_cast<uint32_t>(DSERR_GENERIC));
  EXPECT_EQ(PlayClickSound(kOwner, sound), 0);
  platform::SoundCounters counters = platform::ReadSoundCounters();
  EXPECT_EQ(counters.plays, 2u);
  EXPECT_EQ(counters.rewinds, 0u);
  ReleaseClickSound(sound);
  ExpectNothingLeft();
}

TEST_F(ClickSoundTest, NullSoundPlaysNothingAndReleasesNothing) {
  EXPECT_EQ(PlayClickSound(kOwner, nullptr), -1);
  ReleaseClickSound(nullptr);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ClickSoundTest, ReleaseStopsAPlayingSound) {
  ClickSound* sound = CreateClickSound(kOwner, WriteTone(22050).c_str());
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(PlayClickSound(kOwner, sound), 0);
  ReleaseClickSound(sound);
  ExpectNothingLeft();
}

// A failed play changes nothing, shows its one message, and the next click tries again.
struct PlayFault {
  const char* name;
  bool playingFirst;  // the sound already plays, so the click rewinds it
  const char* function;
  const char* text;
};

const PlayFault kPlayFaults[] = {
    {"StartFails", false, "IDirectSoundBuffer::Play", "Cannot start playing"},
    {"RewindFails", true, "IDirectSoundBuffer::SetCurrentPosition", "Cannot set current position"},
};

class ClickSoundPlayFaults : public ClickSoundTest,
                             public ::testing::WithParamInterface<PlayFault> {};

TEST_P(ClickSoundPlayFaults, ShowTheirMessageAndGiveTheCode) {
  const PlayFault& row = GetParam();
  ClickSound* sound = CreateClickSound(kOwner, WriteTone(22050).c_str());
  ASSERT_NE(sound, nullptr);
  if (row.playingFirst) {
    ASSERT_EQ(PlayClickSound(kOwner, sound), 0);
  }
  platform::FailCall(row.function, static_cast<uint32_t>(DSERR_BUFFERLOST));
  EXPECT_EQ(PlayClickSound(kOwner, sound), DSERR_BUFFERLOST);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, row.text);
  EXPECT_EQ(messages_[0].caption, "Direct Sound Error");
  EXPECT_EQ(messages_[0].style, MB_OK);
  EXPECT_EQ(messages_[0].owner, kOwner);
  EXPECT_EQ(PlayClickSound(kOwner, sound), 0);
  EXPECT_EQ(messages_.size(), 1u);
  ReleaseClickSound(sound);
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Play, ClickSoundPlayFaults, ::testing::ValuesIn(kPlayFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// Every way creation can fail: the message it shows (or none), a null sound, nothing left.
struct CreateFault {
  const char* name;
  const char* file;      // "click": the built click file; "adpcm", "truncated", "missing", "long"
  const char* function;  // a platform call made to fail, or null
  int skip;
  const char* text;  // the message, or null for a silent failure
};

constexpr char kInvalidFile[] = "Sound-File ungueltig\n";
constexpr char kNoMemory[] = "Kann keinen Speicher allokieren";
constexpr char kLoadFailed[] = "Ungueltiges Format oder nicht genuegend Speicher";
constexpr char kMetricsFailed[] = "ACM Metrics failed, aborting";

const CreateFault kCreateFaults[] = {
    {"MissingFile", "missing", nullptr, 0, kInvalidFile},
    {"NotPcm", "adpcm", nullptr, 0, kInvalidFile},
    {"NotWave", "text", nullptr, 0, kInvalidFile},
    {"PathLongerThan255", "long", nullptr, 0, kInvalidFile},
    {"FormatCheckOutOfMemory", "click", "GlobalAlloc", 0, kInvalidFile},
    {"RecordOutOfMemory", "click", "GlobalAlloc", 1, kNoMemory},
    {"DataTruncated", "truncated", nullptr, 0, kLoadFailed},
    {"LoadOutOfMemory", "click", "GlobalAlloc", 3, kLoadFailed},
    {"MetricsFail", "click", "acmMetrics", 0, kMetricsFailed},
    {"NoDirectSound", "click", "DirectSoundCreate", 0, nullptr},
    {"NoBuffer", "click", "IDirectSound::CreateSoundBuffer", 0, nullptr},
    {"LockFails", "click", "IDirectSoundBuffer::Lock", 0, nullptr},
    {"UnlockFails", "click", "IDirectSoundBuffer::Unlock", 0, nullptr},
    {"VolumeFails", "click", "IDirectSoundBuffer::SetVolume", 0, nullptr},
    {"PanFails", "click", "IDirectSoundBuffer::SetPan", 0, nullptr},
    {"CapabilitiesFail", "click", "IDirectSoundBuffer::GetCaps", 0, nullptr},
};

class ClickSoundCreateFaults : public ClickSoundTest,
                               public ::testing::WithParamInterface<CreateFault> {
 protected:
  std::string PathFor(const std::string& file) {
    if (file == "click") return kModuleClickPath;
    if (file == "missing") return ".\\Sound\\No_Such_Click.wav";
    if (file == "long") return "./" + std::string(254, 'x') + "/../Sound/Vexo_Click1.wav";
    if (file == "adpcm") {
      return folder_.Write("adpcm.wav", RiffFile({{"fmt ", FormatFields(2, 1, 22050, 4) + Word(0)},
                                                  {"data", std::string(64, '\x11')}}));
    }
    if (file == "truncated") {
      return folder_.Write("truncated.wav",
                           RiffFile({PcmFormat(), {"data", Samples16({1, 2, 3}), 4000}}));
    }
    return folder_.Write("text.wav", "This is not a sound file at all.");
  }
};

TEST_P(ClickSoundCreateFaults, ShowTheirMessageAndLeaveNothing) {
  const CreateFault& row = GetParam();
  std::string path = PathFor(row.file);
  if (row.function) {
    platform::FailCall(row.function, static_cast<uint32_t>(DSERR_GENERIC), row.skip);
  }
  EXPECT_EQ(CreateClickSound(kOwner, path.c_str()), nullptr);
  if (row.text) {
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, row.text);
    EXPECT_EQ(messages_[0].caption, "Soundlib-Fehler");
    EXPECT_EQ(messages_[0].style, MB_OK | MB_ICONERROR);
    EXPECT_EQ(messages_[0].owner, kOwner);
  } else {
    EXPECT_TRUE(messages_.empty());
  }
  ExpectNothingLeft();
  // Nothing of the failed attempt stands in the way of the next one.
  platform::ClearFaults();
  messages_.clear();
  ClickSound* sound = CreateClickSound(kOwner, kModuleClickPath);
  EXPECT_NE(sound, nullptr);
  ReleaseClickSound(sound);
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Create, ClickSoundCreateFaults, ::testing::ValuesIn(kCreateFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace panel::testing
