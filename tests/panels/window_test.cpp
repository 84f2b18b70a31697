// SPDX-License-Identifier: MIT
// panelhost view PANEL.cfg as a real process on a private X display: two panel windows, real
// pointer and key events through xdotool, each window's screenshot, the window menu's keys and a
// live reload of the panel file.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "host/core/picture.h"
#include "tests/support/pictures.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/viewer/x_display.h"

namespace panel::test {
namespace {

using namespace std::chrono_literals;

// Written as 0xRRGGBB with a zero top byte: the screen pixels compared with it have been masked
// with 0xFFFFFF first, so a colour with alpha bits set would never match.
constexpr uint32_t kGrey = 0x404448;
// What shows where a panel background is pure black. The fixture's bitmap has such an area in rows
// 0 to 39, and the example panel has one around panel pixel (100, 50), the two places where the
// tests look for it.
constexpr uint32_t kOutside = 0x5A7FA8;

// Both windows place the same module. In window 0 it stands at its own size, 184 x 160, with its
// left edge at throttleX; in window 1 the last number, 276, is its width, so it is drawn at 276 /
// 184 = 1.5 times and fills the 276 x 240 window. Only throttleX varies, so writing the text again
// with another value moves one gauge and leaves the rest of the panel alone.
std::string PanelText(int throttleX) {
  return "[Window Titles]\nWindow00=Main Panel\nWindow01=Quadrant\n"
         "[Window00]\nfile=panel.bmp\nvisible=1\ngauge00=QM_tharsis.throttles, " +
         std::to_string(throttleX) +
         ", 100\n"
         "[Window01]\nsize_mm=276,240\nvisible=1\ngauge00=QM_tharsis.throttles, 0, 0, 276\n";
}

// The fields start at 0 and stay so when the tool's output lacks their line. The small display's
// cases also use width 0 to mean that no exact place is expected.
struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// Takes the bytes as they are, line ends included. A file that cannot be opened gives an empty
// string, not an error, so a wait on its contents just goes on.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Picks the KEY=VALUE lines out of xdotool's shell output by their start, so their order does not
// matter and other keys are passed over. "WIDTH=900" is cut after its 6 leading characters and
// gives 900. For tests that hold their own display instead of using the fixture.
Geometry GeometryOn(const XDisplay& display, const std::string& id) {
  const ToolResult shell = display.Tool({"/usr/bin/xdotool", "getwindowgeometry", "--shell", id});
  Geometry geometry;
  std::istringstream lines(shell.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("X=")) geometry.x = std::stoi(line.substr(2));
    if (line.starts_with("Y=")) geometry.y = std::stoi(line.substr(2));
    if (line.starts_with("WIDTH=")) geometry.width = std::stoi(line.substr(6));
    if (line.starts_with("HEIGHT=")) geometry.height = std::stoi(line.substr(7));
  }
  return geometry;
}

// A string, not a path, because it goes straight into argument lists and is joined into a script's
// text.
const std::string kJet =
    (std::filesystem::path(PANEL_TEST_SHARE_DIR) / "panels/jet/panel.cfg").string();

// Gives a test its own display, folder and running two-window viewer, so that nothing a test
// drags, hides or rewrites reaches the next one. The helpers go two ways: Ask() talks to the
// viewer over its control channel, while the xdotool calls and screenshots go through the X
// display as a user's would.
class PanelViewerWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a fatal failure in SetUp keeps googletest from running the test's body, so the
    // bodies can use display_ and viewer_ without checking them for null.
    if (auto missing = MissingXTools()) GTEST_SKIP() << *missing;
    display_ = std::make_unique<XDisplay>();
    // Pure black on top, the panel grey below.
    WriteBmp(folder_.Path() / "panel.bmp", 400, 300,
             [](int, int y) { return y < 40 ? 0u : kGrey; });
    panelFile_ = folder_.Path() / "panel.cfg";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file. It is therefore whole on disk before the viewer below starts and reads it.
    std::ofstream(panelFile_) << PanelText(20);
    viewer_ = std::make_unique<ViewerProcess>(
        *display_, std::vector<std::string>{panelFile_.string(), "--position", "0,0"}, kBuildDir,
        folder_.Path() / "viewer.stderr");
    ASSERT_NE(viewer_->WaitReady(), 0u) << "the viewer did not open its windows";
    // The answer looks like "ok 0=123 1=456": the first word is dropped and the part after each
    // '=' kept, giving {"123", "456"}. A hidden window has no entry, so a position in ids_ equals
    // the window's number only because both windows are visible here.
    std::istringstream windows(viewer_->Ask("windows"));
    std::string ok, entry;
    windows >> ok;
    while (windows >> entry) ids_.push_back(entry.substr(entry.find('=') + 1));
    ASSERT_EQ(ids_.size(), 2u) << "both windows are visible=1";
  }

  // Asked anew for each Shot(), so the cut follows the window to wherever it stands at that
  // moment.
  Geometry GeometryOf(const std::string& id) const {
    const ToolResult shell =
        display_->Tool({"/usr/bin/xdotool", "getwindowgeometry", "--shell", id});
    Geometry geometry;
    std::istringstream lines(shell.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("X=")) geometry.x = std::stoi(line.substr(2));
      if (line.starts_with("Y=")) geometry.y = std::stoi(line.substr(2));
      if (line.starts_with("WIDTH=")) geometry.width = std::stoi(line.substr(6));
      if (line.starts_with("HEIGHT=")) geometry.height = std::stoi(line.substr(7));
    }
    return geometry;
  }

  // A window's contents, cut from a screenshot of the display once the viewer has drawn.
  Framebuffer Shot(const std::string& id) {
    // The sync comes before the screenshot, or the picture could show the state before the last
    // change. EXPECT rather than ASSERT, because googletest's fatal checks need a function that
    // returns void.
    EXPECT_TRUE(viewer_->Ask("sync").starts_with("ok")) << "the viewer did not draw";
    const Framebuffer display = display_->Screenshot(folder_.Path());
    const Geometry at = GeometryOf(id);
    Framebuffer window(at.width, at.height);
    // Display pixel (at.x + x, at.y + y) becomes window pixel (x, y), without its top byte. Pixels
    // beyond the display's right or bottom edge are not copied and keep the value the new
    // Framebuffer was made with.
    for (int y = 0; y < at.height; ++y)
      for (int x = 0; x < at.width; ++x)
        if (at.x + x < display.width && at.y + y < display.height)
          window.pixels[static_cast<size_t>(y) * at.width + x] =
              display.At(at.x + x, at.y + y) & 0xFFFFFF;
    return window;
  }

  // Takes a panel pixel and gives the window pixel that shows it, so tests can name places in
  // panel coordinates whatever the window's scale. `window` is the number from the panel file,
  // such as "1", not the X id that Drag() and Shot() take. An answer without two numbers fails the
  // test and gives (-1, -1).
  std::pair<int, int> Where(const std::string& window, int x, int y) {
    const std::string answer =
        viewer_->Ask("where " + window + " " + std::to_string(x) + " " + std::to_string(y));
    int wx = -1, wy = -1;
    EXPECT_EQ(std::sscanf(answer.c_str(), "ok %d %d", &wx, &wy), 2) << answer;
    return {wx, wy};
  }

  // A press at `from`, a move halfway, then to `to` and a release, in window `id`'s own pixels,
  // through the display's real pointer. The tool's exit code.
  int Drag(const std::string& id, std::pair<int, int> from, std::pair<int, int> to) {
    // One xdotool run carries out the whole chain, so press, moves and release arrive in this
    // order from a single process. The halfway stop already has the target's column and the mean
    // of both rows: from row 192 to row 60 it is row 126. With --window the positions count from
    // the window's corner.
    return display_
        ->Tool({"/usr/bin/xdotool",
                "mousemove",
                "--window",
                id,
                std::to_string(from.first),
                std::to_string(from.second),
                "mousedown",
                "1",
                "mousemove",
                "--window",
                id,
                std::to_string(to.first),
                std::to_string((from.second + to.second) / 2),
                "mousemove",
                "--window",
                id,
                std::to_string(to.first),
                std::to_string(to.second),
                "mouseup",
                "1"})
        .exitCode;
  }

  // An answer that is not "ok" becomes an empty object instead of a parse exception. Indexing a
  // non-const json value fills a missing key with null, and null equals no number, so
  // State()["variables"]["128"] == 11263 is simply false and a surrounding WaitFor tries again.
  nlohmann::json State() {
    const std::string answer = viewer_->Ask("state");
    return answer.starts_with("ok ") ? nlohmann::json::parse(answer.substr(3))
                                     : nlohmann::json::object();
  }

  std::string Errors() const { return ReadText(folder_.Path() / "viewer.stderr"); }

  // The order of these members matters. They are destroyed from last to first, so the viewer
  // object goes before the folder that holds its panel and stderr files, and before the display it
  // was started on.
  std::unique_ptr<XDisplay> display_;
  TempFolder folder_;
  std::filesystem::path panelFile_;
  std::unique_ptr<ViewerProcess> viewer_;
  // X window ids kept as text, since they are handed back to xdotool as they came.
  std::vector<std::string> ids_;
};

