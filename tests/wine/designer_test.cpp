// SPDX-License-Identifier: MIT
// panelhost.exe as a panel designer meets it under Wine, against the Linux panelhost: its command
// line, its panel files (the same windows, boxes and refusals), its window pictures (the same
// pixels outside the texts, the texts in the same place and size) and the simulator folder its
// modules open their files in.
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "frame/gauge.h"
#include "host/core/panel.h"
#include "host/core/picture.h"
#include "tests/support/process.h"
#include "tests/wine/json_diff.h"
#include "tests/wine/wine_fixture.h"

namespace wine_test {
namespace {

// Runs panelhost.exe under Wine and checks what it prints, writes and plays. The command line
// cases hold it to a fixed table; the vars, panel file and picture tests run the Linux panelhost
// on the same input and expect its answer. The picture test compares the states, then the pixels
// outside the boxes that TextBoxes computes, then each text by the extent that Ink finds. The
// folder tests copy program, modules and click sound into a layout and count the plays. Exit codes
// are asserted before JSON is parsed, since parsing throws on other text.
const std::filesystem::path kExamplePanel = std::filesystem::path(SHARE_DIR) / "panels/jet";

// The Linux panelhost in `folder`, with a block of its own.
panel::test::ProcessResult RunLinux(const std::vector<std::string>& arguments,
                                    const std::filesystem::path& folder) {
  std::vector<std::string> argv = {LINUX_HOST};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return panel::test::FinishProcess(panel::test::StartProcess(argv, folder, {}, {}, ".linux"), 120);
}

Finished RunWindows(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                    const std::string& name = "windows") {
  std::vector<std::string> argv = {WINDOWS_HOST};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunWine(name, argv, folder);
}

std::string Described(const panel::test::ProcessResult& result) {
  return "exit " + std::to_string(result.exitCode) + "\n--- stdout:\n" + result.out +
         "--- stderr:\n" + result.err;
}

// ---- the command line ----

struct Usage {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores, as GoogleTest demands.
  const char* name;
  std::vector<std::string> arguments;
  // The table expects 2 when the command is refused, 1 for setting a block that no instrument
  // holds and 0 for success.
  int exitCode;
  const char* out;  // a part of stdout, or ""
  const char* err;  // a part of stderr, or ""
};

std::ostream& operator<<(std::ostream& out, const Usage& usage) { return out << usage.name; }

class CommandLineTest : public WineTest, public testing::WithParamInterface<Usage> {};

// No x.panel is written here, so the cases that name it expect the bad option or folder to be
// refused, not a complaint about the script.
TEST_P(CommandLineTest, AnswersAsPanelhostDoes) {
  WriteScript("picture.panel", "load QM_tharsis.throttles\npass\npng throttles.png\n");
  const Finished run = RunWindows(GetParam().arguments, Work());
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.Describe();
  // An empty expectation asks nothing: find("") returns 0, which is not npos. Such a case does not
  // claim that the stream is empty.
  EXPECT_NE(run.out.find(GetParam().out), std::string::npos) << run.Describe();
  EXPECT_NE(run.err.find(GetParam().err), std::string::npos) << run.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Words, CommandLineTest,
    testing::Values(
        Usage{"Version", {"--version"}, 0, "panelhost " PANEL_PROJECT_VERSION " (commit ", ""},
        Usage{"HelpNamesEverySubcommand", {"--help"}, 0, "Subcommands:\n  run ", ""},
        Usage{"HelpNamesInfo", {"--help"}, 0, "\n  info ", ""},
        Usage{"HelpNamesVars", {"--help"}, 0, "\n  vars ", ""},
        Usage{"HelpNamesBitmaps", {"--help"}, 0, "\n  bitmaps ", ""},
        Usage{"HelpNamesView", {"--help"}, 0, "\n  view ", ""},
        Usage{"HelpNamesBlock", {"--help"}, 0, "\n  block ", ""},
        Usage{"BlockWithoutAnInstrument",
              {"block", "set", "fdOn", "1"},
              1,
              "",
              "no instrument holds the block \"KBX57\"; the change ended with this command"},
        Usage{"BlockOfAnUnknownWord", {"block", "get", "fdOnn"}, 2, "", "fdOnn"},
        Usage{"ViewWithoutPanel", {"view"}, 2, "", "PANEL is required"},
        Usage{"ViewOfAMissingPanelFile",
              {"view", "no_such.cfg"},
              2,
              "",
              "panelhost.exe view: no_such.cfg: cannot read the panel file"},
        Usage{"ViewAtABadPosition",
              {"view", "Vexo_EADI", "--position", "10"},
              2,
              "",
              "--position 10: give X,Y"},
        Usage{"UnknownSubcommand", {"panel"}, 2, "", "unknown subcommand \"panel\" (run, info"},
        Usage{"NoSubcommand", {}, 2, "", "A subcommand is required"},
        Usage{"RunWithoutScript", {"run"}, 2, "", "SCRIPT is required"},
        Usage{"UnknownOption", {"run", "x.panel", "--fast"}, 2, "", "--fast"},
        Usage{"InfoWithoutModule", {"info"}, 2, "", "panelhost info: name a gauge"},
        Usage{"PicturesIntoAFolder",
              {"run", "--out", "pictures", "picture.panel"},
              0,
              "",
              "panelhost.exe run: wrote "},
        Usage{"SimulatorFolderMissing",
              {"run", "x.panel", "--sim-dir", "no_such_folder"},
              2,
              "",
              "panelhost.exe run: --sim-dir no_such_folder: no such folder"},
        Usage{"InfoOfAModule", {"info", "Vexo_EADI"}, 0, "  gauge size 430x411\n", ""},
        Usage{"UnknownModule", {"info", "Vexo_EAD"}, 2, "", "no gauge module Vexo_EAD.gau"}),
    [](const testing::TestParamInfo<Usage>& info) { return info.param.name; });

// The whole output must match to the byte, so the variables' order and spacing count too, in the
// plain listing as in the JSON.
TEST_F(WineTest, VarsListTheLinuxHostsVariables) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"vars"}, std::vector<std::string>{"vars", "--json"}}) {
    const panel::test::ProcessResult linux = RunLinux(arguments, Work());
    const Finished windows = RunWindows(arguments, Work());
    ASSERT_EQ(linux.exitCode, 0) << Described(linux);
    ASSERT_EQ(windows.exitCode, 0) << windows.Describe();
    EXPECT_EQ(windows.out, linux.out);
  }
}

