// SPDX-License-Identifier: MIT
// Whole panels through panelhost run: the panel script lines, clicks and drags through scaled
// gauges judged by the events and block words of the JSON state, window PNGs, panelhost info.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "host/core/picture.h"
#include "host/panels/window_compositor.h"
#include "tests/panels/panel_fixture.h"

namespace panel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Kept as text rather than a path because the tests splice it into script lines and pass it as an
// argument of panelhost info.
const std::string kExample = (test::kShareDir / "panels/jet/panel.cfg").string();

// Runs the script with --json and returns the parsed state. A nonzero exit is only an EXPECT, so
// parsing still goes ahead; output that is not JSON then makes parse throw, which fails the
// calling test. The caller must end the script with its own newline if it wants one.
nlohmann::json RunJson(const test::TempFolder& folder, const std::string& script) {
  const auto file = folder.Write("run.panel", script);
  const test::ProcessResult result =
      test::RunPanelhost({"run", file.string(), "--json"}, folder.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return nlohmann::json::parse(result.out);
}

// What a pass of mouse work leaves that a sibling or the simulator sees.
nlohmann::json Outcome(const nlohmann::json& state) {
  // The windows and gauges lists are left out on purpose: they tell how the gauges were loaded and
  // placed, so a run with a whole panel and a run with one gauge differ there even when the mouse
  // work had the same effect.
  return {
      {"events", state["events"]}, {"variables", state["variables"]}, {"block", state["block"]}};
}

// The first window pixel (from the box's edge) whose centre falls in gauge pixel `point` at a
// scale of `length` window pixels for `natural` gauge pixels.
int WindowPixel(int point, int length, int natural) {
  // Works in doubled units to keep the half of a pixel centre in whole numbers: the centre d + 0.5
  // becomes 2d + 1 over 2 * length. For point 20 with length 276 and natural 184, d = 29 gives 59
  // * 184 / 552 = 19 and d = 30 gives 61 * 184 / 552 = 20, so 30 is returned.
  for (int d = 0; d < length; ++d)
    if ((2 * d + 1) * natural / (2 * length) == point) return d;
  // Reached when no window pixel's centre falls in the gauge pixel. That can happen for a point
  // outside the gauge, or inside it when the gauge is drawn smaller than its own size and some
  // gauge pixels are skipped.
  return -1;
}

// Writes a one-window panel and returns the path of its file. The widths alone set the scales the
// tests count on: 276 for the quadrant's own 184 is 1.5, which makes its box 276x240, and 344 for
// the attitude director's own 430 is 0.8. Changing a position or width here means changing the
// coordinates in the tests that use it.
std::string QuadrantPanel(const test::TempFolder& folder) {
  test::WriteBmp(folder.Path() / "panel.bmp", 640, 480, [](int, int) { return 0x303030u; });
  return folder
      .Write("panel.cfg",
             "[Window Titles]\nWindow00=Main\n[Window00]\nfile=panel.bmp\nident=MAIN\n"
             "gauge00=QM_tharsis.throttles, 50, 40, 276\n"
             "gauge01=Vexo_EADI, 200, 60, 344\n")
      .string();
}

// Sends one drag by three routes: to the gauge loaded alone in its own pixels, to the panel's
// window in window pixels, and to the placed gauge in pixels of its scaled box. The events,
// variables and block words must come out equal, so the scaling back must hit the very same gauge
// pixels.
TEST(PanelRun, ADragThroughAScaledQuadrantSendsWhatTheSamePointAtItsOwnSizeDoes) {
  test::TempFolder folder;
  const std::string panelFile = QuadrantPanel(folder);
  // Points in the quadrant's own 184x160 pixels; the loop below turns each into the other two
  // coordinate systems.
  const std::vector<std::pair<int, int>> path = {{20, 150}, {21, 120}, {22, 90}, {20, 61}};
  std::string natural = "drag QM_tharsis.throttles", inWindow = "drag window MAIN",
              inBox = "drag placed 0:0";
  // All three drags are built point by point so that they stay in step. The first point (20, 150)
  // becomes (30, 225) in the box and, with the box at 50,40, (80, 265) in the window.
  for (const auto& [x, y] : path) {
    natural += " " + std::to_string(x) + " " + std::to_string(y);
    const int bx = WindowPixel(x, 276, 184), by = WindowPixel(y, 240, 160);
    inWindow += " " + std::to_string(50 + bx) + " " + std::to_string(40 + by);
    inBox += " " + std::to_string(bx) + " " + std::to_string(by);
  }
  // The reference loads the gauge without a panel, so no scaling takes part in it.
  const nlohmann::json reference =
      Outcome(RunJson(folder, "load QM_tharsis.throttles\npass\n" + natural + "\n"));
  // Two drags that both missed the lever would also compare equal, so the reference must have sent
  // something.
  ASSERT_FALSE(reference["events"].empty());
  for (const std::string& drag : {inWindow, inBox}) {
    SCOPED_TRACE(drag);
    EXPECT_EQ(Outcome(RunJson(folder, "panel " + panelFile + "\npass\n" + drag + "\n")), reference);
  }
}

// A held lever follows the pointer off its box: dragged past the box's bottom or top it reaches
// its stop, as the pointer would be held there.
TEST(PanelRun, ADragThatEndsOffTheBoxReachesTheLeversStop) {
  // The starts are one and the same gauge point: window (65, 160) less the box's corner (50, 40)
  // is (15, 120), and divided by 1.5 that is (10, 80). The ends lie just past an edge or far past
  // it: the gauge's own rows are 0 to 159, so 170, 400 and -1 are all off it.
  test::TempFolder folder;
  const std::string panelFile = QuadrantPanel(folder);
  const struct {
    const char* drag;
    int throttle;
  } cases[] = {
      {"load QM_tharsis.throttles\npass\ndrag QM_tharsis.throttles 10 80 10 170", -4096},
      {"load QM_tharsis.throttles\npass\ndrag QM_tharsis.throttles 10 80 10 400", -4096},
      {"load QM_tharsis.throttles\npass\ndrag QM_tharsis.throttles 10 80 10 -1", 16383},
      // In the 1.5x box at 50,40 (276 x 240): row 40 + 240 is the first below it.
      {"drag window MAIN 65 160 65 280", -4096},
      {"drag window MAIN 65 160 65 470", -4096},
      {"drag window MAIN 65 160 65 39", 16383},
      {"drag placed 0:0 15 120 15 250", -4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drag);
    // A case that loads the gauge itself is a whole script already; the others only hold the drag
    // and need the panel loaded and one pass run before it.
    const std::string script = std::string(c.drag).starts_with("load")
                                   ? c.drag
                                   : "panel " + panelFile + "\npass\n" + c.drag;
    const nlohmann::json state = RunJson(folder, script + "\n");
    ASSERT_FALSE(state["events"].empty());
    // Only the last event is compared, since a drag may send others on its way to the stop. The
    // variable must agree with it; its number is a string here because JSON object keys are
    // strings.
    EXPECT_EQ(state["events"].back()["value"], c.throttle);
    EXPECT_EQ(state["variables"]["128"], c.throttle);
  }
}

// Clicks the same switch once on the gauge loaded alone and once through the panel's window, with
// the same passes around the click in both scripts, then compares what is left behind.
TEST(PanelRun, AClickThroughAScaledAttitudeDirectorSetsWhatAClickAtItsOwnSizeDoes) {
  test::TempFolder folder;
  const std::string panelFile = QuadrantPanel(folder);
  // The flight director switch at (25, 90) of the gauge; the gauge is drawn at 0.8 at (200, 60).
  const nlohmann::json reference =
      Outcome(RunJson(folder, "load Vexo_EADI\npass\nclick Vexo_EADI 25 90\npass\n"));
  // Shows that the reference click really hit the switch; otherwise the comparison below could
  // hold between two clicks that did nothing.
  ASSERT_EQ(reference["block"]["fdOn"], 1);
  // The switch at (25, 90) times 0.8 is (20, 72) in the box, and the box's corner (200, 60) is
  // added to get window pixels.
  const nlohmann::json scaled =
      RunJson(folder, "panel " + panelFile + "\npass\nclick window 0 " + std::to_string(200 + 20) +
                          " " + std::to_string(60 + 72) + "\npass\n");
  EXPECT_EQ(Outcome(scaled), reference);
  // Off every area of the gauge the click does nothing.
  const nlohmann::json missed =
      RunJson(folder, "panel " + panelFile + "\npass\nclick window 0 5 5\npass\n");
  // The point (5, 5) lies left of and above both boxes. The 0 also shows that the switch starts
  // off, so the 1 seen earlier comes from the click.
  EXPECT_EQ(missed["block"]["fdOn"], 0);
}

// Pins the JSON layout for the example panel: windows in the order of the panel file, sizes as
// width and height, boxes as x, y, width and height. The second window is hidden but still listed
// with its gauge, whose box of 276x240 is 1.5 times the gauge's own 184x160.
TEST(PanelRun, TheJsonStateListsWindowsAndTheirPlacedGauges) {
  test::TempFolder folder;
  const nlohmann::json state = RunJson(folder, "panel " + kExample + "\npass\n");
  ASSERT_EQ(state["windows"].size(), 2u);
  const nlohmann::json& main = state["windows"][0];
  EXPECT_EQ(main["title"], "Main Panel");
  EXPECT_EQ(main["visible"], true);
  EXPECT_EQ(main["size"], nlohmann::json({900, 540}));
  EXPECT_EQ(main["gauges"][0]["gauge"], "Vexo_EADI");
  EXPECT_EQ(main["gauges"][0]["box"], nlohmann::json({40, 210, 330, 315}));
  EXPECT_EQ(main["gauges"][1]["box"], nlohmann::json({600, 300, 230, 200}));
  EXPECT_EQ(state["windows"][1]["visible"], false);
  EXPECT_EQ(state["windows"][1]["gauges"][0]["box"], nlohmann::json({0, 0, 276, 240}));
  // Both placed gauges are installed once each.
  EXPECT_EQ(state["gauges"].size(), 2u);
}

// Draws the main window twice in one script, before and after the outside and sampling lines, so
// the order of the script's lines matters: main.png shows the default outside and night.png the
// one set later. The throttle window is hidden in the example, yet naming it in a png line still
// draws it.
TEST(PanelRun, TheExamplePanelsWindowsAsPictures) {
  test::TempFolder folder;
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
  // The script gives the colour as 0xRRGGBB; the picture holds it with a full alpha byte in front.
  EXPECT_EQ(night.At(100, 50), 0xFF102030u);
  // The panel itself and the gauges do not change with the outside.
  for (const auto& [x, y] : {std::pair{480, 400}, {200, 360}, {700, 400}})
    EXPECT_EQ(main.At(x, y), night.At(x, y)) << x << "," << y;
  // The loop above would also pass if no gauge were drawn at all. Here (200, 360) lies in the
  // attitude director's box, while (480, 400) is bare panel between that box, which ends at x =
  // 369, and the quadrant's, which begins at 600.
  EXPECT_NE(main.At(200, 360), main.At(480, 400));  // the attitude director is there
}

// In each case the fault is in the last of its lines, and the ones before it are valid. The error
// must carry the script's name and the number of that last line, and the run must end with exit
// code 2.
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

  // The gauge line is the fifth, after the two title lines, the section and its size. That it is
  // refused shows that info looks the gauges up and does not merely read the text.
  const auto bad = folder.Write("panel.cfg",
                                "[Window Titles]\nWindow00=Main\n[Window00]\n"
                                "size_mm=100,100\ngauge00=Nothing, 1, 2\n");
  const test::ProcessResult refused = test::RunPanelhost({"info", bad.string()}, folder.Path());
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_THAT(refused.err, StartsWith(bad.string() + ":5: unknown gauge Nothing"));
}