TEST_F(PanelViewerWindows, TwoWindowsShowTheirPanelsAndShareTheDraggedLever) {
  EXPECT_EQ(display_->Tool({"/usr/bin/xdotool", "getwindowname", ids_[0]}).out, "Main Panel\n");
  EXPECT_EQ(display_->Tool({"/usr/bin/xdotool", "getwindowname", ids_[1]}).out, "Quadrant\n");
  // Both pictures are taken before the drag. mainBefore is the baseline that the comparisons after
  // the drag are made against, so it must not be taken later.
  const Framebuffer mainBefore = Shot(ids_[0]);
  const Framebuffer quadrant = Shot(ids_[1]);
  ASSERT_EQ(mainBefore.width, 400);
  ASSERT_EQ(mainBefore.height, 300);
  EXPECT_EQ(quadrant.width, 276);
  EXPECT_EQ(quadrant.height, 240);
  EXPECT_EQ(mainBefore.At(200, 10), kOutside) << "the panel's pure black shows the outside";
  EXPECT_EQ(mainBefore.At(300, 200), kGrey);

  // Pull lever 1 forward in the quadrant window, drawn at 1.5 times its size: gauge point
  // (23, 128) to (23, 40), as in the gauge's own pixels.
  const auto press = Where("1", 34, 192);
  // Divided by the scale of 1.5, rows 192 and 60 are gauge rows 128 and 40, and column 34 is 22.7,
  // within a pixel of the gauge's 23.
  const auto top = Where("1", 34, 60);
  // With the release on gauge row 40 the lever's variable should be 120 * 20479 / 160 = 15359 in
  // whole numbers, less 4096: the 11263 waited for below.
  ASSERT_EQ(Drag(ids_[1], press, top), 0);
  // Row 40 of the 160-row quadrant: (160 - 40) * 20479 / 160 - 4096.
  ASSERT_TRUE(WaitFor([&] { return State()["variables"]["128"] == 11263; }))
      << "the drag did not reach engine 1's throttle: " << State()["variables"];
  // The main window's placement of the same module shows the lever moved too.
  const Framebuffer mainAfter = Shot(ids_[0]);
  // Columns 20 to 65 are the first quarter of the 184-column box, lever 1's strip. A comparison
  // adds 1 for a pixel that differs, so more than 200 of the strip's 46 * 160 = 7360 pixels must
  // have changed.
  int changed = 0;
  for (int y = 100; y < 260; ++y)
    for (int x = 20; x < 66; ++x) changed += mainAfter.At(x, y) != mainBefore.At(x, y);
  EXPECT_GT(changed, 200) << "lever 1 did not move in the main window";
  // Runs over columns 113 to 203, up to the box's right edge. The 47 columns next to lever 1's
  // strip belong to neither count. ASSERT ends the test at the first pixel that differs, which
  // avoids thousands of failures for one moved lever.
  for (int y = 100; y < 260; ++y)
    for (int x = 66 + 47; x < 20 + 184; ++x)
      ASSERT_EQ(mainAfter.At(x, y), mainBefore.At(x, y)) << "another lever moved at " << x;
  // At rest a pass sends nothing to the windows' textures.
  EXPECT_TRUE(WaitFor([&] {
    // Polled, because a pass that still had something to send reports a count above 0. The sync
    // lets a pass finish before its count is read.
    viewer_->Ask("sync");
    return State()["uploadedPixels"] == 0;
  })) << "uploaded "
      << State()["uploadedPixels"] << " pixels with nothing moving";
}

TEST_F(PanelViewerWindows, ALeverDraggedBelowItsBoxReachesItsStop) {
  // Lever 1 in the main window, where the quadrant is at its own size at 20,100 (rows 100 to
  // 259): pressed on gauge row 128, released below the box, then above it.
  const struct {
    int toY;  // in the window's own pixels
    // The ends of the same scale. The box covers rows 100 to 259, so rows 275 and 299 lie below it
    // and count as the bottom, 0 - 4096 = -4096. Row 60 lies above it and counts as the top, 20479
    // - 4096 = 16383. A release outside the box must not carry the value past either end.
    int throttle;
  } cases[] = {{275, -4096}, {299, -4096}, {60, 16383}};
  // Drawn once: the window is on the display and takes the pointer.
  EXPECT_EQ(Shot(ids_[0]).At(300, 200), kGrey);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toY);
    // Gauge point (23, 128) with the box's corner (20, 100) added.
    const auto press = Where("0", 43, 228);
    const auto end = Where("0", 43, c.toY);
    ASSERT_EQ(Drag(ids_[0], press, end), 0);
    ASSERT_TRUE(WaitFor([&] { return State()["variables"]["128"] == c.throttle; }))
        << "the drag did not reach the stop: " << State()["variables"]["128"];
  }
}

TEST_F(PanelViewerWindows, ShiftAndANumberHidesAndShowsAWindow) {
  // The keys go to window 0 both times: it stays open while window 1 is hidden, so it can still
  // receive the one that brings window 1 back. An ASSERT inside the lambda leaves the lambda, not
  // the test.
  auto key = [&](const char* name) {
    ASSERT_EQ(display_->Tool({"/usr/bin/xdotool", "key", "--window", ids_[0], name}).exitCode, 0);
  };
  key("shift+2");
  // The space in " 1=" ties the match to the start of an entry, so an entry for a window 11 could
  // not be taken for window 1.
  ASSERT_TRUE(WaitFor([&] { return viewer_->Ask("windows").find(" 1=") == std::string::npos; }))
      << "shift+2 did not hide the second window";
  key("shift+2");
  EXPECT_TRUE(WaitFor([&] { return viewer_->Ask("windows").find(" 1=") != std::string::npos; }))
      << "shift+2 did not show it again";
}

TEST_F(PanelViewerWindows, AChangedPanelFileIsTakenUpWithoutARestart) {
  const Framebuffer before = Shot(ids_[0]);
  // Column 250 lies right of the gauge's old box, columns 20 to 203, so the background shows there
  // until the gauge moves.
  ASSERT_EQ(before.At(250, 150), kGrey);
  // At 200 the box covers columns 200 to 383: column 250 is now inside it and column 30 is free.
  // The viewer is not told of the change; it has to notice the file by itself.
  std::ofstream(panelFile_) << PanelText(200);
  // box[0] is the left edge of the first gauge of window 0. Waiting for the state to report it
  // shows that the reload is done before the picture is taken.
  ASSERT_TRUE(WaitFor([&] { return State()["windows"][0]["gauges"][0]["box"][0] == 200; }, 15s))
      << "the moved gauge was not reloaded";
  const Framebuffer after = Shot(ids_[0]);
  EXPECT_NE(after.At(250, 150), kGrey) << "the gauge is not drawn at its new place";
  EXPECT_EQ(after.At(30, 150), kGrey) << "the gauge is still drawn at its old place";
  // A file cut short as an editor saves it, or one that no longer holds a window, keeps the panel
  // and its windows as they were, and says why.
  const std::string windows = viewer_->Ask("windows");
  for (const char* text : {"", "[Window Titles]\nWindow00=Main Panel\n"}) {
    SCOPED_TRACE(text);
    const std::string before = Errors();
    // Counted before the file is rewritten, since a message that came sooner would be taken for an
    // old one. Counting line ends rather than bytes makes the wait last until the new line is
    // complete, which the cut of the last line below depends on.
    const auto said = std::count(before.begin(), before.end(), '\n');
    // Opening the stream already truncates the file, so the empty text does leave an empty file
    // behind.
    std::ofstream(panelFile_) << text;
    ASSERT_TRUE(WaitFor(
        [&] {
          const std::string errors = Errors();
          return std::count(errors.begin(), errors.end(), '\n') > said;
        },
        15s))
        << "the changed file was not read";
    const std::string errors = Errors();
    // The text ends in a line end, so the search for the one before it starts a character earlier.
    // In "a\nbc\n" it starts at index 3, finds index 1 and leaves "bc\n". With a single line
    // nothing is found, and npos + 1 wraps to 0, which keeps the whole text.
    const std::string last = errors.substr(errors.rfind('\n', errors.size() - 2) + 1);
    EXPECT_TRUE(last.starts_with("panelhost view: " + panelFile_.string())) << last;
    EXPECT_EQ(last.find("reloaded"), std::string::npos) << last;
    EXPECT_EQ(viewer_->Ask("windows"), windows) << "the windows were closed";
    // 200 comes from the last good reload and not from the start of the test, so a fall back to
    // the first panel, at 20, would fail here as well.
    EXPECT_EQ(State()["windows"][0]["gauges"][0]["box"][0], 200);
  }
  EXPECT_TRUE(viewer_->Running());
}