// ---- panel files ----

struct PanelFile {
  const char* name;
  std::string text;  // written as panel.cfg beside a copy of the example's background
};

std::ostream& operator<<(std::ostream& out, const PanelFile& file) { return out << file.name; }

std::string ExampleText() { return ReadFile(kExamplePanel / "panel.cfg"); }

const std::string kHead = "[Window Titles]\nWindow00=Main\n[Window00]\nfile=panel.bmp\n";

class PanelFileTest : public WineTest, public testing::WithParamInterface<PanelFile> {
 protected:
  void SetUp() override {
    WineTest::SetUp();
    // copy_file without options throws if the target exists, so the work folder must not hold a
    // panel.bmp yet when the test starts.
    std::filesystem::copy_file(kExamplePanel / "panel.bmp", Work() / "panel.bmp");
    std::ofstream(Work() / "panel.cfg", std::ios::binary) << GetParam().text;
  }
};

// Windows paths with their own separators, and without the gauge folders searched (which differ).
std::string Comparable(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  // Cuts everything after the first ".gau": "X.gau in /a, /b" becomes "X.gau". Later lines go too,
  // so nothing that follows a missing gauge's message is compared.
  if (const size_t searched = text.find(".gau in "); searched != std::string::npos)
    text.erase(searched + 4);
  return text;
}

