// SPDX-License-Identifier: MIT
// The Windows build under Wine against the Linux build: the same panel scripts give the same JSON
// state, the click file's failures show the same message boxes, and the bitmaps read from the PE
// resources are those embedded in the Linux modules.
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

#include "host/core/panel.h"
#include "platform/posix/fault_injection.h"
#include "platform/win32.h"
#include "tests/wine/json_diff.h"
#include "tests/wine/wine_fixture.h"

namespace wine_test {
namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

// Whether a click plays or rewinds depends on how far the sound got in real time, which differs
// between the two systems' mixers; what must agree is how many clicks were heard.
nlohmann::ordered_json WithClicksHeard(nlohmann::ordered_json state) {
  // The parameter is a copy, so the caller's state keeps its counts. One play and one rewind
  // become {"clicks": 2}, the same as two plays. The whole "sound" object is replaced, so nothing
  // else in it is compared. A state without "sound" is left alone, and its absence on one side
  // then still shows as a difference.
  if (state.contains("sound")) state["sound"] = {{"clicks", Plays(state) + Rewinds(state)}};
  return state;
}

// Runs when googletest registers the parameterized tests, before any test body. A folder that does
// not exist makes directory_iterator throw there. Subfolders are not searched.
std::vector<std::filesystem::path> ComparedScripts() {
  std::vector<std::filesystem::path> scripts;
  for (const char* folder : {EADI_SCRIPT_DIR, WINE_SCRIPT_DIR})
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".panel") scripts.push_back(entry.path());
  // directory_iterator gives entries in no fixed order; sorting keeps the order of the tests the
  // same from run to run.
  std::sort(scripts.begin(), scripts.end());
  return scripts;
}

class SameStateTest : public WineTest, public testing::WithParamInterface<std::filesystem::path> {};

TEST_P(SameStateTest, WindowsBuildUnderWineEndsInTheLinuxBuildsState) {
  const nlohmann::ordered_json linux = LinuxState(GetParam());
  // Pixel expectations included: panelhost.exe draws with the same renderer.
  const nlohmann::ordered_json windows = WindowsState(GetParam());
  // WindowsState returns a null JSON value when the output could not be parsed, and empty() is
  // true for it. Stopping here avoids a long list of differences that only repeats that failure.
  ASSERT_FALSE(windows.empty());
  // Two states without gauges would agree with each other and prove nothing, so at least one must
  // be there.
  ASSERT_FALSE(windows["gauges"].empty()) << "no gauge in the Windows state";
  const std::vector<std::string> differences =
      JsonDifferences(WithClicksHeard(linux), WithClicksHeard(windows));
  EXPECT_TRUE(differences.empty()) << "Linux (here) and Windows (there) differ:\n"
                                   << Joined(differences);
  // The comparison above also passes when both builds show the same box; this makes sure there was
  // none.
  EXPECT_EQ(windows["messages"].size(), 0u) << windows["messages"].dump();
}

INSTANTIATE_TEST_SUITE_P(Scripts, SameStateTest, testing::ValuesIn(ComparedScripts()),
                         [](const testing::TestParamInfo<std::filesystem::path>& info) {
                           // The stem becomes part of the test's name, so it may hold only
                           // letters, digits and underscores, and must be unique across both
                           // script folders. Otherwise googletest refuses the suite.
                           return info.param.stem().string();
                         });

// A click file that cannot be played: the sound library's box, then the instrument's own.
struct ClickFailure {
  const char* name;
  ClickFile file;
};

// googletest prints the parameter through this operator, so a failing case is reported by its
// name.
std::ostream& operator<<(std::ostream& out, const ClickFailure& failure) {
  return out << failure.name;
}

class ClickFileFailureTest : public WineTest, public testing::WithParamInterface<ClickFailure> {};

