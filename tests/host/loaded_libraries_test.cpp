// SPDX-License-Identifier: MIT
// Which libraries each panelhost command brings into its process: the headless ones never SDL
// (nor the sound and display libraries behind it), a window and a real sound device still do;
// the animation's encoder comes only with the demo, and the broker's client and the web server
// with no command here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "test_support.h"

namespace panel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Every file the dynamic loader opened in the process, from its own log (LD_DEBUG=files), whether
// the program named it or dlopen asked for it later.
std::string LoadedFiles(const std::filesystem::path& folder) {
  std::string files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.path().filename().string().starts_with("loader.")) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);)
      if (const size_t at = line.find("file="); at != std::string::npos)
        files += line.substr(at, line.find(' ', at) - at) + "\n";
  }
  return files;
}

struct CommandCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // besides the loader's log
  bool mapsSdl;
  const char* printed;  // on standard output, "" for anything
  // The click's samples reach SDL's disk device: a flight lasts long enough for them to be
  // written, a run of one pass may end first.
  bool soundWritten = false;
};

class LoadedLibraries : public ::testing::TestWithParam<CommandCase> {};

TEST_P(LoadedLibraries, OnlyAWindowOrARealSoundDeviceBringsSdl) {
  if (!Panel::HasPlatformLayer() || !std::filesystem::exists(test::kGaugeDir / "Vexo_EADI.gau"))
    GTEST_SKIP() << "needs the attitude director and the platform layer";
  const CommandCase& command = GetParam();
  test::TempFolder folder;
  // Both gauges, a click of the attitude director's switch (its sound converted and played) and
  // a pass: everything a headless run does.
  folder.Write("both.panel",
               "load Vexo_EADI\nload QM_tharsis.throttles\nclick Vexo_EADI FdOnSwitchArea\n"
               "pass\nexpect block fdOn 1\n");
  folder.Write("flight.panel",
               "load Vexo_EADI\nmodel approach\nclick Vexo_EADI FdOnSwitchArea\nwait 0.5\n");
  folder.Write("quit.txt", "quit\n");
  std::vector<std::string> argv = {test::kPanelhost.string()};
  argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
  std::vector<std::string> environment = {"PANEL_GAUGE_PATH=" + test::kGaugeDir.string(),
                                          "PANEL_SIM_DIR",
                                          "SDL_AUDIODRIVER",
                                          "SDL_DISKAUDIOFILE",
                                          "LD_DEBUG=files",
                                          "LD_DEBUG_OUTPUT=" + (folder.Path() / "loader").string()};
  environment.insert(environment.end(), command.environment.begin(), command.environment.end());
  const test::ProcessResult result = test::FinishProcess(
      test::StartProcess(argv, folder.Path(), environment, folder.Path() / "quit.txt"), 120);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr(command.printed));

  const std::string files = LoadedFiles(folder.Path());
  ASSERT_THAT(files, HasSubstr("libpanel_platform.so")) << "the loader's log is read";
  if (command.mapsSdl) {
    EXPECT_THAT(files, HasSubstr("libSDL2")) << files;
  } else {
    for (const char* library : {"libSDL2", "libpulse", "libasound", "libX11", "libwayland"})
      EXPECT_THAT(files, Not(HasSubstr(library))) << files;
  }
  // The broker's client brings the TLS libraries; each is opened only when a mirror or serve
  // starts.
  for (const char* library : {"libmosquitto", "libssl", "libcrypto", "libcivetweb"})
    EXPECT_THAT(files, Not(HasSubstr(library))) << files;
  const bool animates = command.arguments[0] == "demo";
  for (const char* library : {"libwebp.so", "libwebpmux.so"}) {
    if (animates) {
      EXPECT_THAT(files, HasSubstr(library)) << files;
    } else {
      EXPECT_THAT(files, Not(HasSubstr(library))) << files;
    }
  }
  // PNG and zlib come with the first picture written or packed (the demo's thumbnails and contact
  // sheet, a window's fonts), expat with a protocol file: none with a headless run of gauges.
  if (!animates && !command.mapsSdl) {
    for (const char* library : {"libpng", "libz.so", "libexpat"})
      EXPECT_THAT(files, Not(HasSubstr(library))) << files;
  }
  if (command.soundWritten) {
    std::error_code error;
    EXPECT_GT(std::filesystem::file_size(folder.Path() / "audio.raw", error), 0u)
        << "the click reached the sound device";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, LoadedLibraries,
    ::testing::Values(CommandCase{"RunOfBothGaugesWithAClick",
                                  {"run", "both.panel", "--json"},
                                  {},
                                  false,
                                  "\"plays\": 1"},
                      // A driver named for SDL does not open SDL for a headless command.
                      CommandCase{"RunWithAnSdlDriverNamed",
                                  {"run", "both.panel", "--json"},
                                  {"SDL_AUDIODRIVER=dummy"},
                                  false,
                                  "\"plays\": 1"},
                      CommandCase{"DemoWithAnSdlDriverNamed",
                                  {"demo", "--script", "flight.panel", "--out", "out"},
                                  {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=audio.raw"},
                                  false,
                                  "clicks       1 played"},
                      CommandCase{"Info", {"info", "Vexo_EADI"}, {}, false, "Vexo_EADI"},
                      CommandCase{"Vars", {"vars"}, {}, false, ""},
                      CommandCase{"Block", {"block", "--json"}, {}, false, "fdOn"},
                      CommandCase{"DemoWithoutAudio",
                                  {"demo", "--script", "flight.panel", "--out", "out"},
                                  {},
                                  false,
                                  "clicks       1 played"},
                      CommandCase{"RunWithAudio",
                                  {"run", "both.panel", "--audio"},
                                  {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=audio.raw"},
                                  true,
                                  ""},
                      CommandCase{"DemoWithAudio",
                                  {"demo", "--script", "flight.panel", "--out", "out", "--audio"},
                                  {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=audio.raw"},
                                  true,
                                  "clicks       1 played",
                                  true},
                      CommandCase{"ViewerWindow",
                                  {"view", "--control"},
                                  {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
                                  true,
                                  "ready"},
                      CommandCase{
                          "PanelFileWindows",
                          {"view", "--control", PANEL_TEST_SHARE_DIR "/panels/jet/panel.cfg"},
                          {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
                          true,
                          "ready"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// FreeType and fontconfig come in with the first text drawn, libpng with the first picture
// written: a run that draws no picture never maps them, one that writes a picture of the director
// (its readouts are texts) does.
TEST(LoadedLibraries, FontLibrariesComeWithTheFirstTextDrawn) {
  if (!Panel::HasPlatformLayer() || !std::filesystem::exists(test::kGaugeDir / "Vexo_EADI.gau"))
    GTEST_SKIP() << "needs the attitude director and the platform layer";
  struct Case {
    const char* name;
    const char* script;
    bool mapsFonts;
  } cases[] = {
      {"a run of both gauges", "load Vexo_EADI\nload QM_tharsis.throttles\npass\n", false},
      {"a run that clicks", "load Vexo_EADI\nclick Vexo_EADI FdOnSwitchArea\npass\n", false},
      {"a run that writes a picture", "load Vexo_EADI\npass\npng shown.png\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    folder.Write("script.panel", c.script);
    const test::ProcessResult result = test::FinishProcess(
        test::StartProcess(
            {test::kPanelhost.string(), "run", "script.panel"}, folder.Path(),
            {"PANEL_GAUGE_PATH=" + test::kGaugeDir.string(), "PANEL_SIM_DIR", "LD_DEBUG=files",
             "LD_DEBUG_OUTPUT=" + (folder.Path() / "loader").string()}),
        120);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string files = LoadedFiles(folder.Path());
    ASSERT_THAT(files, HasSubstr("libpanel_platform.so")) << "the loader's log is read";
    for (const char* library : {"libfreetype", "libfontconfig", "libpng16"}) {
      if (c.mapsFonts) {
        EXPECT_THAT(files, HasSubstr(library)) << files;
      } else {
        EXPECT_THAT(files, Not(HasSubstr(library))) << files;
      }
    }
  }
}

// A machine where SDL cannot be loaded: a library of its name that is no library comes first in
// the search. Headless commands do not notice; a real device and a window say what is missing.
TEST(WithoutSdl, HeadlessCommandsRunAndTheOthersSayWhatIsMissing) {
  if (!Panel::HasPlatformLayer() || !std::filesystem::exists(test::kGaugeDir / "Vexo_EADI.gau"))
    GTEST_SKIP() << "needs the attitude director and the platform layer";
  test::TempFolder folder;
  folder.Write("broken/libSDL2-2.0.so.0", "");
  folder.Write("click.panel", "load Vexo_EADI\nclick Vexo_EADI FdOnSwitchArea\npass\n");
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    const char* error;  // a line on stderr; "" for none at all
  } cases[] = {
      {{"run", "click.panel"}, 0, ""},
      {{"info", "Vexo_EADI"}, 0, ""},
      {{"run", "click.panel", "--audio"},
       0,
       "audio: cannot load libSDL2-2.0.so.0 (" /* the loader's reason */},
      {{"view", "--control"}, 2, "panelhost view: cannot load the viewer ("},
  };
  for (const auto& command : cases) {
    SCOPED_TRACE(command.arguments[0] + (command.arguments.size() > 2 ? " --audio" : ""));
    const test::ProcessResult result =
        test::RunPanelhost(command.arguments, folder.Path(),
                           {"LD_LIBRARY_PATH=" + (folder.Path() / "broken").string(),
                            "SDL_AUDIODRIVER", "SDL_VIDEODRIVER=dummy", "PANEL_SIM_DIR"});
    EXPECT_EQ(result.exitCode, command.exitCode) << result.err;
    if (*command.error == '\0')
      EXPECT_EQ(result.err, "");
    else
      EXPECT_THAT(result.err, HasSubstr(command.error));
  }
}

// A machine where one of the libraries opened for one command's work cannot be loaded: a file of
// its name that is no library comes first in the search. That command stops at once with exit 2,
// naming what it cannot do and the library; a headless run, which needs none, does not notice.
TEST(WithoutOnDemandLibraries, TheCommandThatNeedsOneSaysWhichAndStops) {
  if (!Panel::HasPlatformLayer() || !std::filesystem::exists(test::kGaugeDir / "Vexo_EADI.gau"))
    GTEST_SKIP() << "needs the attitude director and the platform layer";
  test::TempFolder folder;
  folder.Write("both.panel", "load Vexo_EADI\nload QM_tharsis.throttles\npass\n");
  folder.Write("picture.panel", "load Vexo_EADI\npass\npng shown.png\n");
  // The throttle quadrant draws no text: nothing before libpng needs FreeType (which needs it).
  folder.Write("levers.panel", "load QM_tharsis.throttles\npass\npng shown.png\n");
  const struct {
    const char* library;
    std::vector<std::string> arguments;
    int exitCode;
    const char* error;  // a line on stderr; "" for none at all
  } cases[] = {
      {"libwebp.so.7",
       {"demo", "--out", "out"},
       2,
       "the animation cannot be written: cannot load libwebp.so.7 ("},
      {"libwebpmux.so.3",
       {"demo", "--out", "out"},
       2,
       "the animation cannot be written: cannot load libwebpmux.so.3 ("},
      {"libmosquitto.so.1",
       {"run", "both.panel", "--shared-block", "mqtt://127.0.0.1:9/cockpit"},
       2,
       "panelhost run: --shared-block mqtt://127.0.0.1:9/cockpit: the shared block cannot be "
       "mirrored: cannot load libmosquitto.so.1 ("},
      {"libcivetweb.so.1",
       {"serve", "--listen", "127.0.0.1:0"},
       2,
       "panelhost serve: the panel cannot be served: cannot load libcivetweb.so.1 ("},
      {"libz.so.1", {"demo", "--out", "out"}, 2, "cannot pack pictures: cannot load libz.so.1 ("},
      {"libpng16.so.16",
       {"run", "levers.panel"},
       2,
       "shown.png: cannot write or read PNG: cannot load libpng16.so.16 ("},
      // The director's readouts are texts: FreeType comes before the PNG is written.
      {"libfreetype.so.6",
       {"run", "picture.panel"},
       2,
       "picture.panel:3: texts cannot be drawn: cannot load libfreetype.so.6 ("},
      {"libexpat.so.1",
       {"run", "both.panel", "--feed", "udp://127.0.0.1:9"},
       2,
       "panelhost.xml: cannot read protocol files: cannot load libexpat.so.1 ("},
      {"libwebp.so.7", {"run", "both.panel"}, 0, ""},
      {"libmosquitto.so.1", {"run", "both.panel"}, 0, ""},
      {"libpng16.so.16", {"run", "both.panel"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + std::string(" without ") + c.library);
    const std::filesystem::path broken = folder.Path() / "broken";
    std::filesystem::remove_all(broken);
    folder.Write(std::string("broken/") + c.library, "");
    std::vector<std::string> argv = {test::kPanelhost.string()};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const test::ProcessResult result =
        test::FinishProcess(test::StartProcess(argv, folder.Path(),
                                               {"LD_LIBRARY_PATH=" + broken.string(),
                                                "PANEL_GAUGE_PATH=" + test::kGaugeDir.string(),
                                                "PANEL_SIM_DIR", "SDL_AUDIODRIVER"}),
                            120);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    if (*c.error == '\0')
      EXPECT_EQ(result.err, "");
    else
      EXPECT_THAT(result.err, HasSubstr(c.error));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "out" / "approach.webp"));
  }
}

// Nothing in the folder a program is started in is taken for one of its libraries: a library
// path with an empty entry would search that folder before the system's.
TEST(LibrarySearch, TheStartingFolderIsNeverSearched) {
  if (!Panel::HasPlatformLayer() || !std::filesystem::exists(test::kGaugeDir / "Vexo_EADI.gau"))
    GTEST_SKIP() << "needs the attitude director and the platform layer";
  test::TempFolder folder;
  // Files that are no libraries, named as what panelhost, the platform layer, the gauges and
  // SDL's sound need; the loader refuses such a file outright if it ever opens one.
  for (const char* library : {"libc.so.6", "libstdc++.so.6", "libm.so.6", "libinih.so.1",
                              "libpanel_platform.so", "libSDL2-2.0.so.0", "libasound.so.2"})
    folder.Write(library, "");
  folder.Write("click.panel",
               "load Vexo_EADI\nload QM_tharsis.throttles\nclick Vexo_EADI FdOnSwitchArea\n"
               "pass\n");
  const test::ProcessResult result =
      test::RunPanelhost({"run", "click.panel", "--audio"}, folder.Path(),
                         {"LD_DEBUG=libs", "LD_DEBUG_OUTPUT=" + (folder.Path() / "loader").string(),
                          "SDL_AUDIODRIVER=dummy", "PANEL_SIM_DIR"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Each place the loader tried, from its log: a relative one is the starting folder.
  std::vector<std::string> tried;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    if (!entry.path().filename().string().starts_with("loader.")) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);)
      if (const size_t at = line.find("trying file="); at != std::string::npos)
        tried.push_back(line.substr(at + 12));
  }
  ASSERT_THAT(tried, ::testing::Contains(HasSubstr("libSDL2"))) << "the loader's log is read";
  for (const std::string& file : tried) {
    EXPECT_TRUE(file.starts_with("/")) << "the loader tried " << file;
    EXPECT_FALSE(file.starts_with(folder.Path().string())) << "the loader tried " << file;
  }
}

}  // namespace
}  // namespace panel