// --- what the reader makes of designers' files, and what it refuses -----------------------------

// A test folder holding the panel in panel/, and whatever else a case lays beside it.
struct PanelCase {
  const char* name;
  std::string text;  // panel/panel.cfg; "{top}" stands for the test folder's path
  // May be empty. It runs once the case's folders exist and before panel.cfg is written, and gets
  // the top folder, not the panel's.
  std::function<void(const std::filesystem::path& top)> prepare;
};

const std::string kHead = "[Window Titles]\nWindow00=Main\n[Window00]\n";  // lines 1-3

// Builds the case's folder tree: panel/ with its gauges folder, and elsewhere/ beside it for files
// the panel should not reach. Returns the panel file's path; the tests here name the file relative
// to the folder they run in instead, so that the messages start with a known name.
std::filesystem::path LayOut(const test::TempFolder& folder, const PanelCase& c) {
  std::string text = c.text;
  // The search starts over from the beginning after each replacement, so it ends only because the
  // folder's path does not itself contain the placeholder. The 5 is the placeholder's length.
  for (size_t at; (at = text.find("{top}")) != std::string::npos;)
    text.replace(at, 5, folder.Path().string());
  std::filesystem::create_directories(folder.Path() / "panel/gauges");
  std::filesystem::create_directories(folder.Path() / "elsewhere");
  // Calling an empty std::function throws, so cases with nothing to lay out are skipped.
  if (c.prepare) c.prepare(folder.Path());
  return folder.Write("panel/panel.cfg", text);
}