// `info` says the same, refusals included (with their line), and `run` with the panel gives the
// same windows and boxes in its JSON.
TEST_P(PanelFileTest, InfoAndRunGiveTheLinuxHostsAnswer) {
  const panel::test::ProcessResult linuxInfo = RunLinux({"info", "panel.cfg"}, Work());
  const Finished windowsInfo = RunWindows({"info", "panel.cfg"}, Work(), "info");
  EXPECT_EQ(windowsInfo.exitCode, linuxInfo.exitCode) << windowsInfo.Describe();
  // Standard output is normalised on the Windows side only, with the Linux text as printed for
  // reference. Standard error is normalised on both, since each host lists its own gauge folders.
  EXPECT_EQ(Comparable(windowsInfo.out), linuxInfo.out);
  EXPECT_EQ(Comparable(windowsInfo.err), Comparable(linuxInfo.err));
  // The Linux host decides which half applies. A refused file must be named in the message and is
  // not run; an accepted one goes on to the JSON comparison.
  if (linuxInfo.exitCode != 0) {
    EXPECT_NE(linuxInfo.err.find("panel.cfg:"), std::string::npos) << Described(linuxInfo);
    return;
  }
  std::ofstream(Work() / "run.panel") << "panel panel.cfg\npass\n";
  const panel::test::ProcessResult linuxRun = RunLinux({"run", "run.panel", "--json"}, Work());
  const Finished windowsRun =
      RunWindows({"run", "run.panel", "--json", "--sim-dir", Work().string()}, Work(), "run");
  ASSERT_EQ(linuxRun.exitCode, 0) << Described(linuxRun);
  ASSERT_EQ(windowsRun.exitCode, 0) << windowsRun.Describe();
  const auto linux = nlohmann::ordered_json::parse(linuxRun.out);
  const auto windows = nlohmann::ordered_json::parse(windowsRun.out);
  ASSERT_TRUE(linux.contains("windows")) << linuxRun.out;
  EXPECT_EQ(windows["windows"], linux["windows"]);
}

// No case states its outcome: what the Linux host answers is expected of Windows, so a change made
// to both hosts alike passes here.
INSTANTIATE_TEST_SUITE_P(
    Files, PanelFileTest,
    testing::Values(
        PanelFile{"ExamplePanel", ExampleText()},
        PanelFile{"Scaled", kHead + "size_mm=640,480\ngauge00=QM_tharsis.throttles, 50, 40, 276\n"
                                    "gauge01=Vexo_EADI, 200, 60, 344\n"},
        PanelFile{"CommentsAndUnusedLines", "// a designer's note\n" + kHead +
                                                "; inih's comment\ngauge00=Vexo_EADI, 1, 2 ; "
                                                "inline\nsomething odd\n[Views]\nVIEW=1\n"},
        PanelFile{"SizeAsOneNumber", kHead + "size_mm=640\ngauge00=Vexo_EADI, 1, 2\n"},
        PanelFile{"NotANumber", kHead + "gauge00=Vexo_EADI, ten, 20\n"},
        PanelFile{"ShortGaugeLine", kHead + "gauge00=Vexo_EADI, 1\n"},
        PanelFile{"ZeroWidth", kHead + "gauge00=Vexo_EADI, 1, 2, 0\n"},
        PanelFile{"VisibleYes", kHead + "visible=yes\n"},
        PanelFile{"PositionNine", kHead + "position=9\n"},
        PanelFile{"TitleWithoutSection",
                  "[Window Titles]\nWindow00=Main\nWindow01=Radio\n[Window00]\n"},
        PanelFile{"LongLine", kHead + "gauge00=Vexo_EADI,1,2 " + std::string(300, 'x') + "\n"},
        PanelFile{"UnknownGauge", kHead + "gauge00=No_Such_Gauge, 1, 2\n"},
        PanelFile{"MissingBackground",
                  "[Window Titles]\nWindow00=Main\n[Window00]\n"
                  "file=nowhere.bmp\n"}),
    [](const testing::TestParamInfo<PanelFile>& info) { return info.param.name; });

// ---- pictures ----