TEST_F(PanelViewerWindows, TheInspectorOpensOnIAndItsEditsReachThePanel) {
  ASSERT_EQ(display_->Tool({"/usr/bin/xdotool", "key", "--window", ids_[0], "i"}).exitCode, 0);
  std::string inspector;
  // The search prints an id per line and the first is taken. While there is no such window the
  // output is empty and the wait goes on.
  ASSERT_TRUE(WaitFor([&] {
    const std::string found =
        display_->Tool({"/usr/bin/xdotool", "search", "--name", "panelhost inspector"}).out;
    inspector = found.substr(0, found.find('\n'));
    return !inspector.empty();
  })) << "no inspector window";
  ASSERT_TRUE(viewer_->Ask("sync").starts_with("ok"));
  // Takes the arguments by value because it puts the tool's path in front of them. The sync after
  // each call gives the viewer time to handle the event before the next one depends on it, such as
  // typing after a click into a field.
  auto xdotool = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/usr/bin/xdotool");
    ASSERT_EQ(display_->Tool(arguments).exitCode, 0);
    viewer_->Ask("sync");
  };
  auto at = [&](int x, int y) {
    return std::vector<std::string>{"mousemove",       "--window", inspector, std::to_string(x),
                                    std::to_string(y), "click",    "1"};
  };
  // As in the gauge viewer: the variable filter under the tabs, then, filtered to the variable
  // the quadrant's first lever reads,
  // its field in the table's first row. A starved run can drop an event; the test types again.
  bool reached = false;
  // An attempt can be repeated from any state: ctrl+a selects what the field holds, so the typing
  // replaces it instead of adding to the digits of the attempt before. The filter has to come
  // first, because it is what puts the wanted variable into the table's first row.
  for (int attempt = 0; attempt < 3 && !reached; ++attempt) {
    xdotool(at(240, 126));
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "20", "128"});
    xdotool(at(360, 191));
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "20", "5000"});
    xdotool({"key", "Return"});
    // Read back over the control channel rather than from the inspector's own field, which shows
    // that the value reached the panel itself. The wait is short so that a lost event costs 4
    // seconds before the next attempt.
    reached = WaitFor([&] { return viewer_->Ask("get 128") == "ok 5000"; }, 4s);
  }
  EXPECT_TRUE(reached) << "engine 1's throttle typed into the inspector did not reach the panel";
  // Keys typed into the inspector are its own: the panel windows are still open.
  EXPECT_NE(viewer_->Ask("windows").find(" 1="), std::string::npos);
  EXPECT_TRUE(viewer_->Running());
}

TEST_F(PanelViewerWindows, AReloadThatAsksTooMuchOrLeadsNowhereKeepsThePanelAndSaysWhere) {
  const std::filesystem::path errors = folder_.Path() / "viewer.stderr";
  // The link's target is its own name in the same folder, so following it never ends and opening
  // it fails with ELOOP, the error whose Linux text the second case expects.
  std::filesystem::create_symlink("loop.bmp", folder_.Path() / "loop.bmp");
  const std::string header = "[Window Titles]\nWindow00=Main Panel\n[Window00]\n";
  struct Case {
    std::string lines;
    std::string says;
  } cases[] = {
      {"size_mm=1000000,1000000\n",
       panelFile_.string() + ":4: size_mm makes a window of 1000000x1000000 pixels"},
      {"file=loop.bmp\n", panelFile_.string() + ":4: " + (folder_.Path() / "loop.bmp").string() +
                              ": cannot read the bitmap: Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    std::ofstream(panelFile_) << header << c.lines;
    // The two messages differ after ":4: ", so the first case's message, still in the file, cannot
    // satisfy the second case's wait.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(errors).find(c.says) != std::string::npos; }, 15s))
        << ReadFile(errors);
    EXPECT_TRUE(viewer_->Running());
    // 20 is the place from the panel file SetUp() wrote, the last one that loaded.
    EXPECT_EQ(State()["windows"][0]["gauges"][0]["box"][0], 20) << "the panel did not stay";
  }
}

TEST_F(PanelViewerWindows, APlayingScriptPlaysAgainWhenItChanges) {
  // A second viewer of the same panel, playing a script.
  viewer_.reset();
  const auto script = folder_.Path() / "play.panel";
  std::ofstream(script) << "set 61 120\nwait 600\n";
  viewer_ = std::make_unique<ViewerProcess>(
      *display_, std::vector<std::string>{panelFile_.string(), "--script", script.string()},
      kBuildDir, folder_.Path() / "viewer.stderr");
  ASSERT_NE(viewer_->WaitReady(), 0u);
  // Seen before the script is rewritten. Otherwise the viewer might read only the second text, and
  // 240 would not show that a playing script was taken up again.
  ASSERT_TRUE(WaitFor([&] { return State()["variables"]["61"] == 120; }));
  // Exactly as long as the first text, so comparing file sizes alone would not reveal the change.
  // The long wait keeps the script in play while it is replaced.
  std::ofstream(script) << "set 61 240\nwait 600\n";
  EXPECT_TRUE(WaitFor([&] { return State()["variables"]["61"] == 240; }, 15s))
      << "the changed script did not play";
}

TEST(PanelViewerExample, AMissingDisplayIsRefused) {
  if (auto missing = MissingXTools()) GTEST_SKIP() << *missing;
  XDisplay display;
  TempFolder folder;
  const auto errors = folder.Path() / "viewer.stderr";
  ViewerProcess viewer(
      display,
      {(std::filesystem::path(PANEL_TEST_SHARE_DIR) / "panels/jet/panel.cfg").string(), "--display",
       "3"},
      kBuildDir, errors);
  // 0 means that no window opened. The viewer is expected to give up at start, so here this is the
  // wanted result.
  EXPECT_EQ(viewer.WaitReady(120s), 0u);
  EXPECT_TRUE(WaitFor([&] { return !viewer.Running(); }));
  // The process has already ended at this point; Quit() is used for the exit code it hands back.
  EXPECT_EQ(viewer.Quit(), 2);
  std::ifstream in(errors);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("--display 3: there is no such display (1 found, numbered from 0)"),
            std::string::npos)
      << text;
}

TEST(PanelViewerExample, ARecordedFlightFeedsThePanel) {
  if (auto missing = MissingXTools()) GTEST_SKIP() << *missing;
  XDisplay display;
  TempFolder folder;
  const auto recording =
      std::filesystem::path(PANEL_TEST_SOURCE_DIR) / "tests/feed/fixtures/turn-heading-hold.rec";
  ViewerProcess viewer(
      display,
      {(std::filesystem::path(PANEL_TEST_SHARE_DIR) / "panels/jet/panel.cfg").string(), "--feed",
       "file:" + recording.string(), "--protocol",
       (recording.parent_path() / "protocol.xml").string(), "--replay-clock", "panel"},
      kBuildDir, folder.Path() / "viewer.stderr");
  ASSERT_NE(viewer.WaitReady(), 0u);
  // Declared outside the wait so that the last good state is still there afterwards, both for the
  // failure message and for the check of variable 80. An answer that is not "ok" leaves it as it
  // was.
  nlohmann::json state;
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::string answer = viewer.Ask("state");
        if (answer.starts_with("ok ")) state = nlohmann::json::parse(answer.substr(3));
        return state.contains("feed") && state["feed"]["records"] > 100;
      },
      30s))
      << state.dump();
  EXPECT_NE(state["variables"]["80"], 0) << "the recorded bank did not reach the panel";
}

