// SPDX-License-Identifier: MIT
// The work folders, the Linux run in this process and the Windows run under Wine.
#include "tests/wine/wine_fixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "host/core/error.h"
#include "host/core/panel.h"
#include "host/core/script.h"
#include "host/core/state_json.h"
#include "platform/win32.h"

namespace wine_test {

namespace {

// The Linux host's view of "KBX57", opened as a sibling instrument opens it.
class LinuxBlock final : public panel::SharedBlock {
 public:
  LinuxBlock() {
    // INVALID_HANDLE_VALUE asks for a mapping with no file behind it, found by its name. By the
    // Win32 rules, a mapping that already has this name is opened and not created anew.
    mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                  panel::kSharedBlockSize, "KBX57");
    words_ = mapping_ ? static_cast<uint32_t*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, 0))
                      : nullptr;
    // words_ is null when either call failed, so one check covers both.
    if (!words_) throw panel::Error("cannot open the block KBX57");
  }
  ~LinuxBlock() override {
    UnmapViewOfFile(words_);
    CloseHandle(mapping_);
  }
  LinuxBlock(const LinuxBlock&) = delete;
  LinuxBlock& operator=(const LinuxBlock&) = delete;
  // Offsets count bytes and the array counts words: offset 12 reads words_[3]. The caller keeps
  // the offset a multiple of 4 and below kSharedBlockSize.
  uint32_t ReadWord(size_t byteOffset) const override { return words_[byteOffset / 4]; }
  void WriteWord(size_t byteOffset, uint32_t value) override { words_[byteOffset / 4] = value; }

 private:
  HANDLE mapping_ = nullptr;
  uint32_t* words_ = nullptr;
};

// Runs the body in another current directory, and comes back.
class InFolder {
 public:
  // The old folder is saved before the change. The current directory belongs to the whole process,
  // so anything else running in it sees the change too.
  explicit InFolder(const std::filesystem::path& folder)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // Runs on exceptions as well, so a failing test does not leave the next one in the wrong folder.
  ~InFolder() { std::filesystem::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

// Low byte first, as RIFF requires: 22050 is 0x5622 and is written as 22 56.
void Put16(std::string& bytes, uint16_t value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>(value >> 8);
}

void Put32(std::string& bytes, uint32_t value) {
  // Also low byte first: 2000 is 0x7D0 and is written as D0 07 00 00.
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((value >> shift) & 0xFF);
}

// A RIFF WAVE file of 16-bit mono samples at 22050 Hz with the given format tag.
std::string WaveBytes(uint16_t formatTag) {
  std::string data(2000, '\0');
  std::string bytes = "RIFF";
  // Counts everything after this field: "WAVE", the 8-byte chunk header and 16 bytes of format,
  // the data chunk's header and the samples, 4 + 8 + 16 + 8 + 2000 = 2036.
  Put32(bytes, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()));
  bytes += "WAVEfmt ";
  Put32(bytes, 16);
  Put16(bytes, formatTag);
  Put16(bytes, 1);
  Put32(bytes, 22050);
  // Bytes per second: 22050 samples of 2 bytes. It must change together with the rate, the
  // channels or the sample size.
  Put32(bytes, 44100);
  Put16(bytes, 2);
  Put16(bytes, 16);
  bytes += "data";
  Put32(bytes, static_cast<uint32_t>(data.size()));
  return bytes + data;
}

}  // namespace

void WineTest::SetUp() {
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  // Parameterized names contain slashes, which would make nested folders. "Scripts/RefusalTest"
  // turns into "Scripts_RefusalTest", and the folder's name still ends in the case's name, which
  // the refusal tests look for.
  for (char& c : name)
    if (c == '/') c = '_';
  work_ = std::filesystem::path(WINE_WORK_DIR) / name;
  // Cleared at the start and not at the end, so a test's files can still be looked at afterwards.
  std::filesystem::remove_all(work_);
  std::filesystem::create_directories(work_ / "Sound");
  PutClickFile(ClickFile::Real);
}

void WineTest::PutClickFile(ClickFile variant) {
  const std::filesystem::path file = work_ / "Sound" / "Vexo_Click1.wav";
  // copy_file throws when its target exists, so the old file goes first. For Missing this is the
  // whole job.
  std::filesystem::remove(file);
  std::string bytes;
  switch (variant) {
    case ClickFile::Real:
      std::filesystem::copy_file(CLICK_SOUND_FILE, file);
      return;
    case ClickFile::Missing:
      return;
    case ClickFile::NotRiff:
      bytes = "This is a text file, not a sound.\n";
      break;
    case ClickFile::NotPcm:
      // Well formed apart from the format tag, so the tag is the only reason to refuse it.
      bytes = WaveBytes(2);
      break;
  }
  std::ofstream(file, std::ios::binary) << bytes;
}

std::filesystem::path WineTest::WriteScript(const std::string& name, const std::string& text) {
  const std::filesystem::path file = work_ / name;
  // The temporary stream closes at the end of the statement, so the script is complete on disk
  // before a host reads it.
  std::ofstream(file) << text;
  return file;
}

nlohmann::ordered_json WineTest::LinuxState(const std::filesystem::path& script) {
  // Declared before the host and so destroyed after it: the modules load, run and shut down in the
  // work folder.
  InFolder inWork(work_);
  panel::PanelOptions options;
  options.gaugePath = {LINUX_GAUGE_DIR};
  // Answers at once, so a message box never holds up the test.
  options.presentMessage = [](const panel::ShownMessage&) { return 1; };
  panel::Panel host(options);
  host.AttachBlock(std::make_unique<LinuxBlock>());
  std::ostringstream failures;
  std::ostringstream warnings;  // a click no area takes is part of what the scripts try
  try {
    panel::Script::Load(script, host).Run(host, failures, warnings);
  } catch (const panel::Error& error) {
    ADD_FAILURE() << "Linux host: " << error.what();
  }
  // Does not stop the test: the state reached so far is still returned, and the caller's
  // comparison can show more.
  EXPECT_EQ(failures.str(), "") << "Linux host, " << script;
  return panel::PanelState(host);
}

nlohmann::ordered_json WineTest::WindowsState(const std::filesystem::path& script,
                                              const std::string& name) {
  // The work folder is the simulator's: its Sound/Vexo_Click1.wav is the one the modules open.
  const Finished run = RunWine(
      name, {WINDOWS_HOST, "run", script.string(), "--json", "--sim-dir", work_.string()}, work_);
  // Not fatal, so that output from a failed run is still parsed and returned when it is JSON.
  EXPECT_EQ(run.exitCode, 0) << "panelhost.exe under Wine, " << script << ": " << run.Describe();
  try {
    return nlohmann::ordered_json::parse(run.out);
  } catch (const nlohmann::json::exception& error) {
    ADD_FAILURE() << "panelhost.exe printed no JSON state (" << error.what()
                  << "): " << run.Describe();
    return {};
  }
}

// -1 tells a state without the count from one that reports 0.
int Plays(const nlohmann::ordered_json& state) {
  return state.contains("sound") ? state["sound"].value("plays", -1) : -1;
}

int Rewinds(const nlohmann::ordered_json& state) {
  return state.contains("sound") ? state["sound"].value("rewinds", -1) : -1;
}

}  // namespace wine_test