struct Box {
  // Half open: left and top belong to the box, right and bottom do not. Signed, because the margin
  // that TextBoxes adds can put an edge below 0.
  int64_t left, top, right, bottom;
  bool Holds(int64_t x, int64_t y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
};

// The text elements' boxes of every gauge placed in the window, in window pixels, one pixel
// wider each way for the placed gauge's resampling.
std::vector<Box> TextBoxes(const nlohmann::ordered_json& window) {
  panel::PanelOptions options;
  // The Linux modules are opened in the test process itself to read their element trees; the run's
  // JSON supplies each gauge's place and size.
  options.gaugePath = {LINUX_GAUGE_DIR};
  panel::Panel host(options);
  std::vector<Box> boxes;
  for (const auto& placed : window["gauges"]) {
    const panel::ModuleLibrary& library = host.Open(placed["gauge"].get<std::string>());
    const double x = placed["box"][0], y = placed["box"][1], w = placed["box"][2],
                 h = placed["box"][3];
    // From the gauge's own pixels to the window's: a gauge 430 wide that is placed 344 wide has a
    // scale of 344 / 430 = 0.8.
    const double scaleX = w / placed["size"][0].get<double>();
    const double scaleY = h / placed["size"][1].get<double>();
    for (const panel::TreeEntry& entry : library.Tree().Entries()) {
      // The kind must be tested before the cast below: only a Text element may be read as a
      // TextElement.
      if (entry.element->kind != Text) continue;
      const auto* text = reinterpret_cast<const TextElement*>(entry.element);
      const double left = x + text->header.position.x * scaleX;
      const double top = y + text->header.position.y * scaleY;
      // With a gauge at x 200 and scale 0.8, a text at 100 and 50 wide runs from 280 to 320, and
      // its box goes from 278 up to but not including 323. Ink steps back in by the same 2 pixels,
      // so the two margins must change together.
      boxes.push_back({static_cast<int64_t>(left) - 2, static_cast<int64_t>(top) - 2,
                       static_cast<int64_t>(left + text->box.width * scaleX) + 3,
                       static_cast<int64_t>(top + text->box.height * scaleY) + 3});
    }
  }
  return boxes;
}

// The box around the pixels of `box` that are not its background (the colour of its corner).
Box Ink(const panel::Framebuffer& frame, const Box& box) {
  // Two pixels in from the widened box is the text's own corner. It must show background: a
  // glyph's pixel there would be taken for the background and the rest for ink.
  const uint32_t background =
      frame.pixels[static_cast<size_t>(box.top + 2) * frame.width + box.left + 2];
  // Starts inside out, so that the first inked pixel sets all four sides through min and max.
  // Without ink it stays that way, which the caller recognises by left >= right.
  Box ink{box.right, box.bottom, box.left, box.top};
  for (int64_t y = box.top + 2; y < box.bottom - 2; ++y)
    for (int64_t x = box.left + 2; x < box.right - 2; ++x)
      if (frame.pixels[static_cast<size_t>(y) * frame.width + x] != background) {
        // The + 1 keeps right and bottom exclusive: ink in columns 285 to 290 gives left 285 and
        // right 291.
        ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1),
               std::max(ink.bottom, y + 1)};
      }
  return ink;
}

struct PanelScript {
  const char* name;
  const char* lines;  // after the line that loads the example panel; they end in png window 0
};

std::ostream& operator<<(std::ostream& out, const PanelScript& script) {
  return out << script.name;
}

class WindowPictureTest : public WineTest, public testing::WithParamInterface<PanelScript> {};

