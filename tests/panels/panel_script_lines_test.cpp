// SPDX-License-Identifier: MIT
// The script lines after a panel line, through panelhost run: the gauge lines reach the panel's
// gauges, png FILE writes the window the simulator opens, every path starts from the script's
// folder and the pictures go where --out says; the pictures in docs/ are what their scripts draw.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "host/core/picture.h"
#include "tests/panels/panel_fixture.h"

namespace panel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::filesystem::path kExampleFolder = test::kShareDir / "panels/jet";
const std::filesystem::path kDocs = PANEL_TEST_SOURCE_DIR "/docs";

// The example panel copied into `folder`/jet, with its windows shown or hidden as asked.
void CopyExample(const std::filesystem::path& folder, bool mainShown = true,
                 bool quadrantShown = false) {
  std::filesystem::create_directories(folder / "jet");
  std::filesystem::copy_file(kExampleFolder / "panel.bmp", folder / "jet/panel.bmp");
  std::ifstream in(kExampleFolder / "panel.cfg");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The main window's line comes first; the quadrant's is changed first, so both stay found.
  const size_t main = text.find("visible=1"), quadrant = text.find("visible=0");
  ASSERT_TRUE(main != std::string::npos && quadrant != std::string::npos && main < quadrant);
  text.replace(quadrant, 9, quadrantShown ? "visible=1" : "visible=0");
  text.replace(main, 9, mainShown ? "visible=1" : "visible=0");
  std::ofstream(folder / "jet/panel.cfg") << text;
}

test::ProcessResult RunScript(const std::filesystem::path& script, const std::filesystem::path& in,
                              std::vector<std::string> more = {}) {
  std::vector<std::string> arguments = {"run", script.string()};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return test::RunPanelhost(arguments, in);
}

TEST(PanelScriptLines, TheLinesOfAGaugeReachTheGaugesThePanelPlaces) {
  struct Case {
    const char* lines;
    int exitCode;
    const char* said;  // on stderr
  } cases[] = {
      {"click Vexo_EADI FdOnSwitchArea\npass\nexpect block fdOn 1\n", 0, ""},
      {"click Vexo_EADI 25 90\npass\nexpect block fdOn 1\n", 0, ""},
      {"expect QM_tharsis.throttles Lever1 y 0\n", 0, ""},
      {"drag QM_tharsis.throttles 10 80\nexpect event 0x1011C 6143\nexpect var 128 6143\n"
       "expect QM_tharsis.throttles Lever1 y 6143\n",
       0, ""},
      {"expect Vexo_EADI pixel 0 0 0x123456\n", 1, "expected"},
      {"expect QM_tharsis.throttles Lever1 y 5\n", 1, "expected"},
      {"expect Vexo_EADI NoSuchElement hidden\n", 2, "run.panel:4: "},
      {"expect QM_tharsi.throttles Lever1 y 0\n", 2, "did you mean QM_tharsis.throttles"},
  };
  test::TempFolder folder;
  CopyExample(folder.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const auto script = folder.Write(
        "run.panel", std::string("panel jet/panel.cfg\npass\n# the panel's\n") + c.lines);
    const test::ProcessResult result = RunScript(script, folder.Path());
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_THAT(result.err, HasSubstr(c.said));
    if (c.exitCode != 2) {
      EXPECT_THAT(result.err, Not(HasSubstr("no earlier line loads it")));
    }
  }
}