TEST_P(ClickFileFailureTest, ShowsBothMessageBoxesAndTheSwitchesStillToggle) {
  // Replaces the real click file that SetUp put there. It has to happen before either host runs,
  // as both open the file from the work folder.
  PutClickFile(GetParam().file);
  const std::filesystem::path script = WriteScript("failure.panel",
                                                   "load Vexo_EADI\n"
                                                   "click Vexo_EADI FdOnSwitchArea\n"
                                                   "expect block fdOn 1\n"
                                                   "click Vexo_EADI AltitudeReadoutSwitchArea\n"
                                                   "expect block altitudeReadoutSelect 1\n"
                                                   "click Vexo_EADI UpClickArea\n"
                                                   "click Vexo_EADI FdOnSwitchArea\n"
                                                   "expect block fdOn 0\n");
  const nlohmann::ordered_json windows = WindowsState(script);
  ASSERT_FALSE(windows.empty());
  // The script clicks four times, but exactly one pair of boxes is expected, in this order; the
  // array comparison fails on a repeated, missing or swapped box.
  const nlohmann::ordered_json expected = nlohmann::ordered_json::array({
      {{"caption", "Soundlib-Fehler"}, {"text", "Sound-File ungueltig\n"}, {"style", 0x10}},
      {{"caption", "SoundInit Fehler"},
       {"text", "No Sound possible\n-> Check the Sound - File"},
       {"style", 0x10}},
  });
  EXPECT_EQ(windows["messages"], expected);
  // Plays and Rewinds give -1 when the state lacks the count, so 0 also requires that the host
  // reported it.
  EXPECT_EQ(Plays(windows), 0);
  EXPECT_EQ(Rewinds(windows), 0);
  // Two clicks on the same area bring fdOn back to 0, while the single click on the readout area
  // leaves its value at 1.
  EXPECT_EQ(windows["block"]["fdOn"], 0);
  EXPECT_EQ(windows["block"]["altitudeReadoutSelect"], 1);

  // The states are compared as they are, without WithClicksHeard: no sound starts, so timing
  // cannot shift plays into rewinds.
  const std::vector<std::string> differences = JsonDifferences(LinuxState(script), windows);
  EXPECT_TRUE(differences.empty()) << "Linux (here) and Windows (there) differ:\n"
                                   << Joined(differences);
}

// No file at all, plain text, and a RIFF WAVE file with another format tag must all lead to the
// same two boxes.
INSTANTIATE_TEST_SUITE_P(Files, ClickFileFailureTest,
                         testing::Values(ClickFailure{"Missing", ClickFile::Missing},
                                         ClickFailure{"NotRiff", ClickFile::NotRiff},
                                         ClickFailure{"NotPcm", ClickFile::NotPcm}),
                         [](const testing::TestParamInfo<ClickFailure>& info) {
                           return info.param.name;
                         });

// The same fault is set for both builds, so that the first click's play fails and the second one's
// succeeds. The switch has to toggle both times, whether or not the click is heard.
TEST_F(WineTest, FailedPlayShowsAPlainBoxOnBothBuildsAndTheNextClickIsHeard) {
  const std::filesystem::path script = WriteScript("failed-play.panel",
                                                   "load Vexo_EADI\n"
                                                   "click Vexo_EADI FdOnSwitchArea\n"
                                                   "expect block fdOn 1\n"
                                                   "click Vexo_EADI FdOnSwitchArea\n"
                                                   "expect block fdOn 0\n");
  // The fault as text, call name and decimal result, for the environment of the Windows run; the
  // Linux run gets the same result through FailCall.
  const std::string fault = "IDirectSoundBuffer::Play=" + std::to_string(DSERR_BUFFERLOST);
  // This process's platform layer takes the fault from here, never from the environment, which
  // is for panelhost.exe alone.
  panel::platform::ClearFaults();
  panel::platform::FailCall("IDirectSoundBuffer::Play", static_cast<uint32_t>(DSERR_BUFFERLOST));
  const nlohmann::ordered_json linux = LinuxState(script);
  ::setenv("PANEL_PLATFORM_FAULTS", fault.c_str(), 1);
  const nlohmann::ordered_json windows = WindowsState(script);
  ::unsetenv("PANEL_PLATFORM_FAULTS");
  // Checked only after the variable is unset: an ASSERT returns from the test, and would otherwise
  // leave the fault in the environment for later tests.
  ASSERT_FALSE(windows.empty());

  const auto expected = nlohmann::ordered_json::array(
      {{{"caption", "Direct Sound Error"}, {"text", "Cannot start playing"}, {"style", 0}}});
  EXPECT_EQ(windows["messages"], expected) << "OK only, no icon";
  EXPECT_EQ(Plays(windows), 1) << "the failed play left the sound stopped: the next click plays";
  const std::vector<std::string> differences =
      JsonDifferences(WithClicksHeard(linux), WithClicksHeard(windows));
  EXPECT_TRUE(differences.empty()) << "Linux (here) and Windows (there) differ:\n"
                                   << Joined(differences);
}

// A bitmap as panelhost.exe wrote it: "bitmap ID WIDTH HEIGHT\n", 256 palette words, indices.
struct DumpedBitmap {
  // Stays 0 when the dump is malformed; the test takes 0 as the sign of a failed read.
  uint32_t id = 0;
  panel::Bitmap bitmap;
};