// Lays down the module whose loading would show as the words \"constructor ran\" on stderr, which
// the test below checks are absent. copy_file fails if the target exists, so a case can place it
// only once under each name.
void CopyLoudObject(const std::filesystem::path& to) {
  std::filesystem::copy_file(test::kLoudObject, to);
}

// Every case must be refused with its line number, and no gauge code may run on the way. The gauge
// file cases put a real file at the place the panel names, so the refusal comes from the rule
// about where gauges may lie and not from a missing file.
TEST(PanelInfo, WhatIsNoPanelOrNamesCodeOutsideTheGaugeSearchPathIsRefusedWithItsLine) {
  struct Refused {
    PanelCase panel;
    int line;
    std::string says;  // after "panel.cfg:LINE: "
  };
  // Texts that hold NUL bytes are built with an explicit length, since a plain literal would stop
  // at the first one. In the value case \"file=small.bmp\" is 14 characters, so the NUL is at
  // column 15, and with \"junk\" and the newline the length is 20.
  const Refused cases[] = {
      {{"an empty file", "", {}}, 1, "the panel file has no window"},
      {{"a file cut off before its first window", "[Window Titles]\nWindow0", {}},
       2,
       "the panel file has no window"},
      {{"titles that do not start at 00", "[Window Titles]\nWindow01=Radio\n[Window01]\n", {}},
       3,
       "no window: it needs Window00=TITLE under [Window Titles] and a [Window00] section (its "
       "titles start at Window01"},
      {{"UTF-16 with its byte-order mark", std::string("\xFF\xFE[\0W\0i\0n\0d\0", 12), {}},
       1,
       "the panel file is UTF-16 text (it starts with a UTF-16 byte-order mark), which is not "
       "read"},
      {{"a NUL byte inside a value", kHead + std::string("file=small.bmp\0junk\n", 20),
        [](const std::filesystem::path& top) {
          // The name up to the NUL byte is a real bitmap, so a reader that cut the value there
          // would load it without complaint and the case would fail.
          test::WriteBmp(top / "panel/small.bmp", 8, 8, [](int, int) { return 0x808080u; });
        }},
       4,
       "the line holds a NUL byte at column 15"},
      {{"a gauge left of and above the window, without a size",
        kHead + "gauge00=Vexo_EADI,-1000,-1000\n",
        {}},
       4,
       "its gauges lie wholly left of or above (0,0): it has no size"},
      {{"an absolute gauge file", kHead + "gauge00={top}/elsewhere/evil.so!X, 0, 0\n",
        [](const std::filesystem::path& top) { CopyLoudObject(top / "elsewhere/evil.so"); }},
       4,
       "/elsewhere/evil.so\" is an absolute path: a panel's gauges come only from the gauge "
       "search path (the panel's folder, its gauges folder, PANEL_GAUGE_PATH, the shipped "
       "gauges)"},
      {{"a gauge file up a folder, from the panel's folder",
        kHead + "gauge00=../elsewhere/evil.gau!X, 0, 0\n",
        [](const std::filesystem::path& top) { CopyLoudObject(top / "elsewhere/evil.gau"); }},
       4,
       "the gauge file \"../elsewhere/evil.gau\" goes up a folder (\"..\")"},
      {{"a gauge file up a folder, written with backslashes",
        kHead + "gauge00=gauges\\..\\..\\elsewhere\\evil!X, 0, 0\n",
        [](const std::filesystem::path& top) { CopyLoudObject(top / "elsewhere/evil.gau"); }},
       4,
       "goes up a folder"},
      {{"a gauge file that leads out of its folder through a link",
        kHead + "gauge00=Vexo_EADI, 0, 0\n",
        [](const std::filesystem::path& top) {
          // The link bears the name of a shipped gauge and sits in the panel's own folder. The
          // panel must be refused for it, not quietly given the shipped gauge of that name.
          CopyLoudObject(top / "elsewhere/evil.gau");
          std::filesystem::create_symlink(top / "elsewhere/evil.gau", top / "panel/Vexo_EADI.gau");
        }},
       4,
       "panel/Vexo_EADI.gau leads out of "},
      {{"a FIFO as the gauge file", kHead + "gauge00=Fifo!Fifo, 0, 0\n",
        [](const std::filesystem::path& top) {
          // Opening a FIFO for reading normally waits for a writer, and there is none here, so the
          // kind of file has to be found out before it is opened.
          ASSERT_EQ(::mkfifo((top / "panel/gauges/Fifo.gau").c_str(), 0600), 0);
        }},
       4,
       "panel/gauges/Fifo.gau: it is a FIFO, not a regular file"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.panel.name);
    test::TempFolder folder;
    LayOut(folder, c.panel);
    // From inside the panel's folder, where a path of the panel file's own would start.
    const test::ProcessResult result =
        test::RunPanelhost({"info", "panel.cfg"}, folder.Path() / "panel");
    EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
    EXPECT_THAT(result.err, StartsWith("panel.cfg:" + std::to_string(c.line) + ": "));
    EXPECT_THAT(result.err, HasSubstr(c.says));
    // A shared library's constructors run as soon as it is loaded, before any gauge in it is asked
    // for. This therefore checks that the file was refused before loading, not after.
    EXPECT_THAT(result.err, Not(HasSubstr("constructor ran")));
    // A refused panel leaves no partial listing on stdout.
    EXPECT_EQ(result.out, "");
  }
}