TEST(PanelScriptLines, PngOfAFileWritesTheFirstWindowTheSimulatorOpens) {
  struct Case {
    const char* name;
    bool mainShown, quadrantShown;
    const char* same;  // the window png FILE writes
  } cases[] = {
      {"both shown", true, true, "MAIN_PANEL"},
      {"the main one shown", true, false, "MAIN_PANEL"},
      {"the quadrant alone shown", false, true, "THROTTLE_PANEL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    CopyExample(folder.Path(), c.mainShown, c.quadrantShown);
    const auto script = folder.Write("run.panel", std::string("panel jet/panel.cfg\npass\n") +
                                                      "png first.png\npng window " + c.same +
                                                      " named.png\npng Vexo_EADI gauge.png\n");
    const test::ProcessResult result = RunScript(script, folder.Path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Framebuffer first = ReadPng(folder.Path() / "first.png");
    EXPECT_EQ(test::FirstDifference(first, ReadPng(folder.Path() / "named.png")), "");
    // A gauge of the panel by its name is drawn alone, at its own size.
    const Framebuffer gauge = ReadPng(folder.Path() / "gauge.png");
    EXPECT_NE(gauge.width, first.width);
  }
  test::TempFolder folder;
  CopyExample(folder.Path(), false, false);
  const auto script = folder.Write("run.panel", "panel jet/panel.cfg\npass\npng first.png\n");
  const test::ProcessResult hidden = RunScript(script, folder.Path());
  EXPECT_EQ(hidden.exitCode, 2);
  EXPECT_THAT(hidden.err, StartsWith(script.string() + ":3: no window of "));
  EXPECT_THAT(hidden.err, HasSubstr("is visible (visible=1): name one, png window W FILE"));
}

// The script's folder, not the current one, is where its paths start; --out takes its pictures
// elsewhere and the run says where they went.
TEST(PanelScriptLines, PathsStartFromTheScriptsFolderAndPicturesGoWhereOutSays) {
  test::TempFolder top;
  const std::filesystem::path scripts = top.Path() / "scripts", elsewhere = top.Path() / "cwd";
  std::filesystem::create_directories(elsewhere);
  CopyExample(scripts);
  Framebuffer sky(4, 4, 0xFF102030u);
  WritePng(sky, scripts / "sky.png");
  const auto script = top.Write("scripts/run.panel",
                                "panel jet/panel.cfg\noutside sky.png\npass\n"
                                "png window 0 window.png\npng first.png\n");
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::filesystem::path pictures;
  } cases[] = {
      {"beside the script", {}, scripts},
      {"into --out", {"--out", (top.Path() / "out/deeper").string()}, top.Path() / "out/deeper"},
      {"into a relative --out", {"--out", "here"}, elsewhere / "here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"window.png", "first.png"}) std::filesystem::remove(scripts / name);
    const test::ProcessResult result = RunScript(script, elsewhere, c.options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* name : {"window.png", "first.png"}) {
      ASSERT_TRUE(std::filesystem::exists(c.pictures / name)) << name;
      EXPECT_EQ(ReadPng(c.pictures / name).At(100, 50), 0xFF102030u) << "the outside image";
      EXPECT_FALSE(std::filesystem::exists(elsewhere / name)) << name;
      if (c.options.empty())
        EXPECT_EQ(result.err, "");
      else
        EXPECT_THAT(result.err, HasSubstr("panelhost run: wrote " + (c.pictures / name).string()));
    }
  }
  const auto file = top.Write("a-file", "");
  const test::ProcessResult refused = RunScript(script, elsewhere, {"--out", file.string()});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_THAT(refused.err,
              HasSubstr("panelhost run: --out " + file.string() + ": cannot make the folder"));
}

// A script that ships with panelhost cannot write beside itself in an installation: its pictures
// land in the folder it is run from.
TEST(PanelScriptLines, AShippedScriptWritesItsPicturesWhereItIsRun) {
  test::TempFolder folder;
  const std::filesystem::path shipped = test::kShareDir / "throttles/levers.panel";
  const test::ProcessResult result = RunScript(shipped, folder.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "throttles.png"));
  EXPECT_FALSE(std::filesystem::exists(shipped.parent_path() / "throttles.png"));
  EXPECT_THAT(result.err, HasSubstr("panelhost run: wrote "));
}

// Each picture in docs/ is what its script draws today, pixel for pixel.
TEST(DocsPictures, EachScriptDrawsItsTrackedPicture) {
  int scripts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kDocs)) {
    if (entry.path().extension() != ".panel") continue;
    ++scripts;
    SCOPED_TRACE(entry.path().filename().string());
    test::TempFolder folder;
    const test::ProcessResult result = RunScript(entry.path(), folder.Path(), {"--out", "."});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    int pictures = 0;
    for (const auto& drawn : std::filesystem::directory_iterator(folder.Path())) {
      if (drawn.path().extension() != ".png") continue;
      ++pictures;
      SCOPED_TRACE(drawn.path().filename().string());
      const std::filesystem::path tracked = kDocs / drawn.path().filename();
      ASSERT_TRUE(std::filesystem::exists(tracked)) << "the script draws a picture docs/ lacks";
      EXPECT_EQ(test::FirstDifference(ReadPng(drawn.path()), ReadPng(tracked)), "")
          << "run panelhost run docs/" << entry.path().filename().string() << " to draw it again";
    }
    EXPECT_GT(pictures, 0) << result.err;
  }
  EXPECT_GT(scripts, 0) << kDocs;
}

}  // namespace
}  // namespace panel