// The same state after the panel lines (events, variables, block, gauges, windows), and the
// same window outside the texts.
TEST_P(WindowPictureTest, IsTheLinuxPictureOutsideItsTextsAndItsTextsSitAlike) {
  const std::string script =
      "panel " + (kExamplePanel / "panel.cfg").string() + "\n" + GetParam().lines;
  // Each script in a folder of its own, where its picture goes.
  for (const char* side : {"linux", "windows"}) {
    std::filesystem::create_directories(Work() / side);
    std::ofstream(Work() / side / "window.panel") << script;
  }
  const panel::test::ProcessResult linuxRun =
      RunLinux({"run", "linux/window.panel", "--json"}, Work());
  const Finished windowsRun =
      RunWindows({"run", "windows/window.panel", "--json", "--sim-dir", Work().string()}, Work());
  ASSERT_EQ(linuxRun.exitCode, 0) << Described(linuxRun);
  ASSERT_EQ(windowsRun.exitCode, 0) << windowsRun.Describe();
  auto linuxState = nlohmann::ordered_json::parse(linuxRun.out);
  auto windowsState = nlohmann::ordered_json::parse(windowsRun.out);
  for (const char* part : {"sound", "messages"}) {  // the silent device and DirectSound differ
    linuxState.erase(part);
    windowsState.erase(part);
  }
  const std::vector<std::string> differences = JsonDifferences(linuxState, windowsState);
  // The streamed text is evaluated only when the check fails, so front() is reached only with at
  // least one difference.
  EXPECT_TRUE(differences.empty()) << "Linux (here) and Windows (there) differ:\n"
                                   << differences.front();
  // Each script has to write window 0 under the name window0.png, or there is nothing to read
  // here.
  const panel::Framebuffer linux = panel::ReadPng(Work() / "linux/window0.png");
  const panel::Framebuffer windows = panel::ReadPng(Work() / "windows/window0.png");
  // The sizes must agree before the loops: one index, computed from the Linux width, addresses
  // both pixel arrays.
  ASSERT_EQ(windows.width, linux.width);
  ASSERT_EQ(windows.height, linux.height);

  // The boxes come from the Linux state and serve both pictures; window 0 is the one the scripts
  // write out.
  const std::vector<Box> texts =
      TextBoxes(nlohmann::ordered_json::parse(linuxRun.out)["windows"][0]);
  ASSERT_FALSE(texts.empty());
  int differing = 0;
  std::string first;
  for (int64_t y = 0; y < linux.height; ++y)
    for (int64_t x = 0; x < linux.width; ++x) {
      if (std::any_of(texts.begin(), texts.end(), [&](const Box& b) { return b.Holds(x, y); }))
        continue;
      const size_t at = static_cast<size_t>(y) * linux.width + x;
      // The counter rises only on a mismatch, since && skips it otherwise; its old value 0 marks
      // the first one, whose place is kept for the message.
      if (linux.pixels[at] != windows.pixels[at] && differing++ == 0)
        first = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
  EXPECT_EQ(differing, 0) << "pixels outside the texts differ, the first at " << first;

  // GDI and FreeType rasterise the same face at the same size: the ink of each text lies within
  // a pixel of the other's.
  int inked = 0;
  for (const Box& box : texts) {
    const Box here = Ink(linux, box), there = Ink(windows, box);
    // Inside out means a blank text, which Windows must leave blank as well. The reverse fails
    // below: an empty Windows ink has its left at the box's right edge, at least 3 past any column
    // Linux inked.
    if (here.left >= here.right) {
      EXPECT_GE(there.left, there.right) << "a text only Windows draws";
      continue;
    }
    ++inked;
    // Each edge may be off by one: left 285 against 286 passes, against 287 fails.
    for (auto [a, b] : {std::pair{here.left, there.left}, std::pair{here.top, there.top},
                        std::pair{here.right, there.right}, std::pair{here.bottom, there.bottom}})
      EXPECT_LE(std::abs(a - b), 1) << "a text box at (" << box.left << "," << box.top
                                    << "): its ink differs by " << std::abs(a - b) << " pixels";
  }
  // If every text were blank on both sides, the loop above would pass without having compared a
  // glyph.
  EXPECT_GT(inked, 0) << "no text showed in the window";
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, WindowPictureTest,
    testing::Values(
        PanelScript{"AClickInTheWindow",
                    "click window 0 200 380\npass\npng window 0 window0.png\n"},
        // The flight director switch through its placed box, a lever dragged by its
        // window's ident, crisp scaling and a coloured outside.
        PanelScript{
            "PlacedLinesNearestAndOutside",
            "sampling nearest\noutside 0x336699\nclick placed 0:00 19 69\nexpect block fdOn 1\n"
            "drag window MAIN_PANEL 625 487 625 440 626 400\ndrag placed "
            "QM_tharsis.throttles 73 150 73 60\npass 3\npng window 0 window0.png\n"}),
    [](const testing::TestParamInfo<PanelScript>& info) { return info.param.name; });

// ---- the simulator folder ----

struct Layout {
  const char* name;
  const char* programFolder;  // under the work folder: where panelhost.exe lies
  const char* gaugeFolder;    // where the modules lie
  const char* soundFolder;    // where Sound/Vexo_Click1.wav lies
  bool simDirOption;          // the sound folder given as --sim-dir
};

std::ostream& operator<<(std::ostream& out, const Layout& layout) { return out << layout.name; }

class SimulatorFolderTest : public WineTest, public testing::WithParamInterface<Layout> {};

// Run from a folder without a click file: the modules find it only in the simulator's folder.
TEST_P(SimulatorFolderTest, TheModulesOpenTheClickThereWhereverPanelhostRuns) {
  const std::filesystem::path program = Work() / GetParam().programFolder;
  const std::filesystem::path gauges = Work() / GetParam().gaugeFolder;
  const std::filesystem::path sound = Work() / GetParam().soundFolder / "Sound";
  for (const auto& folder : {program, gauges, sound, Work() / "elsewhere"})
    std::filesystem::create_directories(folder);
  // The program is copied because its place is what the layouts vary; WINDOWS_HOST run where it
  // lies would test the same folder each time.
  std::filesystem::copy_file(WINDOWS_HOST, program / "panelhost.exe",
                             std::filesystem::copy_options::overwrite_existing);
  for (const char* gauge : {"Vexo_EADI.gau", "QM_tharsis.throttles.gau"})
    std::filesystem::copy_file(std::filesystem::path(WINDOWS_GAUGE_DIR) / gauge, gauges / gauge,
                               std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(CLICK_SOUND_FILE, sound / "Vexo_Click1.wav",
                             std::filesystem::copy_options::overwrite_existing);
  // Removes a click file directly under the work folder, so that finding one there cannot pass for
  // finding the layout's. It follows the copy, so no layout may use the work folder itself as its
  // soundFolder.
  std::filesystem::remove_all(Work() / "Sound");
  std::ofstream(Work() / "elsewhere/click.panel")
      << "load Vexo_EADI\nclick Vexo_EADI FdOnSwitchArea\nexpect block fdOn 1\n";
  std::vector<std::string> arguments = {(program / "panelhost.exe").string(), "run", "click.panel",
                                        "--json"};
  if (GetParam().simDirOption)
    arguments.insert(arguments.end(), {"--sim-dir", (Work() / GetParam().soundFolder).string()});
  const Finished run = RunWine("click", arguments, Work() / "elsewhere");
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  const auto state = nlohmann::ordered_json::parse(run.out);
  // A run can exit 0 without having played, so the empty messages and the single play are what
  // show that the file was found.
  EXPECT_EQ(state["messages"].size(), 0u) << state["messages"].dump();
  EXPECT_EQ(Plays(state), 1) << run.out;
}

// The sound lies one folder above the program in the first layout (Sim/Gauges, Sim) and beside it
// in the second (Release). In the third the program's folder, Tool, does not lead to Sim, so only
// --sim-dir does.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SimulatorFolderTest,
    testing::Values(
        // The one above panelhost.exe's Gauges folder, where Wine's own search does not look.
        Layout{"TheSimulatorsGaugesFolder", "Sim/Gauges", "Sim/Gauges", "Sim", false},
        Layout{"TheReleaseFolder", "Release", "Release/Gauges", "Release", false},
        Layout{"GivenFolder", "Tool", "Tool/Gauges", "Sim", true}),
    [](const testing::TestParamInfo<Layout>& info) { return info.param.name; });

}  // namespace
}  // namespace wine_test