// The shipped example as a designer opens it: only its visible window, fitted to any size.
TEST(PanelViewerExample, TheExamplePanelFitsAResizedWindowAndTakesClicks) {
  if (auto missing = MissingXTools()) GTEST_SKIP() << *missing;
  XDisplay display;
  TempFolder folder;
  ViewerProcess viewer(
      display, {(std::filesystem::path(PANEL_TEST_SHARE_DIR) / "panels/jet/panel.cfg").string()},
      kBuildDir, folder.Path() / "viewer.stderr");
  // WaitReady() gives the window's X id as a number, with 0 for none, hence the comparison with
  // "0" once it is text.
  const std::string id = std::to_string(viewer.WaitReady());
  ASSERT_NE(id, "0");
  ASSERT_EQ(viewer.Ask("windows"), "ok 0=" + id) << "only the visible window opens";
  EXPECT_EQ(display.Tool({"/usr/bin/xdotool", "getwindowname", id}).out, "Main Panel\n");
  // Its position=7: at the bottom of the 1920 x 1080 display, in the middle.
  const std::string geometry =
      display.Tool({"/usr/bin/xdotool", "getwindowgeometry", "--shell", id}).out;
  // (1920 - 900) / 2 = 510 puts the window in the middle, and 1080 - 540 = 540 puts its last row
  // on the display's last row.
  EXPECT_NE(geometry.find("X=510\nY=540\nWIDTH=900\nHEIGHT=540"), std::string::npos) << geometry;
  // Half as large again as the panel: 1350 x 810 for 900 x 540.
  ASSERT_EQ(display.Tool({"/usr/bin/xdotool", "windowsize", id, "1350", "810"}).exitCode, 0);
  // Gives (-1, -1) for an answer that does not parse and does not fail the test, so it can be
  // polled while the window is still being resized.
  auto where = [&](int x, int y) {
    int wx = -1, wy = -1;
    std::sscanf(viewer.Ask("where 0 " + std::to_string(x) + " " + std::to_string(y)).c_str(),
                "ok %d %d", &wx, &wy);
    return std::pair{wx, wy};
  };
  // At 1.5 times, the middle of panel pixel (899, 539) lies at (1349.25, 809.25), in the last
  // pixel of a 1350 x 810 window. The resize reaches the viewer some time after xdotool returns,
  // so this is waited for before places are computed for the click.
  ASSERT_TRUE(WaitFor([&] {
    return where(900 - 1, 540 - 1) == std::pair{1349, 809};
  })) << "the panel does not fill the resized window";
  // The flight director switch: gauge pixel (25, 90), on the panel at 40 + 25 * 330 / 430.
  const auto at = where(40 + 19, 210 + 69);
  // The row is found like the column: 90 * 315 / 411 is 69, added to the box's top edge at 210.
  // The click goes to the place as where() gives it for the enlarged window, so it also tests the
  // way back from window to gauge pixels.
  ASSERT_EQ(display
                .Tool({"/usr/bin/xdotool", "mousemove", "--window", id, std::to_string(at.first),
                       std::to_string(at.second), "click", "1"})
                .exitCode,
            0);
  // A null value when the answer is not "ok": it does not equal 1, so the wait goes on.
  auto fdOn = [&] {
    const std::string answer = viewer.Ask("state");
    return answer.starts_with("ok ") ? nlohmann::json::parse(answer.substr(3))["block"]["fdOn"]
                                     : nlohmann::json();
  };
  EXPECT_TRUE(WaitFor([&] { return fdOn() == 1; })) << "the click did not reach the switch";
  EXPECT_TRUE(viewer.Ask("sync").starts_with("ok"));
  const auto file = folder.Path() / "window.png";
  ASSERT_EQ(display.Tool({"/usr/bin/import", "-window", id, file.string()}).exitCode, 0);
  const Framebuffer shot = ReadPng(file);
  ASSERT_EQ(shot.width, 1350);
  const auto windscreen = where(100, 50);
  EXPECT_EQ(shot.At(windscreen.first, windscreen.second) & 0xFFFFFF, kOutside);
  // The attitude director's sphere, blue above its horizon, at its placed box scaled 1.5.
  const auto sky = where(40 + 206 * 330 / 430, 210 + 130 * 315 / 411);
  // The division is whole: 206 * 330 / 430 is 158 and 130 * 315 / 411 is 99, so the point is panel
  // pixel (198, 309). Comparing the blue byte with the red one leaves the exact shade open, which
  // scaling can change.
  const uint32_t blue = shot.At(sky.first, sky.second);
  EXPECT_GT(blue & 0xFF, (blue >> 16) & 0xFF) << std::hex << blue;
  EXPECT_EQ(viewer.Quit(), 0);
}

// What a viewer run without a control channel says on stderr and exits with.
struct Outcome {
  int exitCode = -1;
  std::string errors;
};

// The last argument, false, starts the viewer without a control channel, so it cannot be asked to
// quit and must end by itself. If it is still running after 20 seconds the test fails, and
// Terminate() below then ends it.
Outcome RunToItsEnd(const XDisplay& display, const TempFolder& folder,
                    const std::vector<std::string>& arguments) {
  const auto errors = folder.Path() / "viewer.stderr";
  ViewerProcess viewer(display, arguments, kBuildDir, errors, {}, false);
  EXPECT_TRUE(WaitFor([&] { return !viewer.Running(); }, 20s)) << "the viewer is still running";
  // The values in braces are evaluated from left to right, so the errors are read after the
  // process has ended and the text is complete.
  return {viewer.Terminate(120s), ReadText(errors)};
}

TEST(PanelViewerExample, APanelWithNothingToShowSaysSoAndExitsTwo) {
  if (auto missing = MissingXTools()) GTEST_SKIP() << *missing;
  XDisplay display;
  TempFolder folder;
  const auto hidden = folder.Write("hidden.cfg",
                                   "[Window Titles]\nWindow00=Main\nWindow01=Quadrant\n"
                                   "[Window00]\nsize_mm=100,100\nvisible=0\n"
                                   "[Window01]\nsize_mm=100,100\nvisible=0\n");
  // Both windows have a valid size, which leaves visible=0 as the reason that nothing can be
  // shown.
  const Outcome outcome = RunToItsEnd(display, folder, {hidden.string()});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_NE(outcome.errors.find(hidden.string() + ": nothing to show: none of its 2 windows is "
                                                  "visible"),
            std::string::npos)
      << outcome.errors;
}

