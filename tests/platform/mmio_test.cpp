// SPDX-License-Identifier: MIT
// Multimedia file I/O: Windows paths, chunk walking, and direct access to the read buffer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/posix/diagnostics.h"
#include "platform/win32.h"
#include "tests/sound/wave_files.h"

namespace panel::testing {
namespace {

// Exercises the multimedia file calls on small files that each test writes into its own temporary
// folder. The fixture makes that folder the current one, opens files for reading through one
// helper, and at the end checks that no file was left open. The chunk tests share one contract:
// descending moves the file position into a chunk, ascending moves it past the chunk, and a search
// runs forward from wherever the position stands. The buffer tests work on a copy of the read
// state, which has to be handed back before ordinary reads go on from it.
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
constexpr FOURCC kFormat = mmioFOURCC('f', 'm', 't', ' ');

// Runs the test inside a fresh folder, as the host runs in its own.
class MmioTest : public ::testing::Test {
 protected:
  // The old folder is remembered before the change, because the current folder belongs to the
  // whole process and would otherwise carry over into later tests.
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
  }
  void TearDown() override {
    // Leaves the temporary folder while it still exists, since folder_ is destroyed only after
    // TearDown has run.
    std::filesystem::current_path(previous_);
    // A test that forgets mmioClose fails here, even if all its own expectations held.
    EXPECT_EQ(platform::CountLiveObjects().mmioFiles, 0);
  }
  // Without an information record the caller learns only that the handle is null; with one,
  // wErrorRet gives the reason and cchBuffer can ask for a buffer size. The cast is needed because
  // mmioOpenA takes a non-const path.
  HMMIO Open(const std::string& path, MMIOINFO* info = nullptr) {
    return mmioOpenA(const_cast<char*>(path.c_str()), info, MMIO_ALLOCBUF | MMIO_READ);
  }
  TempFolder folder_;
  std::filesystem::path previous_;
};

struct PathCase {
  const char* what;
  const char* path;
  MMRESULT error;  // 0: opens
};

class MmioPaths : public MmioTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(MmioPaths, WindowsPathsAreFoundRelativeToTheCurrentFolder) {
  folder_.Write("Sound/Vexo_Click1.wav", RiffFile({PcmFormat(), {"data", "ab"}}));
  // A folder with a file's name separates "exists but cannot be opened" from "not found".
  std::filesystem::create_directory(folder_.path() / "Folder.wav");
  const PathCase& row = GetParam();
  MMIOINFO info{};
  // A value that no row expects, so the check below shows that a successful open writes 0 rather
  // than leaving the field alone.
  info.wErrorRet = 12345;
  HMMIO file = Open(row.path, &info);
  EXPECT_EQ(info.wErrorRet, row.error);
  if (row.error != 0) {
    EXPECT_EQ(file, nullptr);
    return;
  }
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(mmioClose(file, 0), MMSYSERR_NOERROR);
}

// The text in what becomes part of the test's name, so it must be unique among the rows and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Paths, MmioPaths,
    ::testing::Values(PathCase{"Backslashes", ".\\Sound\\Vexo_Click1.wav", 0},
                      PathCase{"Slashes", "./Sound/Vexo_Click1.wav", 0},
                      PathCase{"NoDotPrefix", "Sound\\Vexo_Click1.wav", 0},
                      PathCase{"OtherCase", ".\\SOUND\\vexo_click1.WAV", 0},
                      PathCase{"MissingFile", ".\\Sound\\Missing.wav", MMIOERR_FILENOTFOUND},
                      PathCase{"MissingFolder", ".\\Noise\\Vexo_Click1.wav", MMIOERR_FILENOTFOUND},
                      PathCase{"Folder", ".\\Folder.wav", MMIOERR_CANNOTOPEN}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(MmioTest, MissingFileWithoutInformationRecordIsJustNull) {
  EXPECT_EQ(Open("missing.wav"), nullptr);
}

TEST_F(MmioTest, OnlyReadingIsOffered) {
  // The file exists, so the refusal below can come only from the write flag.
  folder_.Write("a.wav", "RIFF");
  MMIOINFO info{};
  EXPECT_EQ(mmioOpenA(const_cast<char*>("a.wav"), &info, MMIO_WRITE), nullptr);
  EXPECT_EQ(info.wErrorRet, MMSYSERR_INVALFLAG);
}

// RIFF(WAVE: fmt , LIST of 3 bytes and its pad, data); then a stray "data" chunk outside it.
std::string Layout() {
  // The RIFF chunk covers bytes 0 to 65: a 12-byte header with the form type, 24 bytes of format,
  // 12 of padded LIST and 18 of data. The stray chunk is appended afterwards, so the RIFF size
  // does not count it and its header starts at 66.
  return RiffFile({PcmFormat(), {"LIST", "abc"}, {"data", "0123456789"}}) +
         ChunkBytes({"data", "outside"});
}

TEST_F(MmioTest, DescendReadsHeadersAndFindsChunksInsideTheParent) {
  folder_.Write("layout.wav", Layout());
  HMMIO file = Open("layout.wav");
  ASSERT_NE(file, nullptr);
  MMCKINFO riff{};
  // With no parent and no search flag, this takes the chunk at the current position, here the
  // start of the file.
  ASSERT_EQ(mmioDescend(file, &riff, nullptr, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(riff.ckid, FOURCC_RIFF);
  EXPECT_EQ(riff.fccType, mmioFOURCC('W', 'A', 'V', 'E'));
  // The data offset of a RIFF chunk points at its form type, not behind it, so it is 4 less than
  // the position checked next.
  EXPECT_EQ(riff.dwDataOffset, 8u);
  EXPECT_EQ(mmioSeek(file, 0, SEEK_CUR), 12) << "positioned after the form type";

  MMCKINFO data{};
  data.ckid = kData;
  // The search starts at 12, steps over the format chunk to 36 and over LIST to 48, and finds the
  // data header there; its contents begin at 56.
  ASSERT_EQ(mmioDescend(file, &data, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  EXPECT_EQ(data.cksize, 10u);
  EXPECT_EQ(data.dwDataOffset, 12u + 24 + 12 + 8) << "past fmt  and the padded LIST";
  char bytes[10];
  EXPECT_EQ(mmioRead(file, bytes, 10), 10);
  EXPECT_EQ(std::string(bytes, 10), "0123456789");

  // A "data" after the end of the RIFF chunk is not inside it.
  ASSERT_EQ(mmioAscend(file, &data, 0), MMSYSERR_NOERROR);
  MMCKINFO again{};
  again.ckid = kData;
  EXPECT_EQ(mmioDescend(file, &again, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
  mmioClose(file, 0);
}

TEST_F(MmioTest, AscendSkipsThePadByteOfAnOddChunk) {
  folder_.Write("layout.wav", Layout());
  HMMIO file = Open("layout.wav");
  MMCKINFO riff{};
  ASSERT_EQ(mmioDescend(file, &riff, nullptr, 0), MMSYSERR_NOERROR);
  MMCKINFO list{};
  list.ckid = FOURCC_LIST;
  ASSERT_EQ(mmioDescend(file, &list, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  EXPECT_EQ(list.cksize, 3u);
  // The LIST contents start at 44 and end at 47; the pad byte makes the next header start at 48.
  // Stopping at 47 would read a header shifted by one byte, and the id below would not match.
  ASSERT_EQ(mmioAscend(file, &list, 0), MMSYSERR_NOERROR);
  MMCKINFO next{};
  ASSERT_EQ(mmioDescend(file, &next, nullptr, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(next.ckid, kData);
  mmioClose(file, 0);
}

TEST_F(MmioTest, FindingAChunkAgainAfterSeekingBack) {
  folder_.Write("layout.wav", RiffFile({{"data", "xy"}, PcmFormat()}));
  HMMIO file = Open("layout.wav");
  MMCKINFO riff{};
  ASSERT_EQ(mmioDescend(file, &riff, nullptr, 0), MMSYSERR_NOERROR);
  MMCKINFO format{};
  format.ckid = kFormat;
  ASSERT_EQ(mmioDescend(file, &format, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  MMCKINFO data{};
  data.ckid = kData;
  // The data chunk comes first in this file, so a search that starts inside the format chunk has
  // already passed it and does not wrap round.
  EXPECT_EQ(mmioDescend(file, &data, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
  // 8 + 4 = 12 is the first byte after the form type, where the first child's header begins.
  EXPECT_EQ(mmioSeek(file, static_cast<LONG>(riff.dwDataOffset + 4), SEEK_SET), 12);
  EXPECT_EQ(mmioDescend(file, &data, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  EXPECT_EQ(data.dwDataOffset, 20u);
  mmioClose(file, 0);
}

// With a buffer of 16 bytes, reading 100 bytes through pchNext takes several refills; the
// position handed back with mmioSetInfo is where mmioRead goes on.
TEST_F(MmioTest, DirectBufferAccessRefillsAndHandsThePositionBack) {
  std::string bytes;
  for (int i = 0; i < 150; ++i) bytes += static_cast<char>(i);
  folder_.Write("bytes.bin", bytes);
  MMIOINFO open{};
  open.cchBuffer = 16;
  HMMIO file = Open("bytes.bin", &open);
  ASSERT_NE(file, nullptr);
  MMIOINFO info{};
  ASSERT_EQ(mmioGetInfo(file, &info, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(info.cchBuffer, 16);
  std::string copied;
  int refills = 0;
  while (copied.size() < 100) {
    // An empty stretch between pchNext and pchEndRead means the buffer is used up, and reading on
    // without mmioAdvance would run past it.
    if (info.pchNext == info.pchEndRead) {
      ASSERT_EQ(mmioAdvance(file, &info, MMIO_READ), MMSYSERR_NOERROR);
      ++refills;
      // Success alone does not promise bytes, as the end of this test shows, so this must hold
      // before pchNext is read.
      ASSERT_NE(info.pchNext, info.pchEndRead);
    }
    copied += *info.pchNext++;
  }
  EXPECT_EQ(copied, bytes.substr(0, 100));
  // 100 bytes span seven buffers of 16. The bound is 6 so that an implementation that had already
  // filled the first one would pass too.
  EXPECT_GE(refills, 100 / 16);
  // The loop moved pchNext only in the local copy; until it is handed back, the file does not know
  // that 100 bytes were consumed.
  ASSERT_EQ(mmioSetInfo(file, &info, 0), MMSYSERR_NOERROR);
  char rest[50];
  EXPECT_EQ(mmioRead(file, rest, 50), 50);
  EXPECT_EQ(std::string(rest, 50), bytes.substr(100));
  // At the end a refill succeeds but brings nothing.
  ASSERT_EQ(mmioGetInfo(file, &info, 0), MMSYSERR_NOERROR);
  info.pchNext = info.pchEndRead;
  EXPECT_EQ(mmioAdvance(file, &info, MMIO_READ), MMSYSERR_NOERROR);
  EXPECT_EQ(info.pchNext, info.pchEndRead);
  EXPECT_EQ(mmioRead(file, rest, 1), 0);
  mmioClose(file, 0);
}

TEST_F(MmioTest, BufferStateFromElsewhereIsRefused) {
  folder_.Write("bytes.bin", "0123456789");
  HMMIO file = Open("bytes.bin");
  MMIOINFO info{};
  ASSERT_EQ(mmioGetInfo(file, &info, 0), MMSYSERR_NOERROR);
  MMIOINFO moved = info;
  // One past the end of the valid bytes is the smallest step outside the range; pchEndRead itself
  // is allowed and means "used up".
  moved.pchNext = info.pchEndRead + 1;
  EXPECT_EQ(mmioSetInfo(file, &moved, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(mmioAdvance(file, &moved, MMIO_READ), MMSYSERR_INVALPARAM);
  EXPECT_EQ(mmioAdvance(file, &info, MMIO_WRITE), MMIOERR_CANNOTWRITE);
  // The untouched copy is still accepted, so the refused calls above did not spoil the file's
  // state.
  EXPECT_EQ(mmioSetInfo(file, &info, 0), MMSYSERR_NOERROR);
  mmioClose(file, 0);
}

TEST_F(MmioTest, SeekFromEachOrigin) {
  folder_.Write("bytes.bin", "0123456789");
  HMMIO file = Open("bytes.bin");
  EXPECT_EQ(mmioSeek(file, 0, SEEK_END), 10);
  // 10 - 4 = 6, so the one-byte read that follows gives '6' and leaves the position at 7.
  EXPECT_EQ(mmioSeek(file, -4, SEEK_CUR), 6);
  char byte;
  EXPECT_EQ(mmioRead(file, &byte, 1), 1);
  EXPECT_EQ(byte, '6');
  EXPECT_EQ(mmioSeek(file, 2, SEEK_SET), 2);
  EXPECT_EQ(mmioRead(file, &byte, 1), 1);
  EXPECT_EQ(byte, '2');
  // A target before the start and an unknown origin both give -1, the failure value of a call
  // whose normal result is a position.
  EXPECT_EQ(mmioSeek(file, -1, SEEK_SET), -1);
  EXPECT_EQ(mmioSeek(file, 0, 7), -1);
  mmioClose(file, 0);
}

TEST_F(MmioTest, HandlesThatAreNotOpenFilesAreRefused) {
  folder_.Write("bytes.bin", "0123456789");
  HMMIO file = Open("bytes.bin");
  ASSERT_EQ(mmioClose(file, 0), MMSYSERR_NOERROR);
  // The handle's old value is used on purpose from here on. Calls that return a count or position
  // report the failure as -1, the others as MMSYSERR_INVALHANDLE.
  EXPECT_EQ(mmioClose(file, 0), MMSYSERR_INVALHANDLE);
  char byte;
  EXPECT_EQ(mmioRead(file, &byte, 1), -1);
  EXPECT_EQ(mmioSeek(file, 0, SEEK_SET), -1);
  MMCKINFO chunk{};
  EXPECT_EQ(mmioDescend(file, &chunk, nullptr, 0), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(mmioAscend(file, &chunk, 0), MMSYSERR_INVALHANDLE);
  MMIOINFO info{};
  EXPECT_EQ(mmioGetInfo(file, &info, 0), MMSYSERR_INVALHANDLE);
}

}  // namespace
}  // namespace panel::testing
