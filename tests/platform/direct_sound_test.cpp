// SPDX-License-Identifier: MIT
// DirectSound on SDL: buffers played into the disk driver's file and read back sample by sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/posix/diagnostics.h"
#include "platform/posix/fault_injection.h"
#include "platform/posix/host_hooks.h"
#include "platform/win32.h"
#include "tests/sound/disk_audio.h"
#include "tests/sound/wave_files.h"

namespace panel::testing {
namespace {

// Derives the two dependent fields from the rest: 2 channels of 16 bits give a block of 2 * 16 / 8
// = 4 bytes, and at 44100 Hz that makes 176400 bytes per second. It checks nothing, so the table
// of refused descriptions can build its bad formats with it too.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
  WORD blockAlign = static_cast<WORD>(channels * bits / 8);
  return {WAVE_FORMAT_PCM, channels, rate, rate * blockAlign, blockAlign, bits, 0};
}

// Gives each test its own DirectSound object playing into a file, and counters that start from
// zero. TearDown counts the objects still alive, so a test has to release each buffer it made,
// either itself or through PlayToTheEnd.
class DirectSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    output_ = (folder_.path() / "output.raw").string();
    // The driver has to be chosen before DirectSoundCreate, which already fails when no audio
    // driver can be had.
    UseDiskAudio(output_);
    platform::ResetSoundCounters();
    ASSERT_EQ(DirectSoundCreate(nullptr, &directSound_, nullptr), DS_OK);
    ASSERT_EQ(directSound_->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
  }
  void TearDown() override {
    platform::ClearFaults();
    // Null when the test has already released the object, as PlayToTheEnd does; the check keeps it
    // from being released twice.
    if (directSound_) directSound_->Release();
    // Counted only after the release above, or the fixture's own object would show up as a leak. A
    // forgotten buffer fails here, and so does the device it keeps open.
    platform::LiveObjects live = platform::CountLiveObjects();
    EXPECT_EQ(live.directSounds, 0);
    EXPECT_EQ(live.soundBuffers, 0);
    EXPECT_EQ(live.audioDevices, 0);
  }