DumpedBitmap ReadDump(const std::filesystem::path& file) {
  const std::string bytes = ReadFile(file);
  DumpedBitmap dumped;
  // Only the first newline ends the header. Palette and index bytes may hold the same value, so
  // the rest is located by offset and not by lines.
  const size_t headerEnd = bytes.find('\n');
  if (headerEnd == std::string::npos) return dumped;
  std::istringstream header(bytes.substr(0, headerEnd));
  std::string word;
  header >> word >> dumped.id >> dumped.bitmap.width >> dumped.bitmap.height;
  const size_t paletteBytes = 256 * 4;
  const size_t pixels = static_cast<size_t>(dumped.bitmap.width) * dumped.bitmap.height;
  // The size must match exactly before anything is copied. For "bitmap 7 4 2" the newline is at
  // offset 12, so the file must have 13 + 1024 + 8 = 1045 bytes. Returning a fresh value sets the
  // id back to 0.
  if (bytes.size() != headerEnd + 1 + paletteBytes + pixels) return {};
  // A plain byte copy: the palette words must be stored in this machine's byte order.
  std::memcpy(dumped.bitmap.palette.data(), bytes.data() + headerEnd + 1, paletteBytes);
  dumped.bitmap.indices.assign(
      bytes.begin() + static_cast<std::ptrdiff_t>(headerEnd + 1 + paletteBytes), bytes.end());
  return dumped;
}

class BitmapResourceTest : public WineTest, public testing::WithParamInterface<const char*> {};

TEST_P(BitmapResourceTest, ResourcesReadOnWindowsArePixelForPixelTheLinuxTable) {
  const std::string gauge = GetParam();
  const Finished run = RunWine("bitmaps", {WINDOWS_HOST, "bitmaps", gauge, "dump"}, Work());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  panel::PanelOptions options;
  options.gaugePath = {LINUX_GAUGE_DIR};
  panel::Panel host(options);
  // A reference to what the host opened, so the host has to live until the comparison is done.
  const panel::BitmapSet& embedded = host.Open(gauge).Bitmaps();
  // With an empty table the loops below would compare nothing and the test would pass.
  ASSERT_FALSE(embedded.All().empty());

  // Keyed by id, so the order in which the folder lists the dumps does not matter.
  std::map<uint32_t, panel::Bitmap> fromResources;
  for (const auto& entry : std::filesystem::directory_iterator(Work() / "dump")) {
    DumpedBitmap dumped = ReadDump(entry.path());
    ASSERT_NE(dumped.id, 0u) << "malformed dump " << entry.path();
    fromResources[dumped.id] = std::move(dumped.bitmap);
  }
  std::vector<uint32_t> linuxIds, windowsIds;
  for (const auto& [id, bitmap] : embedded.All()) linuxIds.push_back(id);
  for (const auto& [id, bitmap] : fromResources) windowsIds.push_back(id);
  // Compares order as well as content: the map yields ascending ids, so the embedded table must
  // too. Once the lists agree, at(id) below cannot throw.
  ASSERT_EQ(windowsIds, linuxIds);

  for (const auto& [id, bitmap] : embedded.All()) {
    const panel::Bitmap& resource = fromResources.at(id);
    // Sizes must agree before the pixel loops, which use the embedded bitmap's width and height to
    // read both.
    ASSERT_EQ(resource.width, bitmap->width) << "bitmap " << id;
    ASSERT_EQ(resource.height, bitmap->height) << "bitmap " << id;
    // The counter is raised only on a mismatch, and only the first one reports its position. Three
    // differing pixels give one message with coordinates and, after the loops, a count of 3.
    int differing = 0;
    for (int32_t y = 0; y < bitmap->height; ++y)
      for (int32_t x = 0; x < bitmap->width; ++x)
        if (resource.Pixel(x, y) != bitmap->Pixel(x, y) && differing++ == 0)
          ADD_FAILURE() << "bitmap " << id << " first differs at (" << x << "," << y
                        << "): " << std::hex << resource.Pixel(x, y) << " on Windows, "
                        << bitmap->Pixel(x, y) << " on Linux";
    EXPECT_EQ(differing, 0) << "pixels differing in bitmap " << id;
    // Equal colours do not prove equal indices, because two palette entries may hold the same
    // colour.
    EXPECT_EQ(resource.indices, bitmap->indices) << "palette indices of bitmap " << id;
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, BitmapResourceTest,
                         testing::Values("Vexo_EADI", "QM_tharsis.throttles"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           // googletest allows no dot in a test name: "QM_tharsis.throttles"
                           // becomes "QM_tharsis_throttles".
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

}  // namespace
}  // namespace wine_test
