// SPDX-License-Identifier: MIT
// The WAVE reader on crafted files: result codes, format records, sample data, and nothing left.
#include "sound/wave_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/posix/diagnostics.h"
#include "platform/posix/fault_injection.h"
#include "sound/global_block.h"
#include "tests/sound/wave_files.h"

namespace panel::testing {
namespace {

using platform::CountLiveObjects;
using platform::GlobalBlockBytes;

// Appends whole copies until the text is long enough, then cuts it, so count need not be a
// multiple of the pattern's length. The pattern must not be empty, or the loop would never end.
std::string Repeat(const std::string& pattern, size_t count) {
  std::string out;
  while (out.size() < count) out += pattern;
  // For kLargeData, 3334 copies of 6 bytes make 20004, cut here to 20001.
  out.resize(count);
  return out;
}

// Four samples, so 8 bytes of data, with both ends of the 16-bit range among them.
const std::string kSamples = Samples16({1000, -1000, 32767, -32768});
// A chunk of 3 bytes: its pad byte must be skipped to find the next one.
const Chunk kOddChunk = {"LIST", "abc"};
// Tag 2 is not PCM, so the 16 bytes of fields are followed by a count of 32 and that many extra
// bytes: 16 + 2 + 32 = 50.
const Chunk kAdpcmFormat = {"fmt ", FormatFields(2, 1, 22050, 4) + Word(32) + Repeat("x9", 32)};
// The length 6 is given because the pattern holds a zero byte, at which a plain literal would end.
// The odd total of 20001 also makes ChunkBytes add a pad byte, which must not show up in the data
// read back.
const std::string kLargeData = Repeat(std::string("\x01\x7f\x80\xfe\x00\x10", 6), 20001);

// One crafted file and what the three tests of WaveReaderFiles expect from it: a full load, an
// open alone, and the PCM check.
struct ReaderCase {
  const char* name;
  std::optional<std::string> file;  // none: the file does not exist
  // What WaveReaderLoad returns; the open test works out from it whether the open alone should
  // succeed.
  WaveResult result;
  int64_t formatBytes;  // size of the format record, where the open succeeds
  // The cbSize expected in memory, which is 0 for PCM even where the file gives a count of 7.
  uint16_t extraBytes;
  std::string data;  // the sample data on success
  // What IsPcmWaveFile returns: 0 for a file that cannot be opened as well as for another format,
  // but 1 for a PCM file whose data is missing or truncated.
  int isPcm;
};

// A PCM format record takes 18 bytes in memory although the file may hold 16, because WAVEFORMATEX
// ends with cbSize. Rows that spell out the RIFF header declare more than the file holds: in
// NonPcmExtraBytesCutShort the format chunk declares 50 bytes, but 16 + 2 + 10 = 28 are there.
const ReaderCase kReaderCases[] = {
    {"Pcm16ByteFormat", RiffFile({PcmFormat(), {"data", kSamples}}), WaveSuccess, 18, 0, kSamples,
     1},
    {"Pcm18ByteFormatIgnoresItsCount",
     RiffFile({{"fmt ", FormatFields(1, 1, 22050, 16) + Word(7)}, {"data", kSamples}}), WaveSuccess,
     18, 0, kSamples, 1},
    {"NonPcmWithExtraBytes", RiffFile({kAdpcmFormat, {"data", kSamples}}), WaveSuccess, 50, 32,
     kSamples, 0},
    {"DataBeforeFormat", RiffFile({{"data", kSamples}, PcmFormat()}), WaveSuccess, 18, 0, kSamples,
     1},
    {"OddChunkPaddedBeforeData", RiffFile({PcmFormat(), kOddChunk, {"data", kSamples}}),
     WaveSuccess, 18, 0, kSamples, 1},
    {"DataLargerThanTheReadBuffer", RiffFile({PcmFormat(2), {"data", kLargeData}}), WaveSuccess, 18,
     0, kLargeData, 1},
    {"EmptyData", RiffFile({PcmFormat(), {"data", ""}}), WaveSuccess, 18, 0, "", 1},
    {"MissingFile", std::nullopt, WaveErrorCannotOpen, 0, 0, "", 0},
    {"EmptyFile", "", MMIOERR_CHUNKNOTFOUND, 0, 0, "", 0},
    {"NotRiff", "JUNK" + Long(4) + "WAVE", WaveErrorNotWave, 0, 0, "", 0},
    {"RiffOfAnotherForm", RiffFile({PcmFormat(), {"data", kSamples}}, "AVI "), WaveErrorNotWave, 0,
     0, "", 0},
    {"FormatOf14Bytes", RiffFile({{"fmt ", FormatFields(1, 1, 22050, 16).substr(0, 14)}}),
     WaveErrorNotWave, 0, 0, "", 0},
    {"NoFormatChunk", RiffFile({{"data", kSamples}}), MMIOERR_CHUNKNOTFOUND, 0, 0, "", 0},
    {"FormatFieldsCutShort",
     "RIFF" + Long(100) + "WAVE" + "fmt " + Long(16) + FormatFields(1, 1, 22050, 16).substr(0, 10),
     WaveErrorCannotRead, 0, 0, "", 0},
    {"NonPcmWithoutExtraCount",
     "RIFF" + Long(100) + "WAVE" + "fmt " + Long(16) + FormatFields(2, 1, 22050, 4),
     WaveErrorCannotRead, 0, 0, "", 0},
    {"NonPcmExtraBytesCutShort",
     "RIFF" + Long(100) + "WAVE" + "fmt " + Long(50) + FormatFields(2, 1, 22050, 4) + Word(32) +
         "0123456789",
     WaveErrorNotWave, 0, 0, "", 0},
    {"NoDataChunk", RiffFile({PcmFormat()}), MMIOERR_CHUNKNOTFOUND, 18, 0, "", 1},
    {"DataDeclaresMoreThanTheFileHolds", RiffFile({PcmFormat(), {"data", kSamples, 100}}),
     WaveErrorTruncated, 18, 0, "", 1},
    {"DataDeclares4GiB", RiffFile({PcmFormat(), {"data", kSamples, 0xFFFFFFFF}}),
     WaveErrorTruncated, 18, 0, "", 1},
};

// GoogleTest finds this by argument-dependent lookup; without it, a failure would print the row as
// raw bytes.
void PrintTo(const ReaderCase& row, std::ostream* out) { *out << row.name; }

class WaveReaderFiles : public ::testing::TestWithParam<ReaderCase> {
 protected:
  void SetUp() override {
    const ReaderCase& row = GetParam();
    // A row without a file gets a path in the same new folder where nothing was written, so the
    // open fails because the file is missing.
    path_ =
        row.file ? folder_.Write("case.wav", *row.file) : (folder_.path() / "none.wav").string();
  }
  // Expects both counts at zero, so a test has to release its own blocks and files before it calls
  // this.
  void ExpectNothingLeft() {
    EXPECT_EQ(CountLiveObjects().globalBlocks, 0);
    EXPECT_EQ(CountLiveObjects().mmioFiles, 0);
  }
  TempFolder folder_;
  std::string path_;
};

TEST_P(WaveReaderFiles, LoadGivesTheResultAndLeavesNothingOnFailure) {
  const ReaderCase& row = GetParam();
  // The outputs start as junk (77 here, address 1 below), so the failure branch proves that the
  // load resets them and does not merely leave them alone.
  uint32_t dataSize = 77;
  WAVEFORMATEX* format = reinterpret_cast<WAVEFORMATEX*>(1);
  BYTE* data = reinterpret_cast<BYTE*>(1);
  EXPECT_EQ(WaveReaderLoad(path_.c_str(), &dataSize, &format, &data), row.result);
  if (row.result != WaveSuccess) {
    EXPECT_EQ(format, nullptr);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(dataSize, 0u);
    ExpectNothingLeft();
    return;
  }
  ASSERT_NE(format, nullptr);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(GlobalBlockBytes(format), row.formatBytes);
  EXPECT_EQ(format->cbSize, row.extraBytes);
  EXPECT_EQ(GlobalBlockBytes(data), static_cast<int64_t>(row.data.size()));
  EXPECT_EQ(dataSize, row.data.size());
  // Compares by length and not as a C string, since the data may hold zero bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), dataSize), row.data);
  // The extra bytes follow the 18 bytes of WAVEFORMATEX directly, in the same block.
  if (row.extraBytes == 32) {
    EXPECT_EQ(std::string(reinterpret_cast<char*>(format) + 18, 32), Repeat("x9", 32));
  }
  EXPECT_EQ(CountLiveObjects().mmioFiles, 0);
  // Format and data are separate blocks that the caller now owns, while the file is already
  // closed.
  EXPECT_EQ(CountLiveObjects().globalBlocks, 2);
  // GlobalFree takes a handle, so the pointer is first turned back into one.
  GlobalFree(GlobalHandle(format));
  GlobalFree(GlobalHandle(data));
}

TEST_P(WaveReaderFiles, OpenStopsAfterTheFormatChunk) {
  const ReaderCase& row = GetParam();
  HMMIO file = reinterpret_cast<HMMIO>(1);
  WAVEFORMATEX* format = reinterpret_cast<WAVEFORMATEX*>(1);
  MMCKINFO riff{};
  WaveResult result = WaveReaderOpen(path_.c_str(), &file, &format, &riff);
  // The open checks the form and the format only: data faults show later.
  bool formatIsSound = row.result == WaveSuccess || row.result == WaveErrorTruncated ||
                       std::string(row.name) == "NoDataChunk";
  // Where the format is at fault, the open reports the same code as the load. NoDataChunk has to
  // be told apart by name, because its MMIOERR_CHUNKNOTFOUND is also the result of NoFormatChunk,
  // where the open does fail.
  if (!formatIsSound) {
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(format, nullptr);
    ExpectNothingLeft();
    return;
  }
  ASSERT_EQ(result, WaveSuccess);
  EXPECT_EQ(GlobalBlockBytes(format), row.formatBytes);
  EXPECT_EQ(riff.ckid, mmioFOURCC('R', 'I', 'F', 'F'));
  EXPECT_EQ(riff.fccType, mmioFOURCC('W', 'A', 'V', 'E'));
  // A successful open keeps the file open for the reads that follow; the close below gives back
  // both the file and the format record and clears the two pointers.
  EXPECT_EQ(CountLiveObjects().mmioFiles, 1);
  EXPECT_EQ(WaveReaderClose(&file, &format), WaveSuccess);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(format, nullptr);
  ExpectNothingLeft();
}

// The check returns just a number, so the caller gets nothing to release and the counts must be
// zero straight after it.
TEST_P(WaveReaderFiles, PcmCheckOpensAndClosesAgain) {
  const ReaderCase& row = GetParam();
  EXPECT_EQ(IsPcmWaveFile(path_.c_str()), row.isPcm);
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Crafted, WaveReaderFiles, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A damaged size never costs its declared memory: with every allocation after the format record
// made to fail, the result is still "truncated", not "no memory".
TEST(WaveReaderLoad, DeclaredSizeBeyondTheFileAllocatesNothing) {
  TempFolder folder;
  std::string path =
      folder.Write("huge.wav", RiffFile({PcmFormat(), {"data", kSamples, 0xFFFFFFFF}}));
  // The skip of 1 lets the format record's allocation through and fails the next one. A load that
  // reserved the declared size first would meet that fault and return WaveErrorNoMemory.
  platform::FailCall("GlobalAlloc", ERROR_NOT_ENOUGH_MEMORY, 1);
  uint32_t dataSize;
  WAVEFORMATEX* format;
  BYTE* data;
  EXPECT_EQ(WaveReaderLoad(path.c_str(), &dataSize, &format, &data), WaveErrorTruncated);
  // This test has no fixture to clear the fault in TearDown, so it does so itself.
  platform::ClearFaults();
  EXPECT_EQ(CountLiveObjects().globalBlocks, 0);
}

// A file that shrinks between the size check and the copy is still caught by the copy itself.
TEST(WaveReaderRead, EndOfFileDuringTheCopyIsTruncated) {
  TempFolder folder;
  std::string path = folder.Write("short.wav", RiffFile({PcmFormat(), {"data", kSamples, 100}}));
  HMMIO file;
  WAVEFORMATEX* format;
  MMCKINFO riff{};
  ASSERT_EQ(WaveReaderOpen(path.c_str(), &file, &format, &riff), WaveSuccess);
  MMCKINFO data{};
  // Finding the chunk succeeds on its header alone: it declares 100 bytes, though just 8 follow.
  ASSERT_EQ(WaveReaderFindData(file, &data, &riff), WaveSuccess);
  BYTE destination[100];
  uint32_t copied = 99;
  EXPECT_EQ(WaveReaderRead(file, 100, destination, &data, &copied), WaveErrorTruncated);
  // The 8 bytes that were there do not count as a partial success: copied goes from 99 to 0.
  EXPECT_EQ(copied, 0u);
  WaveReaderClose(&file, &format);
}

TEST(WaveReaderRead, CopiesAtMostTheChunkAndCountsItDown) {
  TempFolder folder;
  std::string path = folder.Write("two.wav", RiffFile({PcmFormat(), {"data", kSamples}}));
  HMMIO file;
  WAVEFORMATEX* format;
  MMCKINFO riff{};
  ASSERT_EQ(WaveReaderOpen(path.c_str(), &file, &format, &riff), WaveSuccess);
  MMCKINFO data{};
  ASSERT_EQ(WaveReaderFindData(file, &data, &riff), WaveSuccess);
  BYTE destination[16] = {};
  uint32_t copied = 0;
  EXPECT_EQ(WaveReaderRead(file, 3, destination, &data, &copied), WaveSuccess);
  EXPECT_EQ(copied, 3u);
  // The chunk record carries the progress between reads: 8 bytes less the 3 copied leaves 5.
  EXPECT_EQ(data.cksize, 5u);
  // Asks for 16 with 5 left, so the copy ends at byte 8 of the destination, and a short count here
  // is still a success.
  EXPECT_EQ(WaveReaderRead(file, 16, destination + 3, &data, &copied), WaveSuccess);
  EXPECT_EQ(copied, 5u);
  EXPECT_EQ(data.cksize, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(destination), 8), kSamples);
  WaveReaderClose(&file, &format);
}

// Every platform failure on the way through a load, made to happen for real.
struct PlatformFault {
  const char* function;
  // How many calls of the function succeed before the one that fails.
  int skip;
  // The code the failing call is given, which may differ from what the load returns.
  uint32_t code;
  WaveResult result;
};

// For mmioDescend, mmioAscend, mmioAdvance and mmioSetInfo the load hands on the platform's code;
// for the other functions it returns a code of its own, so mmioOpenA failing with
// MMIOERR_OUTOFMEMORY becomes WaveErrorCannotOpen.
const PlatformFault kPlatformFaults[] = {
    {"mmioOpenA", 0, MMIOERR_OUTOFMEMORY, WaveErrorCannotOpen},
    {"mmioDescend", 0, MMIOERR_CANNOTREAD, MMIOERR_CANNOTREAD},        // the RIFF header
    {"mmioDescend", 1, MMIOERR_CANNOTSEEK, MMIOERR_CANNOTSEEK},        // the "fmt " search
    {"mmioDescend", 2, MMIOERR_CHUNKNOTFOUND, MMIOERR_CHUNKNOTFOUND},  // the "data" search
    {"mmioRead", 0, 0, WaveErrorCannotRead},
    {"GlobalAlloc", 0, ERROR_NOT_ENOUGH_MEMORY, WaveErrorNoMemory},  // the format record
    {"GlobalAlloc", 1, ERROR_NOT_ENOUGH_MEMORY, WaveErrorNoMemory},  // the sample data
    {"mmioAscend", 0, MMIOERR_CANNOTSEEK, MMIOERR_CANNOTSEEK},
    {"mmioGetInfo", 0, MMSYSERR_ERROR, WaveErrorNoBufferAccess},
    {"mmioAdvance", 0, MMIOERR_CANNOTREAD, MMIOERR_CANNOTREAD},
    {"mmioSetInfo", 0, MMSYSERR_INVALPARAM, MMSYSERR_INVALPARAM},
};

void PrintTo(const PlatformFault& row, std::ostream* out) {
  *out << row.function << " after " << row.skip << " calls";
}

class WaveReaderPlatformFaults : public ::testing::TestWithParam<PlatformFault> {
 protected:
  // Runs even when an assertion has ended the test early, so a fault that was not reached cannot
  // strike in the next test.
  void TearDown() override { platform::ClearFaults(); }
};

TEST_P(WaveReaderPlatformFaults, LoadPassesTheFailureOnAndLeavesNothing) {
  const PlatformFault& row = GetParam();
  TempFolder folder;
  // The data is larger than the read buffer, so that the copy must refill it.
  std::string path = folder.Write("sound.wav", RiffFile({PcmFormat(), {"data", kLargeData}}));
  // Armed after the file is written and just before the load, so that the skip counts from the
  // load's first call.
  platform::FailCall(row.function, row.code, row.skip);
  uint32_t dataSize = 1;
  WAVEFORMATEX* format = reinterpret_cast<WAVEFORMATEX*>(1);
  BYTE* data = reinterpret_cast<BYTE*>(1);
  EXPECT_EQ(WaveReaderLoad(path.c_str(), &dataSize, &format, &data), row.result);
  EXPECT_EQ(format, nullptr);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(dataSize, 0u);
  EXPECT_EQ(CountLiveObjects().globalBlocks, 0);
  EXPECT_EQ(CountLiveObjects().mmioFiles, 0);
}

INSTANTIATE_TEST_SUITE_P(EachCall, WaveReaderPlatformFaults, ::testing::ValuesIn(kPlatformFaults),
                         [](const auto& info) {
                           // Test names must be unique, and mmioDescend and GlobalAlloc have
                           // several rows, so the skip is part of the name, as in
                           // "mmioDescendAfter2".
                           return std::string(info.param.function) + "After" +
                                  std::to_string(info.param.skip);
                         });

// Failed seeks on the way through a load of a good file, each one the call after `skip` seeks
// that succeeded: the size check puts the position back whichever of its seeks fails, so the file
// loads whole; only a position that cannot be had back at all fails the load.
struct SeekFaults {
  const char* name;
  // Each count starts after the previous fault: {1, 0} fails the second seek and the one right
  // after it, {2, 0} the third and the fourth.
  std::vector<int> skips;  // one fault for each, in order
  WaveResult result;
};

// One failed return from the end is made good by another try, so {2} still loads; {2, 0} fails
// that try too.
const SeekFaults kSeekFaults[] = {
    {"ToTheFirstChunk", {0}, WaveSuccess},      {"ToTheEnd", {1}, WaveSuccess},
    {"BackFromTheEnd", {2}, WaveSuccess},       {"ToTheEndAndBack", {1, 0}, WaveSuccess},
    {"BackTwice", {2, 0}, WaveErrorCannotRead},
};

void PrintTo(const SeekFaults& row, std::ostream* out) { *out << row.name; }

class WaveReaderSeekFaults : public ::testing::TestWithParam<SeekFaults> {
 protected:
  void TearDown() override { platform::ClearFaults(); }
};

TEST_P(WaveReaderSeekFaults, SizeCheckLeavesThePositionWhereItFoundIt) {
  const SeekFaults& row = GetParam();
  TempFolder folder;
  std::string path = folder.Write("sound.wav", RiffFile({PcmFormat(), {"data", kLargeData}}));
  for (int skip : row.skips) platform::FailCall("mmioSeek", 0, skip);
  uint32_t dataSize = 0;
  WAVEFORMATEX* format = nullptr;
  BYTE* data = nullptr;
  // Stops the test on a wrong result, since the branches below rely on it to know whether the
  // pointers hold blocks.
  ASSERT_EQ(WaveReaderLoad(path.c_str(), &dataSize, &format, &data), row.result);
  if (row.result == WaveSuccess) {
    ASSERT_EQ(dataSize, kLargeData.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), dataSize), kLargeData);
    FreeGlobalBlock(data);
    FreeGlobalBlock(format);
  } else {
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(format, nullptr);
  }
  EXPECT_EQ(CountLiveObjects().globalBlocks, 0);
  EXPECT_EQ(CountLiveObjects().mmioFiles, 0);
}

INSTANTIATE_TEST_SUITE_P(EachSeek, WaveReaderSeekFaults, ::testing::ValuesIn(kSeekFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace panel::testing