  // A static buffer holding `bytes`, made the way the click sound makes its own.
  IDirectSoundBuffer* Buffer(WAVEFORMATEX format, const std::string& bytes,
                             DWORD flags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY |
                                           DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME) {
    // The first member is the structure's own size. 20 is the size that is accepted; the table of
    // refused descriptions shows 0 and 36 turned away.
    DSBUFFERDESC description{20, flags, static_cast<DWORD>(bytes.size()), 0, &format};
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(directSound_->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
    if (!buffer) return nullptr;
    void* region = nullptr;
    DWORD regionBytes = 0;
    // The lock starts at 0 and covers exactly the whole buffer, so it cannot wrap, and the second
    // region may be null. regionBytes goes in as the wanted length and comes back as the length
    // locked, which the copy and Unlock then use.
    EXPECT_EQ(buffer->Lock(0, regionBytes = static_cast<DWORD>(bytes.size()), &region, &regionBytes,
                           nullptr, nullptr, 0),
              DS_OK);
    std::memcpy(region, bytes.data(), regionBytes);
    EXPECT_EQ(buffer->Unlock(region, regionBytes, nullptr, 0), DS_OK);
    return buffer;
  }

  // Plays the buffer to its end, closes the device and reads back what it wrote.
  std::vector<StereoFrame> PlayToTheEnd(IDirectSoundBuffer* buffer) {
    // Without the looping flag the buffer stops by itself, which the wait below depends on.
    EXPECT_EQ(buffer->Play(0, 0, 0), DS_OK);
    EXPECT_TRUE(WaitUntilStopped(buffer));
    // The device gets some more time after the stop and before it is closed, so the file can also
    // show what follows the last frame.
    LetDeviceRun();
    // This uses up the caller's reference: the buffer must not be touched after PlayToTheEnd.
    // Buffer and DirectSound object each keep the device open, so both have to go before the file
    // is read.
    buffer->Release();
    directSound_->Release();
    directSound_ = nullptr;
    return ReadDiskAudio(output_);
  }

  TempFolder folder_;
  std::string output_;
  IDirectSound* directSound_ = nullptr;
};

// Frame 0 is (1000, -2000), frame 1 is (1037, -2053), and so on. Long patterns leave the 16-bit
// range and wrap, the right side from frame 581 and the left from frame 859. Since 37 is odd, the
// left value repeats only after 65536 frames, so no two frames of a pattern used here are equal
// and a lost, doubled or swapped frame shows.
std::vector<StereoFrame> Pattern(size_t frames) {
  std::vector<StereoFrame> pattern(frames);
  for (size_t i = 0; i < frames; ++i) {
    pattern[i] = {static_cast<int16_t>(1000 + 37 * i), static_cast<int16_t>(-2000 - 53 * i)};
  }
  return pattern;
}

// Lays the frames out as a stereo buffer holds them, left before right. The casts keep the bit
// pattern of negative samples: -2000 becomes 0xF830.
std::string Bytes(const std::vector<StereoFrame>& frames) {
  std::string bytes;
  for (const StereoFrame& frame : frames) {
    bytes += Word(static_cast<uint16_t>(frame.left)) + Word(static_cast<uint16_t>(frame.right));
  }
  return bytes;
}

// In the device's own format nothing is converted: the frames come out exactly, then silence.
TEST_F(DirectSoundTest, DeviceFormatComesOutByteExactWithNothingAfterIt) {
  std::vector<StereoFrame> pattern = Pattern(700);
  std::vector<StereoFrame> frames = PlayToTheEnd(Buffer(Pcm(2, 44100, 16), Bytes(pattern)));
  size_t start = FirstSound(frames);
  // Guards the range below: with fewer than 700 frames after the first sound, its end iterator
  // would lie beyond the vector.
  ASSERT_LE(start + pattern.size(), frames.size());
  std::vector<StereoFrame> played(frames.begin() + start, frames.begin() + start + 700);
  EXPECT_EQ(played, pattern);
  EXPECT_EQ(EndOfSound(frames), start + pattern.size());
}

TEST_F(DirectSoundTest, EightBitMonoIsConvertedToTheDeviceRateOnBothChannels) {
  std::string bytes(110, '\xC0');  // 10 ms of a constant positive level at 11025 Hz
  std::vector<StereoFrame> frames = PlayToTheEnd(Buffer(Pcm(1, 11025, 8), bytes));
  size_t start = FirstSound(frames);
  size_t end = EndOfSound(frames);
  // The device runs at four times the buffer's rate, so 110 samples become about 440 frames. The
  // tolerance leaves room for what rate conversion does at both ends.
  EXPECT_NEAR(static_cast<double>(end - start), 440.0, 8.0);
  // 0xC0 is half way up: 0x40 << 8 in 16 bits.
  StereoFrame middle = frames[(start + end) / 2];
  // Read from the middle, far from both ends, where the level should have settled. The two sides
  // are compared exactly, because they come from the same mono sample.
  EXPECT_NEAR(middle.left, 0x4000, 300);
  EXPECT_EQ(middle.left, middle.right);
}

TEST_F(DirectSoundTest, PanAndVolumeScaleTheChannels) {
  // A constant level, so that one frame well inside the sound is enough to judge the scaling.
  std::vector<StereoFrame> pattern(400, StereoFrame{16000, 16000});
  IDirectSoundBuffer* buffer = Buffer(Pcm(2, 44100, 16), Bytes(pattern));
  // Volume counts in hundredths of a decibel: -602 is -6.02 dB, a factor of 0.5, which brings
  // 16000 down to about 8000.
  EXPECT_EQ(buffer->SetVolume(-602), DS_OK);       // half the amplitude
  EXPECT_EQ(buffer->SetPan(DSBPAN_RIGHT), DS_OK);  // the left side 100 dB down
  std::vector<StereoFrame> frames = PlayToTheEnd(buffer);
  size_t start = FirstSound(frames);
  ASSERT_LT(start, frames.size());
  // A level 100 dB down is a factor of 0.00001, so 16000 falls to 0.16, below the smallest 16-bit
  // step.
  EXPECT_EQ(frames[start + 200].left, 0);
  EXPECT_NEAR(frames[start + 200].right, 8000, 40);
}

TEST_F(DirectSoundTest, LoopingPlaysOnUntilStopped) {
  std::vector<StereoFrame> pattern = Pattern(441);  // 10 ms
  IDirectSoundBuffer* buffer = Buffer(Pcm(2, 44100, 16), Bytes(pattern));
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Time for about twelve passes of 10 ms. The check further down asks for three, so a slow start
  // of the device does not fail the test.
  LetDeviceRun(std::chrono::milliseconds(120));
  DWORD status = 0;
  EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  // A looping buffer never ends on its own, so PlayToTheEnd cannot be used and its closing steps
  // are written out here.
  ASSERT_EQ(buffer->Stop(), DS_OK);
  LetDeviceRun();
  buffer->Release();
  directSound_->Release();
  directSound_ = nullptr;
  std::vector<StereoFrame> frames = ReadDiskAudio(output_);
  size_t start = FirstSound(frames);
  ASSERT_LE(start + 3 * pattern.size(), frames.size());
  for (size_t i = 0; i < 3 * pattern.size(); ++i) {
    // The modulo carries the comparison over the seam: frame 441 must be pattern frame 0 again,
    // with no gap or repeated frame between.
    ASSERT_EQ(frames[start + i], pattern[i % pattern.size()]) << "frame " << i;
  }
}

TEST_F(DirectSoundTest, RewindWhilePlayingStartsFromTheBeginningAgain) {
  std::vector<StereoFrame> pattern = Pattern(4410);  // 100 ms
  IDirectSoundBuffer* buffer = Buffer(Pcm(2, 44100, 16), Bytes(pattern));
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  LetDeviceRun(std::chrono::milliseconds(40));
  DWORD position = 0;
  EXPECT_EQ(buffer->GetCurrentPosition(&position, nullptr), DS_OK);
  // Shows that playback had moved on; otherwise the rewind would have nothing to undo.
  EXPECT_GT(position, 0u);
  ASSERT_EQ(buffer->SetCurrentPosition(0), DS_OK);
  EXPECT_EQ(platform::ReadSoundCounters().rewinds, 1u);
  std::vector<StereoFrame> frames = PlayToTheEnd(buffer);
  // The pattern's first frame shows twice: at the start and again after the rewind.
  size_t first = FirstSound(frames);
  // The search starts one frame later because the first sound is itself pattern frame 0. No other
  // frame of the pattern equals it, so the next match can only be the restart.
  size_t again = first + 1;
  while (again < frames.size() && !(frames[again] == pattern[0])) ++again;
  ASSERT_LT(again, frames.size());
  // At 44100 Hz, 400 frames are about 9 ms, far less than the 40 ms waited, yet enough to tell a
  // rewind in mid-play from one at the very start.
  EXPECT_GT(again - first, 400u);
  ASSERT_LE(again + pattern.size(), frames.size());
  // After the rewind all 4410 frames must follow, not just the part that was still to be played.
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), frames.begin() + again));
}