// The counterpart of the refusals: unusual but readable files must give exit code 0 and a listing
// that holds each expected piece of text.
TEST(PanelInfo, DesignersFilesAreReadAsTheyMeantThem) {
  struct Read {
    PanelCase panel;
    std::vector<std::string> says;
  };
  // At 320x240 a size_mm of 640 gives a height of 640 * 240 / 320 = 480.
  const auto bitmap = [](const std::filesystem::path& top) {
    test::WriteBmp(top / "panel/panel.bmp", 320, 240, [](int, int) { return 0x303030u; });
  };
  // Without a bitmap or size_mm a window is as large as the box from (0,0) around its gauges: the
  // 184x160 quadrant at (10,10) gives 194x170. Window03 is found although there is no Window02, so
  // a gap in the numbers does not end the search for sections.
  const Read cases[] = {
      {{"one number of size_mm, with a bitmap", kHead + "file=panel.bmp\nsize_mm=640\n", bitmap},
       {"320x240, visible, size_mm 640 (height 480 from the bitmap)"}},
      {{"one number of size_mm, without a bitmap",
        kHead + "size_mm=640\ngauge00=QM_tharsis.throttles, 0, 0\n",
        {}},
       // The quadrant is 184x160: 640 wide is 557 high.
       {"640x557, visible, size_mm 640 (height 557 from the box around the gauges)"}},
      {{"sections that [Window Titles] does not name",
        kHead + "size_mm=100,100\n[Window01]\nident=RADIO\ngauge00=QM_tharsis.throttles,0,0\n"
                "[Window03]\ngauge00=QM_tharsis.throttles,10,10\n",
        {}},
       {"window 00 \"Main\" (line 2, section line 3), 100x100",
        "window 01 \"RADIO\" (untitled: no Window01= line under [Window Titles], so titled by its "
        "ident; section line 5), 184x160",
        "window 03 \"Window 03\" (untitled: no Window03= line under [Window Titles], so titled by "
        "its number; section line 8), 194x170",
        "lines not used (0)"}},
      {{"no [Window Titles] at all", "[Window00]\ngauge00=QM_tharsis.throttles,0,0\n", {}},
       {"window 00 \"Window 00\" (untitled", "gauge00 QM_tharsis.throttles at (0,0)"}},
      {{"lines that end in a CR alone",
        "[Window Titles]\rWindow00=Main\r[Window00]\rsize_mm=10,10\r",
        {}},
       {"window 00 \"Main\" (line 2, section line 3), 10x10", "lines not used (0)"}},
      {{"a UTF-8 byte-order mark",
        "\xEF\xBB\xBF[Window Titles]\r\nWindow00=Main\r\n[Window00]\r\nsize_mm=10,10\r\n",
        {}},
       {"window 00 \"Main\" (line 2, section line 3), 10x10", "lines not used (0)"}},
      {{"gauges in the panel's gauges folder, named with either separator",
        kHead + "gauge00=gauges/Vexo_EADI!Vexo_EADI, 0, 0\n"
                "gauge01=gauges\\QM_tharsis.throttles!QM_tharsis.throttles, 500, 0\n",
        [](const std::filesystem::path& top) {
          // The panel lines leave out the .gau ending, and one module name has a dot of its own,
          // so this also covers that the part after that dot is not taken for the file's ending.
          for (const char* module : {"Vexo_EADI.gau", "QM_tharsis.throttles.gau"})
            std::filesystem::copy_file(test::kGaugeDir / module, top / "panel/gauges" / module);
        }},
       {"gauge00 Vexo_EADI at (0,0)", "gauge01 QM_tharsis.throttles at (500,0)"}},
  };
  for (const Read& c : cases) {
    SCOPED_TRACE(c.panel.name);
    test::TempFolder folder;
    LayOut(folder, c.panel);
    // From the folder above the panel's: the panel's own names start from its folder.
    const test::ProcessResult result =
        test::RunPanelhost({"info", "panel/panel.cfg"}, folder.Path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const std::string& line : c.says) EXPECT_THAT(result.out, HasSubstr(line));
  }
}