TEST(PanelViewerExample, EndsCleanlyOnAStopSignalOrTheEndOfItsInput) {
  if (auto missing = MissingXTools()) GTEST_SKIP() << *missing;
  XDisplay display;
  struct Case {
    const char* what;
    bool control;
    int signal;  // 0: the control input ends
    // A stop by signal is reported the way shells do, as 128 plus the signal's number: 143 for
    // SIGTERM and 130 for SIGINT on Linux. The end of the input is an ordinary end, 0.
    int exitCode;
  };
  const Case cases[] = {{"SIGTERM under control", true, SIGTERM, 128 + SIGTERM},
                        {"SIGINT under control", true, SIGINT, 128 + SIGINT},
                        {"SIGTERM", false, SIGTERM, 128 + SIGTERM},
                        {"input closed", true, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so the stderr file holds this run's lines alone and the count of
    // "stopped by" below is not mixed up with an earlier case.
    TempFolder folder;
    const auto errors = folder.Path() / "viewer.stderr";
    ViewerProcess viewer(display, {kJet}, kBuildDir, errors, {}, c.control);
    if (c.control) {
      ASSERT_NE(viewer.WaitReady(), 0u);
      ASSERT_TRUE(viewer.Ask("sync").starts_with("ok"));
    } else {
      // Without a channel: up once its window is on the display.
      ASSERT_TRUE(WaitFor(
          [&] {
            return !display.Tool({"/usr/bin/xdotool", "search", "--name", "Main Panel"})
                        .out.empty();
          },
          20s));
    }
    const int code = c.signal ? viewer.Signal(c.signal, 120s) : viewer.CloseInput(120s);
    EXPECT_EQ(code, c.exitCode) << ReadText(errors);
    if (c.signal) {
      const std::string said = ReadText(errors);
      const size_t stopped = said.find("stopped by SIG");
      EXPECT_NE(stopped, std::string::npos) << said;
      // The second search starts one character after the first match, so it finds a repeat and not
      // the same message again.
      EXPECT_EQ(said.find("stopped by", stopped + 1), std::string::npos) << "said twice: " << said;
    }
  }
}

TEST(PanelViewerExample, ControlLinesAreCheckedSharedWithTheGaugeViewerAndTheStateIsUtf8) {
  if (auto missing = MissingXTools()) GTEST_SKIP() << *missing;
  XDisplay display;
  TempFolder folder;
  // A title in Latin-1, as older editors save it.
  const auto file = folder.Write("latin.cfg",
                                 "[Window Titles]\nWindow00=Caf\xE9\n"
                                 "[Window00]\nsize_mm=100,100\nvisible=1\n");
  ViewerProcess viewer(display, {file.string()}, kBuildDir, folder.Path() / "viewer.stderr");
  ASSERT_NE(viewer.WaitReady(), 0u);
  struct Case {
    std::string line;
    std::string answer;  // what the answer starts with
  };
  // The lines run in this order in one session and some rely on earlier ones: "get 61" reads what
  // the set before it stored, and "step" comes while the panel is paused. The lines after the
  // 100,000 character one also show that the rest of an overlong line is not taken for a command.
  // The escape byte in the unknown command must come back as the printable text \x1B.
  const Case cases[] = {
      {"where 0 abc 1", "error: x must be a whole number from -1048576 to 1048576, not \"abc\""},
      {"where 0 1 99999999999", "error: y must be a whole number"},
      {"where 0 1", "error: usage: where WINDOW X Y"},
      {"where 0 1 2", "ok "},
      {std::string(100'000, 'x'), "error: a line longer than 65536 bytes"},
      {"stat\x1B[2J", "error: unknown command \"stat\\x1B[2J\""},
      // The lines of the gauge viewer's session, spoken here too.
      {"set 61 120", "ok 120"},
      {"get 61", "ok 120"},
      {"pause", "ok"},
      {"step", "ok pass "},
      {"rate 0", "error: a rate must be from 0.1 to 1000"},
      {"script /dev/zero",
       "error: /dev/zero: cannot read the script: it is a device, not a regular file"},
      {"run", "ok"},
      {"state", "ok {"},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters, or a failure would print the whole overlong line.
    SCOPED_TRACE(c.line.substr(0, 40));
    EXPECT_TRUE(viewer.Ask(c.line).starts_with(c.answer)) << c.answer;
  }
  const std::string state = viewer.Ask("state");
  ASSERT_TRUE(state.starts_with("ok ")) << state;
  // nlohmann's parser throws on text that is not valid UTF-8, so parsing is itself a check. The
  // title's single byte E9 is no valid sequence, and the state has to carry U+FFFD in its place.
  const nlohmann::json json = nlohmann::json::parse(state.substr(3));
  EXPECT_EQ(json["windows"][0]["title"], "Caf\uFFFD");
  EXPECT_EQ(viewer.Quit(), 0);
}

// The resident memory of a process, in bytes.
size_t ResidentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  // The kernel gives the value in kB: "VmRSS:  2048 kB" is read as 2048, since stoull skips the
  // blanks and stops at the unit, and becomes 2097152 bytes.
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  // Also the result when the process is gone and its status file cannot be opened, which is why
  // the caller checks for a value above 0.
  return 0;
}

TEST(PanelViewerReload, ManyReloadsKeepTheMemoryFlat) {
  if (auto missing = MissingXTools()) GTEST_SKIP() << *missing;
  XDisplay display;
  TempFolder folder;
  // A background of 7.7 MB once decoded: a reload that kept it would show.
  WriteBmp(folder.Path() / "panel.bmp", 1600, 1200, [](int, int) { return kGrey; });
  const auto file = folder.Path() / "panel.cfg";
  auto write = [&](int x) {
    std::ofstream(file) << "[Window Titles]\nWindow00=Main\n[Window00]\nfile=panel.bmp\n"
                           "gauge00=QM_tharsis.throttles, "
                        << x << ", 100\n";
  };
  write(0);
  // A sanitizer build holds freed blocks back in its quarantine, which would look like kept
  // panels: the viewer frees them at once here. (A plain build ignores the variable.)
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Copied before setenv(), which may overwrite or move the text that getenv() points to. After
  // that the pointer serves only to tell whether the variable was set at all.
  const std::string sanitizerOptions = asan ? asan : "";
  ::setenv("ASAN_OPTIONS", (sanitizerOptions + ":quarantine_size_mb=0").c_str(), 1);
  // The changed variable has to be in place when the process starts, because it is inherited then.
  // It is put back right after, so processes started later from this test program do not get it.
  ViewerProcess viewer(display, {file.string()}, kBuildDir, folder.Path() / "viewer.stderr");
  if (asan)
    ::setenv("ASAN_OPTIONS", sanitizerOptions.c_str(), 1);
  else
    ::unsetenv("ASAN_OPTIONS");
  ASSERT_NE(viewer.WaitReady(), 0u);
  // Writes the new place and waits until the state reports it. Since x differs from the place
  // before, the old panel cannot satisfy the wait, and a reload is finished before the next one is
  // asked for.
  auto reload = [&](int x) {
    write(x);
    return WaitFor(
        [&] {
          const std::string answer = viewer.Ask("state");
          return answer.starts_with("ok ") &&
                 nlohmann::json::parse(answer.substr(3))["windows"][0]["gauges"][0]["box"][0] == x;
        },
        15s);
  };
  // Three reloads before the first measurement, so that memory taken once by the first reloads
  // counts in the baseline and not as growth.
  for (int x = 1; x <= 3; ++x) ASSERT_TRUE(reload(x));
  const size_t before = ResidentBytes(viewer.Pid());
  for (int x = 4; x <= 24; ++x) ASSERT_TRUE(reload(x)) << "reload " << x;
  const size_t after = ResidentBytes(viewer.Pid());
  ASSERT_GT(before, 0u);
  // Twenty-one backgrounds kept would be 160 MB more.
  EXPECT_LT(after, before + (40u << 20)) << "from " << before << " to " << after << " bytes";
  EXPECT_EQ(viewer.Quit(), 0);
}

// A UDP port on the loopback that nothing sends to.
int SilentPort() {
  const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
  // Zeroed, so sin_port is 0 and bind() lets the system choose a free port. getsockname() then
  // tells which one it was, and the socket is closed to leave the port to the viewer.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // getsockname() reads this as the room available and writes the length used back into it, so it
  // cannot be a constant.
  socklen_t length = sizeof address;
  ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(socket);
  return ntohs(address.sin_port);
}

TEST(PanelViewerExample, AFeedWithoutRecordsShowsItsBannerOnTheWindow) {
  if (auto missing = MissingXTools()) GTEST_SKIP() << *missing;
  XDisplay display;
  TempFolder folder;
  ViewerProcess viewer(display, {kJet, "--feed", "udp://127.0.0.1:" + std::to_string(SilentPort())},
                       kBuildDir, folder.Path() / "viewer.stderr");
  const std::string id = std::to_string(viewer.WaitReady());
  ASSERT_NE(id, "0");
  ASSERT_TRUE(viewer.Ask("sync").starts_with("ok"));
  const auto file = folder.Path() / "window.png";
  ASSERT_EQ(display.Tool({"/usr/bin/import", "-window", id, file.string()}).exitCode, 0);
  const Framebuffer shot = ReadPng(file);
  // The banner's red over the windscreen's outside, in its top-left corner.
  int red = 0;
  // The area is 20 rows of 56 pixels, 1120 in all. Asking for more than 400 leaves room for the
  // banner's lettering, whose pixels have other colours.
  for (int y = 4; y < 24; ++y)
    for (int x = 4; x < 60; ++x) red += (shot.At(x, y) & 0xFFFFFF) == 0xAA1414;
  EXPECT_GT(red, 400) << "no banner: " << std::hex << shot.At(6, 6);
  EXPECT_EQ(shot.At(100, 50) & 0xFFFFFF, kOutside) << "the banner covers more than its corner";
}

// A display smaller than the example panel at twice its size, without a window manager.
TEST(PanelViewerSmallDisplay, WindowsFitTheDisplayAndFullscreenCoversIt) {
  if (auto missing = MissingXTools()) GTEST_SKIP() << *missing;
  XDisplay display("1280x1024x24");
  struct Case {
    std::vector<std::string> arguments;
    Geometry expected;              // width 0: anywhere inside the display
    std::pair<int, int> lastPixel;  // where the panel's bottom-right pixel shows, or -1
  };
  // The narrower fit decides: 1280 / 900 is 1.42 and 1024 / 540 is 1.90, so the width sets the
  // scale and the last panel row lands on 128 + 768 - 1 = 895. Twice the size would be 1800 x
  // 1080, larger than the display both ways, so that case asks only for a window that fits.
  const Case cases[] = {
      // 900 x 540 fitted into 1280 x 1024: 1280 x 768, 128 pixels above and below.
      {{kJet, "--fullscreen"}, {0, 0, 1280, 1024}, {1279, 895}},
      {{kJet, "--scale", "2"}, {}, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    TempFolder folder;
    ViewerProcess viewer(display, c.arguments, kBuildDir, folder.Path() / "viewer.stderr");
    const std::string id = std::to_string(viewer.WaitReady());
    ASSERT_NE(id, "0");
    ASSERT_TRUE(viewer.Ask("sync").starts_with("ok"));
    const Geometry at = GeometryOn(display, id);
    if (c.expected.width > 0) {
      EXPECT_EQ(at.x, c.expected.x);
      EXPECT_EQ(at.y, c.expected.y);
      EXPECT_EQ(at.width, c.expected.width);
      EXPECT_EQ(at.height, c.expected.height);
    }
    EXPECT_GE(at.x, 0);
    EXPECT_GE(at.y, 0);
    EXPECT_LE(at.x + at.width, 1280);
    EXPECT_LE(at.y + at.height, 1024);
    int x = -1, y = -1;
    ASSERT_EQ(std::sscanf(viewer.Ask("where 0 899 539").c_str(), "ok %d %d", &x, &y), 2);
    if (c.lastPixel.first >= 0) {
      EXPECT_EQ(std::pair(x, y), c.lastPixel);
    }
    // Checked for both cases: even where no exact place is given, the panel's last pixel must lie
    // inside its window, which a picture larger than the window would fail.
    EXPECT_LT(x, at.width);
    EXPECT_LT(y, at.height);
    // What the window shows is the panel fitted: its windscreen's outside at the top centre.
    const auto file = folder.Path() / "window.png";
    ASSERT_EQ(display.Tool({"/usr/bin/import", "-window", id, file.string()}).exitCode, 0);
    const Framebuffer shot = ReadPng(file);
    ASSERT_EQ(shot.width, at.width);
    int wx = -1, wy = -1;
    ASSERT_EQ(std::sscanf(viewer.Ask("where 0 100 50").c_str(), "ok %d %d", &wx, &wy), 2);
    EXPECT_EQ(shot.At(wx, wy) & 0xFFFFFF, kOutside);
    EXPECT_EQ(viewer.Quit(), 0);
  }
}

TEST(PanelViewerExample, WithoutASoundDeviceTheSoundsPlaySilently) {
  if (auto missing = MissingXTools()) GTEST_SKIP() << *missing;
  XDisplay display;
  TempFolder folder;
  const auto errors = folder.Path() / "viewer.stderr";
  // SDL picks its audio driver by this variable, and a name it does not know makes opening a
  // device fail, whatever hardware the machine has.
  ViewerProcess viewer(display, {kJet}, kBuildDir, errors, {{"SDL_AUDIODRIVER", "nosuchdriver"}});
  ASSERT_NE(viewer.WaitReady(), 0u);
  const std::string state = viewer.Ask("state");
  ASSERT_TRUE(state.starts_with("ok ")) << state;
  // The missing device must not reach the modules: one that was told of it would put up a message,
  // and the list would not be empty.
  EXPECT_EQ(nlohmann::json::parse(state.substr(3))["messages"], nlohmann::json::array())
      << "a module said it has no sound";
  const std::string said = ReadText(errors);
  EXPECT_NE(said.find("panelhost view: no sound device opens here"), std::string::npos) << said;
  EXPECT_EQ(viewer.Quit(), 0);
}

// The answer's shape: "ok" and its words, each a whole number where the pattern says '#', a word
// that starts so where it ends in '*', any more words where it ends in "..."; or "error: " and
// the pattern's text.
bool ShapedAs(const std::string& answer, const std::string& shape) {
  // Walks both texts word by word. "ok # #" accepts "ok 12 -3" but neither "ok 12" nor "ok 1 2 3",
  // and "ok 0=* ..." accepts "ok 0=123 1=456".
  std::istringstream want(shape), got(answer);
  std::string a, b;
  // Error texts are compared as a plain prefix and not by words, so a '#' or '*' in them has no
  // special meaning.
  if (shape.starts_with("error: ")) return answer.starts_with(shape);
  while (want >> a) {
    if (a == "...") return true;
    // The answer ran out of words before the shape did.
    if (!(got >> b)) return false;
    if (a == "#") {
      if (b.empty() || b.find_first_not_of("-0123456789") != std::string::npos) return false;
    } else if (a.back() == '*') {
      if (!b.starts_with(a.substr(0, a.size() - 1))) return false;
    } else if (a != b) {
      return false;
    }
  }
  // Without a "..." the answer must end where the shape ends, so a leftover word is a mismatch.
  return !(got >> b);
}

// The starting value INT32_MIN marks an answer without a point. It lies far outside the -1048576
// to 1048576 that a where line accepts, so it stands out in a failure message.
std::pair<int, int> PointOf(const std::string& answer) {
  int x = INT32_MIN, y = INT32_MIN;
  std::sscanf(answer.c_str(), "ok %d %d", &x, &y);
  return {x, y};
}

TEST(BothViewers, AnswerTheSameControlLinesAlike) {
  if (auto missing = MissingXTools()) GTEST_SKIP() << *missing;
  XDisplay display;
  TempFolder folder;
  const std::filesystem::path panelFile = folder.Write("panel.cfg", PanelText(20));
  WriteBmp(folder.Path() / "panel.bmp", 400, 300, [](int, int) { return kGrey; });
  const std::filesystem::path shots = folder.Path() / "shots";
  std::filesystem::create_directory(shots);
  // Never created. The lines that write into it must be refused, and the end of the loop checks
  // that no viewer made the folder on the way.
  const std::filesystem::path nowhere = folder.Path() / "nonexistent";
  struct Viewer {
    const char* name;
    std::vector<std::string> arguments;
    std::pair<int, int> gaugeAt;  // the throttles' box on window 0
    std::pair<int, int> window0;  // window 0's own size
  };
  // A size of {0, 0} means that window 0's size is not checked for that viewer. The gauge viewer's
  // box at (0, 0) makes gauge and window pixels the same there.
  const Viewer viewers[] = {
      {"view MODULE", {"QM_tharsis.throttles"}, {0, 0}, {0, 0}},
      {"view PANEL.cfg", {panelFile.string(), "--position", "0,0"}, {20, 100}, {400, 300}},
  };
  struct Case {
    std::string line;
    std::string shape;
  };
  // Sent in this order to both viewers. The four pictures are written before "demo" changes the
  // panel, and the sync and where after it show that the session still answers.
  const Case cases[] = {
      {"where 0 30 40", "ok # #"},
      {"where QM_tharsis.throttles 10 20", "ok # #"},
      {"where 0:0 10 20", "ok # #"},
      {"where NoSuchThing 1 2", "error: no window or placed gauge \"NoSuchThing\" on the panel"},
      {"where 0 abc 1", "error: x must be a whole number from -1048576 to 1048576"},
      {"where 0 1", "error: usage: where WINDOW X Y or where GAUGE X Y"},
      {"screenshot " + (shots / "a.png").string(), "ok " + (shots / "a.png").string()},
      {"screenshot 0 " + (shots / "b.png").string(), "ok " + (shots / "b.png").string()},
      {"window " + (shots / "c.png").string(), "ok " + (shots / "c.png").string()},
      {"window 0 " + (shots / "d.png").string(), "ok " + (shots / "d.png").string()},
      {"screenshot " + (nowhere / "x.png").string(),
       "error: " + nowhere.string() + ": no such folder"},
      {"window " + (nowhere / "x.png").string(), "error: " + nowhere.string() + ": no such folder"},
      {"screenshot 7 " + (shots / "x.png").string(), "error: no window \"7\""},
      {"screenshot", "error: usage: screenshot [WINDOW] FILE"},
      {"windows", "ok 0=* ..."},
      {"sync", "ok pass #"},
      {"state", "ok {* ..."},
      {"ok", "error: no message box is open (ok closes one)"},
      {"ok now", "error: no message box is open (ok closes one)"},
      {"demo now", "error: usage: demo"},
      // The approach flight on a fresh panel, and the panel goes on with it.
      {"demo", "ok"},
      {"sync", "ok pass #"},
      {"where QM_tharsis.throttles 10 20", "ok # #"},
  };
  for (const Viewer& v : viewers) {
    SCOPED_TRACE(v.name);
    // Both viewers write to the same names, so pictures left by the first could hide that the
    // second wrote none.
    for (const char* shot : {"a.png", "b.png", "c.png", "d.png"})
      std::filesystem::remove(shots / shot);
    ViewerProcess viewer(display, v.arguments, kBuildDir, folder.Path() / "viewer.stderr");
    ASSERT_NE(viewer.WaitReady(), 0u) << ReadText(folder.Path() / "viewer.stderr");
    // Paused so that no pass changes the panel between a.png and b.png, which are compared for
    // equality below.
    ASSERT_EQ(viewer.Ask("pause"), "ok");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.line);
      const std::string answer = viewer.Ask(c.line);
      EXPECT_TRUE(ShapedAs(answer, c.shape)) << answer.substr(0, 300);
    }
    // A gauge's pixel is the window pixel its box puts it on.
    const auto [bx, by] = v.gaugeAt;
    // For the panel viewer, gauge pixel (10, 20) in the box at (20, 100) is window pixel (30,
    // 120). Both forms of the line must lead to the same point on the screen.
    EXPECT_EQ(
        PointOf(viewer.Ask("where QM_tharsis.throttles 10 20")),
        PointOf(viewer.Ask("where 0 " + std::to_string(bx + 10) + " " + std::to_string(by + 20))));
    EXPECT_EQ(PointOf(viewer.Ask("where 0:0 10 20")),
              PointOf(viewer.Ask("where QM_tharsis.throttles 10 20")));
    // The screenshots are window 0 at its own size; the window PNGs what the screen window shows.
    const Framebuffer a = ReadPng(shots / "a.png"), b = ReadPng(shots / "b.png");
    if (v.window0.first > 0) {
      EXPECT_EQ(a.width, v.window0.first);
      EXPECT_EQ(a.height, v.window0.second);
    }
    // Naming window 0 must give the same picture as leaving the window out.
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.width, b.width);
    const Framebuffer c = ReadPng(shots / "c.png");
    EXPECT_GE(c.width, a.width);
    EXPECT_FALSE(std::filesystem::exists(nowhere)) << "a folder was made";
    EXPECT_EQ(viewer.Quit(), 0);
  }
}