TEST_F(DirectSoundTest, OneShotStopsByItselfAndReportsIt) {
  // 200 ms: still playing when asked right after the start, however busy the machine.
  IDirectSoundBuffer* buffer = Buffer(Pcm(1, 22050, 16), Samples16(std::vector<int16_t>(4410, 5)));
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  DWORD status = 0;
  EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
  // Compared as a whole value, so a looping bit set by mistake would fail as well.
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  EXPECT_TRUE(WaitUntilStopped(buffer));
  // SetUp cleared the counters, so this is the one Play call above.
  EXPECT_EQ(platform::ReadSoundCounters().plays, 1u);
  buffer->Release();
}

TEST_F(DirectSoundTest, HalfTheFrequencyPlaysTwiceAsLong) {
  IDirectSoundBuffer* buffer = Buffer(Pcm(2, 44100, 16), Bytes(Pattern(441)));
  EXPECT_EQ(buffer->SetFrequency(DSBFREQUENCY_MIN - 1), DSERR_INVALIDPARAM);
  DWORD frequency = 0;
  EXPECT_EQ(buffer->SetFrequency(11025), DS_OK);
  // The constant stands for the rate in the buffer's format: after 11025 it brings back 44100, and
  // GetFrequency reports that rate rather than the constant.
  EXPECT_EQ(buffer->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
  EXPECT_EQ(buffer->GetFrequency(&frequency), DS_OK);
  EXPECT_EQ(frequency, 44100u);
  EXPECT_EQ(buffer->SetFrequency(22050), DS_OK);
  EXPECT_EQ(buffer->GetFrequency(&frequency), DS_OK);
  EXPECT_EQ(frequency, 22050u);
  WAVEFORMATEX format{};
  DWORD written = 0;
  EXPECT_EQ(buffer->GetFormat(&format, sizeof format, &written), DS_OK);
  EXPECT_EQ(written, sizeof format);
  EXPECT_EQ(format.nSamplesPerSec, 44100u) << "the format stays the buffer's own";
  std::vector<StereoFrame> frames = PlayToTheEnd(buffer);
  // 441 frames read at 22050 Hz instead of 44100 fill about 882 device frames.
  EXPECT_NEAR(static_cast<double>(EndOfSound(frames) - FirstSound(frames)), 882.0, 8.0);
}

TEST_F(DirectSoundTest, CapabilitiesShowTheFlagsAndSize) {
  IDirectSoundBuffer* buffer = Buffer(Pcm(1, 22050, 16), Samples16({1, 2, 3}));
  DSBCAPS capabilities{};
  EXPECT_EQ(buffer->GetCaps(&capabilities), DSERR_INVALIDPARAM);  // no size given
  capabilities.dwSize = 20;
  EXPECT_EQ(buffer->GetCaps(&capabilities), DS_OK);
  // 0xE2 is the sum of static (0x02) and the frequency (0x20), pan (0x40) and volume (0x80)
  // controls that Buffer asks for by default; the software location adds 0x08.
  EXPECT_EQ(capabilities.dwFlags, 0xEAu);  // the asked 0xE2, in software
  EXPECT_EQ(capabilities.dwBufferBytes, 6u);
  buffer->Release();
}

// The buffer shares the device: released after the DirectSound object, it still plays.
TEST_F(DirectSoundTest, BufferOutlivesItsDirectSoundObject) {
  IDirectSoundBuffer* buffer = Buffer(Pcm(2, 44100, 16), Bytes(Pattern(300)));
  directSound_->Release();
  directSound_ = nullptr;
  // The buffer alone now holds the device. TearDown then expects no device, so releasing the
  // buffer must close it.
  EXPECT_EQ(platform::CountLiveObjects().audioDevices, 1);
  EXPECT_EQ(buffer->Play(0, 0, 0), DS_OK);
  EXPECT_TRUE(WaitUntilStopped(buffer));
  buffer->Release();
}

// One refused description and the error it must give. The format is held by value and so is always
// there; noFormat makes the test pass a null pointer in its place.
struct DescriptionCase {
  const char* what;
  DWORD size;
  DWORD flags;
  DWORD bytes;
  WAVEFORMATEX format;
  bool noFormat;
  HRESULT result;
};

// Each row departs in one respect from a description that would be accepted: size 20, static, 64
// bytes, 22050 Hz mono in 16 bits. A new row should do the same, so that its error can have only
// one cause.
const DescriptionCase kDescriptionCases[] = {
    {"SizeOfTheLaterVersion", 36, DSBCAPS_STATIC, 64, Pcm(1, 22050, 16), false, DSERR_INVALIDPARAM},
    {"NoSize", 0, DSBCAPS_STATIC, 64, Pcm(1, 22050, 16), false, DSERR_INVALIDPARAM},
    {"NoFormat", 20, DSBCAPS_STATIC, 64, Pcm(1, 22050, 16), true, DSERR_INVALIDPARAM},
    {"NotPcm", 20, DSBCAPS_STATIC, 64, {2, 1, 22050, 11025, 256, 4, 32}, false, DSERR_BADFORMAT},
    {"ThreeChannels", 20, DSBCAPS_STATIC, 64, Pcm(3, 22050, 16), false, DSERR_BADFORMAT},
    {"TwentyFourBits", 20, DSBCAPS_STATIC, 64, Pcm(1, 22050, 24), false, DSERR_BADFORMAT},
    {"RateTooLow", 20, DSBCAPS_STATIC, 64, Pcm(1, 50, 16), false, DSERR_BADFORMAT},
    {"NoBytes", 20, DSBCAPS_STATIC, 0, Pcm(1, 22050, 16), false, DSERR_INVALIDPARAM},
    {"TooManyBytes", 20, DSBCAPS_STATIC, DSBSIZE_MAX + 1, Pcm(1, 22050, 16), false,
     DSERR_INVALIDPARAM},
    {"Primary", 20, DSBCAPS_PRIMARYBUFFER, 64, Pcm(1, 22050, 16), false, DSERR_UNSUPPORTED},
    {"ThreeD", 20, DSBCAPS_CTRL3D, 64, Pcm(1, 22050, 16), false, DSERR_CONTROLUNAVAIL},
};

// Built on the fixture so that its TearDown also proves that a refused creation left no buffer
// behind.
class DirectSoundDescriptions : public DirectSoundTest,
                                public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(DirectSoundDescriptions, BadOnesAreRefusedWithNothingMade) {
  const DescriptionCase& row = GetParam();
  WAVEFORMATEX format = row.format;
  DSBUFFERDESC description{row.size, row.flags, row.bytes, 0, row.noFormat ? nullptr : &format};
  // A value other than null, so the check at the end proves that the failing call cleared the
  // pointer itself.
  IDirectSoundBuffer* buffer = reinterpret_cast<IDirectSoundBuffer*>(1);
  EXPECT_EQ(directSound_->CreateSoundBuffer(&description, &buffer, nullptr), row.result);
  EXPECT_EQ(buffer, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Create, DirectSoundDescriptions, ::testing::ValuesIn(kDescriptionCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(DirectSoundTest, BufferMethodsRefuseWhatTheyCannotDo) {
  // Four 16-bit samples make 8 bytes, so 8 is the first offset past the end in the calls below.
  // The second buffer is made without any of the control flags.
  IDirectSoundBuffer* buffer = Buffer(Pcm(1, 22050, 16), Samples16({1, 2, 3, 4}));
  IDirectSoundBuffer* plain = Buffer(Pcm(1, 22050, 16), Samples16({1, 2}), DSBCAPS_STATIC);
  EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->SetVolume(-10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->SetPan(10001), DSERR_INVALIDPARAM);
  // 0 is within the range for both settings, so only the missing control flag can cause the
  // refusal.
  EXPECT_EQ(plain->SetVolume(0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetPan(0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(buffer->SetCurrentPosition(8), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Play(0, 0, 0x10), DSERR_INVALIDPARAM);
  void* region = nullptr;
  DWORD bytes = 0;
  EXPECT_EQ(buffer->Lock(8, 2, &region, &bytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Lock(0, 9, &region, &bytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  // A lock that wraps past the end needs somewhere to put its second part.
  EXPECT_EQ(buffer->Lock(6, 4, &region, &bytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  char elsewhere[8];
  // The address did not come from Lock, so Unlock must not accept it.
  EXPECT_EQ(buffer->Unlock(elsewhere, 8, nullptr, 0), DSERR_INVALIDPARAM);
  buffer->Release();
  plain->Release();
}

TEST_F(DirectSoundTest, InjectedFailuresComeFromTheNamedMethod) {
  IDirectSoundBuffer* buffer = Buffer(Pcm(1, 22050, 16), Samples16({1, 2, 3, 4}));
  // Set after the buffer is made and used up by one call: the first Play fails without being
  // counted, the second works.
  platform::FailCall("IDirectSoundBuffer::Play", static_cast<uint32_t>(DSERR_BUFFERLOST));
  EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(platform::ReadSoundCounters().plays, 0u);
  EXPECT_EQ(buffer->Play(0, 0, 0), DS_OK);
  buffer->Release();
}

TEST(DirectSoundCreate, NoDeviceGivesNoDriverAndLeavesNothing) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  // Starts as something other than null to show that the failed creation clears it.
  IDirectSound* directSound = reinterpret_cast<IDirectSound*>(1);
  EXPECT_EQ(DirectSoundCreate(nullptr, &directSound, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(directSound, nullptr);
  // There is no fixture here to count what is left over, so the test does it itself.
  EXPECT_EQ(platform::CountLiveObjects().audioDevices, 0);
  EXPECT_EQ(platform::CountLiveObjects().directSounds, 0);
}

TEST(DirectSoundCreate, OnlyTheDefaultDeviceWithoutAggregation) {
  TempFolder folder;
  // A working driver is needed here: a missing one gives DSERR_NODRIVER too, and the refusal of a
  // device GUID could not be told from it. The test above leaves an unusable driver name in the
  // environment.
  UseDiskAudio((folder.path() / "output.raw").string());
  GUID device{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  IDirectSound* directSound = nullptr;
  EXPECT_EQ(DirectSoundCreate(&device, &directSound, nullptr), DSERR_NODRIVER);
  // The GUID's address only serves as an outer object that is not null.
  EXPECT_EQ(DirectSoundCreate(nullptr, &directSound, reinterpret_cast<IUnknown*>(&device)),
            DSERR_NOAGGREGATION);
  EXPECT_EQ(directSound, nullptr);
  EXPECT_EQ(DirectSoundCreate(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
}

}  // namespace
}  // namespace panel::testing
