// SPDX-License-Identifier: MIT
// Whole panels through panelhost run: the panel script lines, clicks and drags through scaled
// gauges judged by the events and block words of the JSON state, window PNGs, panelhost info.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/core/picture.h"
#include "host/panels/window_compositor.h"
#include "tests/panels/panel_fixture.h"

namespace panel {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs panelhost as a child process on scripts written to a temporary folder and judges it by exit
// code, standard error, JSON state and the PNG files it leaves. The mouse tests make the same
// gesture on a gauge loaded alone and through a scaled placement in a panel, then compare the two
// states as cut down by Outcome. The other tests check the window list, the pictures and the
// messages for refused lines, largely on the example panel.
const std::string kExample = (test::kShareDir / "panels/jet/panel.cfg").string();

nlohmann::json RunJson(const test::TempFolder& folder, const std::string& script) {
  const auto file = folder.Write("run.panel", script);
  const test::ProcessResult result =
      test::RunPanelhost({"run", file.string(), "--json"}, folder.Path());
  // A failed run is recorded but does not end the helper; if the output is then not JSON, parse
  // throws and the test fails there.
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return nlohmann::json::parse(result.out);
}

// What a pass of mouse work leaves that a sibling or the simulator sees.
nlohmann::json Outcome(const nlohmann::json& state) {
  // The window and gauge lists are left out because they differ between a gauge loaded alone and
  // one in a panel. The braces build a JSON object, since the inner lists are pairs that start
  // with a string.
  return {
      {"events", state["events"]}, {"variables", state["variables"]}, {"block", state["block"]}};
}

// The first window pixel (from the box's edge) whose centre falls in gauge pixel `point` at a
// scale of `length` window pixels for `natural` gauge pixels.
int WindowPixel(int point, int length, int natural) {
  // For point 20 of 184 drawn at 276, d = 29 gives 59 * 184 / 552 = 19 and d = 30 gives 20, so 30
  // is returned. In a shrunk gauge some points lie under no pixel centre and give -1.
  for (int d = 0; d < length; ++d)
    if ((2 * d + 1) * natural / (2 * length) == point) return d;
  return -1;
}

// The quadrant is drawn at 276 / 184 = 1.5 and the director at 344 / 430 = 0.8. Their boxes
// overlap from (200, 60) on, so a gesture meant for the quadrant has to stay clear of that part.
std::string QuadrantPanel(const test::TempFolder& folder) {
  test::WriteBmp(folder.Path() / "panel.bmp", 640, 480, [](int, int) { return 0x303030u; });
  return folder
      .Write("panel.cfg",
             "[Window Titles]\nWindow00=Main\n[Window00]\nfile=panel.bmp\nident=MAIN\n"
             "gauge00=QM_tharsis.throttles, 50, 40, 276\n"
             "gauge01=Vexo_EADI, 200, 60, 344\n")
      .string();
}

TEST(PanelRun, ADragThroughAScaledQuadrantSendsWhatTheSamePointAtItsOwnSizeDoes) {
  test::TempFolder folder;
  const std::string panelFile = QuadrantPanel(folder);
  const std::vector<std::pair<int, int>> path = {{20, 150}, {21, 120}, {22, 90}, {20, 61}};
  std::string natural = "drag QM_tharsis.throttles", inWindow = "drag window MAIN",
              inBox = "drag placed 0:0";
  // The path is in gauge pixels, and the three script lines give it as gauge, window and box
  // points. Gauge point (20, 150) becomes box point (30, 225) and window point (80, 265).
  for (const auto& [x, y] : path) {
    natural += " " + std::to_string(x) + " " + std::to_string(y);
    const int bx = WindowPixel(x, 276, 184), by = WindowPixel(y, 240, 160);
    inWindow += " " + std::to_string(50 + bx) + " " + std::to_string(40 + by);
    inBox += " " + std::to_string(bx) + " " + std::to_string(by);
  }
  const nlohmann::json reference =
      Outcome(RunJson(folder, "load QM_tharsis.throttles\npass\n" + natural + "\n"));
  // Runs in which the drag did nothing could also compare equal, so the reference has to hold
  // events.
  ASSERT_FALSE(reference["events"].empty());
  for (const std::string& drag : {inWindow, inBox}) {
    SCOPED_TRACE(drag);
    EXPECT_EQ(Outcome(RunJson(folder, "panel " + panelFile + "\npass\n" + drag + "\n")), reference);
  }
}

TEST(PanelRun, AClickThroughAScaledAttitudeDirectorSetsWhatAClickAtItsOwnSizeDoes) {
  test::TempFolder folder;
  const std::string panelFile = QuadrantPanel(folder);
  // The flight director switch at (25, 90) of the gauge; the gauge is drawn at 0.8 at (200, 60).
  const nlohmann::json reference =
      Outcome(RunJson(folder, "load Vexo_EADI\npass\nclick Vexo_EADI 25 90\npass\n"));
  // Makes sure that the click at the gauge's own size turns the switch on, or equal outcomes would
  // prove little.
  ASSERT_EQ(reference["block"]["fdOn"], 1);
  // From the box's corner the switch is at 25 * 0.8 = 20 and 90 * 0.8 = 72. Window point (220,
  // 132) lies in the quadrant's box too, so equality also shows that the director, listed later,
  // gets the click.
  const nlohmann::json scaled =
      RunJson(folder, "panel " + panelFile + "\npass\nclick window 0 " + std::to_string(200 + 20) +
                          " " + std::to_string(60 + 72) + "\npass\n");
  EXPECT_EQ(Outcome(scaled), reference);
  // Off every area of the gauge the click does nothing.
  const nlohmann::json missed =
      RunJson(folder, "panel " + panelFile + "\npass\nclick window 0 5 5\npass\n");
  EXPECT_EQ(missed["block"]["fdOn"], 0);
}

TEST(PanelRun, TheJsonStateListsWindowsAndTheirPlacedGauges) {
  test::TempFolder folder;
  const nlohmann::json state = RunJson(folder, "panel " + kExample + "\npass\n");
  ASSERT_EQ(state["windows"].size(), 2u);
  const nlohmann::json& main = state["windows"][0];
  EXPECT_EQ(main["title"], "Main Panel");
  EXPECT_EQ(main["visible"], true);
  // A braced list of plain numbers becomes a JSON array, so sizes compare as [width, height] and
  // boxes as [x, y, width, height].
  EXPECT_EQ(main["size"], nlohmann::json({900, 540}));
  EXPECT_EQ(main["gauges"][0]["gauge"], "Vexo_EADI");
  EXPECT_EQ(main["gauges"][0]["box"], nlohmann::json({40, 210, 330, 315}));
  EXPECT_EQ(main["gauges"][1]["box"], nlohmann::json({600, 300, 230, 200}));
  // A hidden window is still listed, with the boxes of its gauges.
  EXPECT_EQ(state["windows"][1]["visible"], false);
  EXPECT_EQ(state["windows"][1]["gauges"][0]["box"], nlohmann::json({0, 0, 276, 240}));
  // Both placed gauges are installed once each.
  EXPECT_EQ(state["gauges"].size(), 2u);
}

TEST(PanelRun, TheExamplePanelsWindowsAsPictures) {
  test::TempFolder folder;
  // The order of the script matters: main.png is drawn before the outside and the sampling are
  // changed, the other two pictures after. A window can be given by index or by name.
  const auto script = folder.Write("run.panel", "panel " + kExample +
                                                    "\npass 3\npng window 0 main.png\n"
                                                    "outside 0x102030\nsampling nearest\n"
                                                    "png window THROTTLE_PANEL quadrant.png\n"
                                                    "png window 0 night.png\n");
  const test::ProcessResult result = test::RunPanelhost({"run", script.string()}, folder.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const Framebuffer main = ReadPng(folder.Path() / "main.png");
  const Framebuffer night = ReadPng(folder.Path() / "night.png");
  const Framebuffer quadrant = ReadPng(folder.Path() / "quadrant.png");
  ASSERT_EQ(main.width, 900);
  ASSERT_EQ(main.height, 540);
  EXPECT_EQ(quadrant.width, 276);
  EXPECT_EQ(quadrant.height, 240);
  // The windscreen is the background's pure black: the outside shows there.
  EXPECT_EQ(main.At(100, 50), 0xFF5A7FA8u);
  EXPECT_EQ(night.At(100, 50), 0xFF102030u);
  // The panel itself and the gauges do not change with the outside.
  for (const auto& [x, y] : {std::pair{480, 400}, {200, 360}, {700, 400}})
    EXPECT_EQ(main.At(x, y), night.At(x, y)) << x << "," << y;
  EXPECT_NE(main.At(200, 360), main.At(480, 400));  // the attitude director is there
}

TEST(PanelRun, BadPanelLinesStopTheScriptWithTheirLine) {
  struct Case {
    std::string lines;
    std::string message;
  } cases[] = {
      {"png window 0 x.png", "no earlier panel line loads a panel file"},
      {"panel " + kExample + "\npanel " + kExample, "a script loads one panel file"},
      {"panel " + kExample + "\nclick window 7 1 2", "no window \"7\""},
      {"panel " + kExample + "\nclick placed 0:5 1 2", "window 0 has no gauge 5"},
      {"panel " + kExample + "\ndrag placed NoGauge 1 2", "no gauge NoGauge is placed"},
      {"panel " + kExample + "\ndrag window 0 1", "usage: drag window W X Y [X Y]..."},
      {"panel " + kExample + "\nclick window 0 1 two", "y must be a whole number"},
      {"outside blue", "cannot read PNG"},
      {"outside 0x12345", "a colour is 0xRRGGBB"},
      {"sampling cubic", "usage: sampling bilinear | nearest"},
      {"panel /nowhere/panel.cfg", "/nowhere/panel.cfg: cannot read the panel file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    test::TempFolder folder;
    const auto script = folder.Write("bad.panel", "pass\n" + c.lines + "\n");
    const int line = 2 + static_cast<int>(std::count(c.lines.begin(), c.lines.end(), '\n'));
    const test::ProcessResult result = test::RunPanelhost({"run", script.string()}, folder.Path());
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err, StartsWith(script.string() + ":" + std::to_string(line) + ": "));
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }
}

TEST(PanelInfo, ListsWindowsGaugesAndTheLinesNotUsed) {
  test::TempFolder folder;
  const test::ProcessResult result = test::RunPanelhost({"info", kExample}, folder.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("window 00 \"Main Panel\""));
  EXPECT_THAT(result.out,
              HasSubstr("gauge01 QM_tharsis.throttles at (600,300) size 230x200 (scaled 1.25"));
  EXPECT_THAT(result.out, HasSubstr("window 01 \"Throttle Quadrant\""));
  EXPECT_THAT(result.out, HasSubstr("lines not used (1)\n  28 [Views] VIEW_FORWARD_DIR="));

  const auto bad = folder.Write("panel.cfg",
                                "[Window Titles]\nWindow00=Main\n[Window00]\n"
                                "size_mm=100,100\ngauge00=Nothing, 1, 2\n");
  const test::ProcessResult refused = test::RunPanelhost({"info", bad.string()}, folder.Path());
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_THAT(refused.err, StartsWith(bad.string() + ":5: unknown gauge Nothing"));
}

}  // namespace
}  // namespace panel