// What the X server holds of a window, read back from it (not from the viewer).
Framebuffer ScreenOf(const XDisplay& display, unsigned long id, const std::filesystem::path& file) {
  EXPECT_EQ(
      display.Tool({"/usr/bin/import", "-window", std::to_string(id), file.string()}).exitCode, 0);
  Framebuffer shot = ReadPng(file);
  // The top byte is cleared here, since the screen's pixels have no alpha that could be compared.
  for (uint32_t& pixel : shot.pixels) pixel &= 0xFFFFFF;
  return shot;
}

int PixelsApart(const Framebuffer& a, const Framebuffer& b) {
  // -1 for pictures of different size, so that they can never pass for equal ones, which give 0.
  if (a.width != b.width || a.height != b.height) return -1;
  int apart = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    apart += (a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF);
  return apart;
}

// After its first frame the panel viewer draws and sends to the screen only the rectangles that
// changed. A lever and a readout moved by one pass: the screen shows exactly the new picture,
// at the panel's own size (the picture a script's png line writes of the same state) and at
// twice it (the picture composed afresh at that size after a resize); what was sent is a small
// part of the window, and a pass where nothing moved sends nothing.
TEST(PanelViewerScreen, AWindowChangedInSmallAreasShowsExactlyTheNewPicture) {
  if (auto missing = MissingXTools()) GTEST_SKIP() << *missing;
  XDisplay display("2000x1200x24");
  TempFolder folder;
  // The script below and the control channel both use these lines, so the two sides reach the same
  // state from one text.
  const std::string lines = "set 163 16384\nset 61 5\n";
  // Mirrors what the viewer is taken through: a first pass, the two values set, a second pass,
  // then the picture.
  const std::filesystem::path script = folder.Write(
      "same.panel", "panel " + kJet + "\npass\n" + lines + "pass\npng window 0 run.png\n");
  const ProcessResult ran = FinishProcess(
      StartProcess({kPanelhost.string(), "run", script.string()}, folder.Path(),
                   {"PANEL_GAUGE_PATH=" + kGaugeDir.string(), "SDL_AUDIODRIVER=dummy"}),
      120);
  ASSERT_EQ(ran.exitCode, 0) << ran.err;
  const Framebuffer expected = ReadPng(folder.Path() / "run.png");
  ASSERT_EQ(expected.width, 900);
  for (const int scale : {1, 2}) {
    SCOPED_TRACE("--scale " + std::to_string(scale));
    const int width = 900 * scale, height = 540 * scale;
    // --paused leaves the passes to the "step" lines, so what is sent can be put down to one known
    // change.
    ViewerProcess viewer(display,
                         {kJet, "--paused", "--scale", std::to_string(scale), "--position", "0,0"},
                         kBuildDir, folder.Path() / "viewer.stderr");
    const unsigned long id = viewer.WaitReady();
    ASSERT_NE(id, 0u) << ReadText(folder.Path() / "viewer.stderr");
    auto state = [&] {
      const std::string answer = viewer.Ask("state");
      return answer.starts_with("ok ") ? nlohmann::json::parse(answer.substr(3))
                                       : nlohmann::json::object();
    };
    // Lets the first frame, which covers the whole window, go out before anything is set.
    // Otherwise it would count in sentPixels below.
    ASSERT_TRUE(viewer.Ask("sync").starts_with("ok pass"));
    std::istringstream sets(lines);
    for (std::string line; std::getline(sets, line);)
      ASSERT_TRUE(viewer.Ask(line).starts_with("ok")) << line;
    ASSERT_TRUE(viewer.Ask("step").starts_with("ok"));
    ASSERT_TRUE(viewer.Ask("sync").starts_with("ok pass"));
    // The fallbacks are chosen to fail: a missing key reads as 0 here, where more than 0 is
    // needed, and as 1 in the last check of the loop, where 0 is needed.
    const uint64_t sent = state().value("sentPixels", uint64_t{0});
    EXPECT_GT(sent, 0u) << "the pass moved a lever and a readout";
    // A tenth of the window: 48,600 pixels at scale 1 and 194,400 at scale 2.
    EXPECT_LT(sent, static_cast<uint64_t>(width) * height / 10) << "more than what changed";
    const Framebuffer shown = ScreenOf(display, id, folder.Path() / "shown.png");
    ASSERT_EQ(shown.width, width);
    ASSERT_EQ(shown.height, height);
    if (scale == 1) {
      EXPECT_EQ(PixelsApart(shown, expected), 0) << "of " << width << "x" << height;
    } else {
      // Smaller and back: the window's picture is composed and drawn anew, all of it.
      const auto corner = [&] { return PointOf(viewer.Ask("where 0 899 539")); };
      const std::pair<int, int> whole = corner();
      // From 1800 x 1080 to 1710 x 1026, which keeps the proportions but moves the panel's last
      // pixel. That pixel's place then tells when the viewer has taken up the new size.
      ASSERT_EQ(display
                    .Tool({"/usr/bin/xdotool", "windowsize", std::to_string(id),
                           std::to_string(width - 90), std::to_string(height - 54)})
                    .exitCode,
                0);
      // The smaller size has to be seen before the window is enlarged again. If both changes
      // arrived together, the viewer might find its size unchanged and compose nothing anew.
      ASSERT_TRUE(WaitFor([&] { return corner() != whole; })) << "the window kept its size";
      ASSERT_EQ(display
                    .Tool({"/usr/bin/xdotool", "windowsize", std::to_string(id),
                           std::to_string(width), std::to_string(height)})
                    .exitCode,
                0);
      ASSERT_TRUE(WaitFor([&] { return corner() == whole; })) << "the window is not back";
      ASSERT_TRUE(viewer.Ask("sync").starts_with("ok pass"));
      // The first picture was built up by drawing changed areas over the first frame, the second
      // was composed in one go. Any difference is an area that the partial drawing missed or drew
      // wrongly.
      EXPECT_EQ(PixelsApart(shown, ScreenOf(display, id, folder.Path() / "anew.png")), 0)
          << "of " << width << "x" << height;
    }
    ASSERT_TRUE(viewer.Ask("step").starts_with("ok"));
    ASSERT_TRUE(viewer.Ask("sync").starts_with("ok pass"));
    EXPECT_EQ(state().value("sentPixels", uint64_t{1}), 0u) << "a pass where nothing moved";
    EXPECT_EQ(viewer.Quit(), 0);
  }
}