// Neither section has a title, so the script names one window by its ident and the other by the
// title made from its number, in quotes because of the space. With no bitmap the picture is as
// wide as the gauge: 92 as the panel line asks, and 430, the attitude director's own width.
TEST(PanelRun, AnUntitledSectionIsAWindowByItsIdentOrItsNumber) {
  test::TempFolder folder;
  const auto panelFile =
      folder.Write("panel.cfg",
                   "[Window01]\nident=QUADRANT\ngauge00=QM_tharsis.throttles, 0, 0, 92\n"
                   "[Window02]\ngauge00=Vexo_EADI, 0, 0\n");
  const auto script = folder.Write("run.panel", "panel " + panelFile.string() +
                                                    "\npass\npng window QUADRANT quadrant.png\n"
                                                    "png window \"Window 02\" eadi.png\n");
  const test::ProcessResult result = test::RunPanelhost({"run", script.string()}, folder.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadPng(folder.Path() / "quadrant.png").width, 92);
  EXPECT_EQ(ReadPng(folder.Path() / "eadi.png").width, 430);
}

TEST(PanelInfo, TheUsersGaugeFoldersComeBeforeTheShippedOnes) {
  test::TempFolder folder;
  // A developer's own folder, holding a module of the shipped quadrant's name that is another.
  std::filesystem::create_directories(folder.Path() / "own");
  // The copy's file name promises one gauge and its content holds another. The last case can only
  // fail with that mismatch if this folder is searched before the shipped one.
  std::filesystem::copy_file(test::kGaugeDir / "Vexo_EADI.gau",
                             folder.Path() / "own/QM_tharsis.throttles.gau");
  const auto panelFile = folder.Write("panel.cfg", kHead + "gauge00=Vexo_EADI, 0, 0\n");
  const auto quadrant =
      folder.Write("quadrant.cfg", kHead + "gauge00=QM_tharsis.throttles, 0, 0\n");
  struct Case {
    const char* name;
    // The value of PANEL_GAUGE_PATH for the run, a list separated by colons. The entry \"own\" is
    // relative and is found because panelhost runs in the test's folder.
    std::string gaugePath;
    std::string file;
    int exitCode;
    std::string says;
  } cases[] = {
      {"an own folder keeps the shipped gauges", "own", panelFile.string(), 0,
       "gauge00 Vexo_EADI at (0,0)"},
      {"an empty list is the shipped gauges", "", panelFile.string(), 0,
       "gauge00 Vexo_EADI at (0,0)"},
      {"empty entries are no folder", "::own:", panelFile.string(), 0,
       "gauge00 Vexo_EADI at (0,0)"},
      {"the own folder is searched first", "own", quadrant.string(), 2,
       "unknown gauge QM_tharsis.throttles: QM_tharsis.throttles.gau holds gauge Vexo_EADI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::ProcessResult result =
        test::RunPanelhost({"info", c.file}, folder.Path(), {"PANEL_GAUGE_PATH=" + c.gaugePath});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    // The listing goes to stdout and the refusal to stderr; joining them lets one check serve both
    // kinds of case.
    EXPECT_THAT(result.out + result.err, HasSubstr(c.says));
    // The advice to set the variable must not appear in any of these runs, where it is set
    // already, even if to an empty list.
    EXPECT_THAT(result.out + result.err, Not(HasSubstr("set PANEL_GAUGE_PATH")));
  }
}

}  // namespace
}  // namespace panel
