// SPDX-License-Identifier: MIT
// The attitude director tests' fixture: working folder, click file, messages and sibling block.
#include "tests/eadi/eadi_fixture.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/posix/fault_injection.h"
#include "platform/posix/host_hooks.h"

namespace eadi_test {

namespace {

// Writes the low byte first whatever the machine's own order, as WAV files require: 22050 is
// 0x5622 and goes out as 22 56.
void Put16(std::ofstream& out, uint16_t value) {
  const char bytes[] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  out.write(bytes, 2);
}

void Put32(std::ofstream& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

// Opens the named block if it exists and creates it otherwise; its 36 bytes hold nine 32-bit
// words.
SiblingBlock::SiblingBlock() {
  mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 36, "KBX57");
  if (mapping_ == nullptr) throw std::runtime_error("sibling cannot open KBX57");
  words_ = static_cast<volatile int32_t*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, 0));
  if (words_ == nullptr) throw std::runtime_error("sibling cannot map KBX57");
}

SiblingBlock::~SiblingBlock() {
  UnmapViewOfFile(const_cast<int32_t*>(words_));
  CloseHandle(mapping_);
}

// Offsets count bytes, in multiples of four from 0 to 32: offset 8 is the third word.
int32_t SiblingBlock::Word(int offset) const { return words_[offset / 4]; }
void SiblingBlock::SetWord(int offset, int32_t value) { words_[offset / 4] = value; }

void WriteClickFile(const std::filesystem::path& path) {
  constexpr uint32_t samples = 400;
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4);
  // The size excludes the first eight bytes: 36 of headers plus 800 of samples make 836.
  Put32(out, 36 + samples * 2);
  out.write("WAVEfmt ", 8);
  Put32(out, 16);
  Put16(out, WAVE_FORMAT_PCM);
  Put16(out, 1);
  Put32(out, 22050);
  Put32(out, 22050 * 2);
  Put16(out, 2);
  Put16(out, 16);
  out.write("data", 4);
  Put32(out, samples * 2);
  // A square wave with a period of 20 samples, about 1100 Hz for 18 ms.
  for (uint32_t i = 0; i < samples; ++i)
    Put16(out, static_cast<uint16_t>(i % 20 < 10 ? 8000 : -8000));
}

void EadiTest::SetUp() {
  // Plays go to a device that needs no sound card.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  panel::platform::ClearFaults();
  // Records each message and answers OK at once, so no dialog holds up a test.
  panel::platform::SetMessagePresenter([this](const panel::platform::MessageBoxRequest& request) {
    messages_.push_back({request.text, request.caption, request.style, request.owner});
    return IDOK;
  });
  previousFolder_ = std::filesystem::current_path();
  std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
  // Parameterized test names contain slashes, which would otherwise make nested folders.
  for (char& c : test)
    if (c == '/') c = '_';
  workFolder_ = std::filesystem::temp_directory_path() /
                ("eadi-test-" + std::to_string(getpid()) + "-" + test);
  std::filesystem::remove_all(workFolder_);
  std::filesystem::create_directories(workFolder_ / "Sound");
  std::filesystem::current_path(workFolder_);
}

// Separate from SetUp, so a test can prepare its folder before the panel starts.
void EadiTest::Place(bool withClickFile) {
  if (withClickFile) WriteClickFile(workFolder_ / "Sound" / "Vexo_Click1.wav");
  panel_ = std::make_unique<FakePanel>(EADI_MODULE_PATH);
  panel_->Start();
  block_ = std::make_unique<SiblingBlock>();
}

void EadiTest::TearDown() {
  // The panel goes first, while its folder and the message recorder still exist.
  panel_.reset();
  block_.reset();
  // The recorder refers to this test object and must not outlive it.
  panel::platform::SetMessagePresenter({});
  panel::platform::ClearFaults();
  // Leaves the work folder before deleting it.
  std::filesystem::current_path(previousFolder_);
  std::filesystem::remove_all(workFolder_);
}

}  // namespace eadi_test