// A module's message box under control, in both viewers: held open for the channel, shown in
// the state, every line but state, ok and quit refused while it is, and "ok" its button.
TEST(BothViewers, HoldAModulesMessageBoxForTheChannelAlike) {
  if (auto missing = MissingXTools()) GTEST_SKIP() << *missing;
  XDisplay display;
  TempFolder folder;
  const std::filesystem::path panelFile =
      folder.Write("panel.cfg",
                   "[Window Titles]\nWindow00=Main Panel\n[Window00]\nsize_mm=430,411\nvisible=1\n"
                   "gauge00=Vexo_EADI, 0, 0\n");
  // A simulator folder without the click's sound file: the attitude director says so at install.
  const std::filesystem::path simulator = folder.Path() / "sim";
  std::filesystem::create_directory(simulator);
  struct Viewer {
    const char* name;
    std::vector<std::string> arguments;
    bool readyBeforeTheBox;  // the gauge viewer's window is open before its gauges load
  };
  const Viewer viewers[] = {
      {"view MODULE", {"Vexo_EADI", "--sim-dir", simulator.string()}, true},
      {"view PANEL.cfg",
       {panelFile.string(), "--position", "0,0", "--sim-dir", simulator.string()},
       false},
  };
  // In the order in which they come up: the second box appears once the first has been answered.
  const std::pair<const char*, const char*> boxes[] = {
      {"Soundlib-Fehler", "Sound-File ungueltig\n"},
      {"SoundInit Fehler", "No Sound possible\n-> Check the Sound - File"}};
  for (const Viewer& v : viewers) {
    SCOPED_TRACE(v.name);
    ViewerProcess viewer(display, v.arguments, folder.Path(), folder.Path() / "viewer.stderr");
    // Waiting at the wrong moment would fail: the panel viewer opens its windows only after its
    // gauges have loaded, and loading stands still until the boxes below are answered.
    if (v.readyBeforeTheBox) {
      ASSERT_NE(viewer.WaitReady(), 0u);
    }
    auto state = [&] {
      const std::string answer = viewer.Ask("state");
      return answer.starts_with("ok ") ? nlohmann::json::parse(answer.substr(3)) : nlohmann::json();
    };
    for (const auto& [caption, text] : boxes) {
      SCOPED_TRACE(caption);
      nlohmann::json box;
      // The box is stored by the condition itself, so the last one seen is there for the checks
      // and for the failure message. Comparing the caption keeps the first box from being taken
      // for the second.
      ASSERT_TRUE(WaitFor([&] { return (box = state()["messageBox"])["caption"] == caption; }))
          << "no open box in the state: " << box.dump();
      EXPECT_EQ(box["text"], text);
      EXPECT_EQ(box["style"], 16) << "an error icon and OK";
      // "ok now" is among the refused lines: the button takes the bare word, and a line that
      // merely starts with it must not close the box.
      for (const char* refused : {"step", "ok now", "windows"})
        EXPECT_EQ(viewer.Ask(refused), "error: the message box \"" + std::string(caption) +
                                           "\" is open: only state, ok (its button) and quit "
                                           "are taken");
      EXPECT_EQ(viewer.Ask("ok"), "ok");
    }
    if (!v.readyBeforeTheBox) {
      ASSERT_NE(viewer.WaitReady(), 0u) << "the windows did not open";
    }
    const nlohmann::json after = state();
    EXPECT_FALSE(after.contains("messageBox")) << after.dump().substr(0, 300);
    // Closed boxes leave messageBox but stay in messages, in the order they were shown.
    ASSERT_EQ(after["messages"].size(), 2u);
    EXPECT_EQ(after["messages"][0]["caption"], "Soundlib-Fehler");
    EXPECT_EQ(after["messages"][1]["caption"], "SoundInit Fehler");
    EXPECT_TRUE(viewer.Ask("sync").starts_with("ok pass")) << "the panel did not go on";
    EXPECT_EQ(viewer.Quit(), 0);
  }
}

// The gauge viewer draws the session's window: on the screen, pixel for pixel the panel picture
// that a script's png line writes of the same gauges in the same state.
TEST(GaugeViewer, ShowsThePanelPictureOfARunPixelForPixel) {
  if (auto missing = MissingXTools()) GTEST_SKIP() << *missing;
  XDisplay display;
  TempFolder folder;
  const std::string lines = "set 163 16384\nset 61 5\n";
  const std::filesystem::path script =
      folder.Write("same.panel", "load QM_tharsis.throttles\nload Vexo_EADI\npass\n" + lines +
                                     "pass\npng run.png\n");
  const StartedProcess run =
      StartProcess({kPanelhost.string(), "run", script.string()}, folder.Path(),
                   {"PANEL_GAUGE_PATH=" + kGaugeDir.string(), "SDL_AUDIODRIVER=dummy"});
  const ProcessResult ran = FinishProcess(run, 120);
  ASSERT_EQ(ran.exitCode, 0) << ran.err;
  const Framebuffer expected = ReadPng(folder.Path() / "run.png");

  // The same gauges in the same order as the script loads them, since the order may decide where
  // each one stands in the picture.
  ViewerProcess viewer(display, {"QM_tharsis.throttles", "Vexo_EADI", "--paused"}, kBuildDir,
                       folder.Path() / "viewer.stderr");
  ASSERT_NE(viewer.WaitReady(), 0u) << ReadText(folder.Path() / "viewer.stderr");
  std::istringstream sets(lines);
  for (std::string line; std::getline(sets, line);)
    ASSERT_TRUE(viewer.Ask(line).starts_with("ok")) << line;
  ASSERT_TRUE(viewer.Ask("step").starts_with("ok pass"));
  ASSERT_TRUE(viewer.Ask("sync").starts_with("ok pass"));
  const std::filesystem::path shown = folder.Path() / "window.png";
  ASSERT_EQ(viewer.Ask("window " + shown.string()), "ok " + shown.string());
  const Framebuffer window = ReadPng(shown);
  const auto [left, top] = PointOf(viewer.Ask("where 0 0 0"));
  const auto [right, bottom] = PointOf(viewer.Ask("where 0 1 1"));
  // The distance between two neighbouring panel pixels on the screen is the scale: (10, 20) and
  // (12, 22) would give 2. Measuring it this way leaves the viewer free to choose a scale that
  // fits the display.
  const int scale = right - left;
  ASSERT_GE(scale, 1);
  ASSERT_EQ(bottom - top, scale) << "crisp scaling keeps pixels square";
  // Makes sure that the samples below stay inside the window's picture, whose pixels are read
  // without a further check.
  ASSERT_LE(left + expected.width * scale, window.width);
  ASSERT_LE(top + expected.height * scale, window.height);
  // One sample stands for each panel pixel, because with whole-number scaling a pixel becomes a
  // block of one colour. At scale 2, panel pixel (3, 5) is read at (left + 6, top + 10).
  int differ = 0;
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      differ += (window.At(left + x * scale, top + y * scale) & 0xFFFFFF) !=
                (expected.At(x, y) & 0xFFFFFF);
  EXPECT_EQ(differ, 0) << "of " << expected.width << "x" << expected.height << " pixels";
  EXPECT_EQ(viewer.Quit(), 0);
}

}  // namespace
}  // namespace panel::test
