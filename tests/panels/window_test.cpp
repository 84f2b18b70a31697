// SPDX-License-Identifier: MIT
// panelhost view PANEL.cfg as a real process on a private X display: two panel windows, real
// pointer and key events through xdotool, each window's screenshot, the window menu's keys and a
// live reload of the panel file.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "host/core/picture.h"
#include "tests/support/pictures.h"
#include "tests/viewer/x_display.h"

namespace panel::test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kGrey = 0x404448;
constexpr uint32_t kOutside = 0x5A7FA8;

std::string PanelText(int throttleX) {
  return "[Window Titles]\nWindow00=Main Panel\nWindow01=Quadrant\n"
         "[Window00]\nfile=panel.bmp\nvisible=1\ngauge00=QM_tharsis.throttles, " +
         std::to_string(throttleX) +
         ", 100\n"
         "[Window01]\nsize_mm=276,240\nvisible=1\ngauge00=QM_tharsis.throttles, 0, 0, 276\n";
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

class PanelViewerWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto missing = MissingXTools()) GTEST_SKIP() << *missing;
    display_ = std::make_unique<XDisplay>();
    // Pure black on top, the panel grey below.
    WriteBmp(folder_.Path() / "panel.bmp", 400, 300,
             [](int, int y) { return y < 40 ? 0u : kGrey; });
    panelFile_ = folder_.Path() / "panel.cfg";
    std::ofstream(panelFile_) << PanelText(20);
    viewer_ = std::make_unique<ViewerProcess>(
        *display_, std::vector<std::string>{panelFile_.string(), "--position", "0,0"}, kBuildDir,
        folder_.Path() / "viewer.stderr");
    ASSERT_NE(viewer_->WaitReady(), 0u) << "the viewer did not open its windows";
    std::istringstream windows(viewer_->Ask("windows"));
    std::string ok, entry;
    windows >> ok;
    while (windows >> entry) ids_.push_back(entry.substr(entry.find('=') + 1));
    ASSERT_EQ(ids_.size(), 2u) << "both windows are visible=1";
  }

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
    EXPECT_TRUE(viewer_->Ask("sync").starts_with("ok")) << "the viewer did not draw";
    const Framebuffer display = display_->Screenshot(folder_.Path());
    const Geometry at = GeometryOf(id);
    Framebuffer window(at.width, at.height);
    for (int y = 0; y < at.height; ++y)
      for (int x = 0; x < at.width; ++x)
        if (at.x + x < display.width && at.y + y < display.height)
          window.pixels[static_cast<size_t>(y) * at.width + x] =
              display.At(at.x + x, at.y + y) & 0xFFFFFF;
    return window;
  }

  std::pair<int, int> Where(const std::string& window, int x, int y) {
    const std::string answer =
        viewer_->Ask("where " + window + " " + std::to_string(x) + " " + std::to_string(y));
    int wx = -1, wy = -1;
    EXPECT_EQ(std::sscanf(answer.c_str(), "ok %d %d", &wx, &wy), 2) << answer;
    return {wx, wy};
  }

  nlohmann::json State() {
    const std::string answer = viewer_->Ask("state");
    return answer.starts_with("ok ") ? nlohmann::json::parse(answer.substr(3))
                                     : nlohmann::json::object();
  }

  std::unique_ptr<XDisplay> display_;
  TempFolder folder_;
  std::filesystem::path panelFile_;
  std::unique_ptr<ViewerProcess> viewer_;
  std::vector<std::string> ids_;
};

TEST_F(PanelViewerWindows, TwoWindowsShowTheirPanelsAndShareTheDraggedLever) {
  EXPECT_EQ(display_->Tool({"/usr/bin/xdotool", "getwindowname", ids_[0]}).out, "Main Panel\n");
  EXPECT_EQ(display_->Tool({"/usr/bin/xdotool", "getwindowname", ids_[1]}).out, "Quadrant\n");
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
  const auto top = Where("1", 34, 60);
  ASSERT_EQ(display_
                ->Tool({"/usr/bin/xdotool",
                        "mousemove",
                        "--window",
                        ids_[1],
                        std::to_string(press.first),
                        std::to_string(press.second),
                        "mousedown",
                        "1",
                        "mousemove",
                        "--window",
                        ids_[1],
                        std::to_string(top.first),
                        std::to_string((press.second + top.second) / 2),
                        "mousemove",
                        "--window",
                        ids_[1],
                        std::to_string(top.first),
                        std::to_string(top.second),
                        "mouseup",
                        "1"})
                .exitCode,
            0);
  // Row 40 of the 160-row quadrant: (160 - 40) * 20479 / 160 - 4096.
  ASSERT_TRUE(WaitFor([&] { return State()["variables"]["128"] == 11263; }))
      << "the drag did not reach engine 1's throttle: " << State()["variables"];
  // The main window's placement of the same module shows the lever moved too.
  const Framebuffer mainAfter = Shot(ids_[0]);
  int changed = 0;
  for (int y = 100; y < 260; ++y)
    for (int x = 20; x < 66; ++x) changed += mainAfter.At(x, y) != mainBefore.At(x, y);
  EXPECT_GT(changed, 200) << "lever 1 did not move in the main window";
  for (int y = 100; y < 260; ++y)
    for (int x = 66 + 47; x < 20 + 184; ++x)
      ASSERT_EQ(mainAfter.At(x, y), mainBefore.At(x, y)) << "another lever moved at " << x;
  // At rest a pass sends nothing to the windows' textures.
  EXPECT_TRUE(WaitFor([&] {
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
    int throttle;
  } cases[] = {{275, -4096}, {299, -4096}, {60, 16383}};
  // Drawn once: the window is on the display and takes the pointer.
  EXPECT_EQ(Shot(ids_[0]).At(300, 200), kGrey);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toY);
    const auto press = Where("0", 43, 228);
    const auto end = Where("0", 43, c.toY);
    ASSERT_EQ(display_
                  ->Tool({"/usr/bin/xdotool",
                          "mousemove",
                          "--window",
                          ids_[0],
                          std::to_string(press.first),
                          std::to_string(press.second),
                          "mousedown",
                          "1",
                          "mousemove",
                          "--window",
                          ids_[0],
                          std::to_string(end.first),
                          std::to_string((press.second + end.second) / 2),
                          "mousemove",
                          "--window",
                          ids_[0],
                          std::to_string(end.first),
                          std::to_string(end.second),
                          "mouseup",
                          "1"})
                  .exitCode,
              0);
    ASSERT_TRUE(WaitFor([&] { return State()["variables"]["128"] == c.throttle; }))
        << "the drag did not reach the stop: " << State()["variables"]["128"];
  }
}

TEST_F(PanelViewerWindows, ShiftAndANumberHidesAndShowsAWindow) {
  auto key = [&](const char* name) {
    ASSERT_EQ(display_->Tool({"/usr/bin/xdotool", "key", "--window", ids_[0], name}).exitCode, 0);
  };
  key("shift+2");
  ASSERT_TRUE(WaitFor([&] { return viewer_->Ask("windows").find(" 1=") == std::string::npos; }))
      << "shift+2 did not hide the second window";
  key("shift+2");
  EXPECT_TRUE(WaitFor([&] { return viewer_->Ask("windows").find(" 1=") != std::string::npos; }))
      << "shift+2 did not show it again";
}

TEST_F(PanelViewerWindows, AChangedPanelFileIsTakenUpWithoutARestart) {
  const Framebuffer before = Shot(ids_[0]);
  ASSERT_EQ(before.At(250, 150), kGrey);
  std::ofstream(panelFile_) << PanelText(200);
  ASSERT_TRUE(WaitFor([&] { return State()["windows"][0]["gauges"][0]["box"][0] == 200; }, 15s))
      << "the moved gauge was not reloaded";
  const Framebuffer after = Shot(ids_[0]);
  EXPECT_NE(after.At(250, 150), kGrey) << "the gauge is not drawn at its new place";
  EXPECT_EQ(after.At(30, 150), kGrey) << "the gauge is still drawn at its old place";
  // A broken file keeps the panel as it was.
  std::ofstream(panelFile_) << "[Window Titles]\nWindow00=Main Panel\n";
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(State()["windows"][0]["gauges"][0]["box"][0], 200);
  EXPECT_TRUE(viewer_->Running());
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
  ASSERT_TRUE(WaitFor([&] { return State()["variables"]["61"] == 120; }));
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
  EXPECT_EQ(viewer.WaitReady(5s), 0u);
  EXPECT_TRUE(WaitFor([&] { return !viewer.Running(); }));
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
  const std::string id = std::to_string(viewer.WaitReady());
  ASSERT_NE(id, "0");
  ASSERT_EQ(viewer.Ask("windows"), "ok 0=" + id) << "only the visible window opens";
  EXPECT_EQ(display.Tool({"/usr/bin/xdotool", "getwindowname", id}).out, "Main Panel\n");
  // Its position=7: at the bottom of the 1920 x 1080 display, in the middle.
  const std::string geometry =
      display.Tool({"/usr/bin/xdotool", "getwindowgeometry", "--shell", id}).out;
  EXPECT_NE(geometry.find("X=510\nY=540\nWIDTH=900\nHEIGHT=540"), std::string::npos) << geometry;
  // Half as large again as the panel: 1350 x 810 for 900 x 540.
  ASSERT_EQ(display.Tool({"/usr/bin/xdotool", "windowsize", id, "1350", "810"}).exitCode, 0);
  auto where = [&](int x, int y) {
    int wx = -1, wy = -1;
    std::sscanf(viewer.Ask("where 0 " + std::to_string(x) + " " + std::to_string(y)).c_str(),
                "ok %d %d", &wx, &wy);
    return std::pair{wx, wy};
  };
  ASSERT_TRUE(WaitFor([&] {
    return where(900 - 1, 540 - 1) == std::pair{1349, 809};
  })) << "the panel does not fill the resized window";
  // The flight director switch: gauge pixel (25, 90), on the panel at 40 + 25 * 330 / 430.
  const auto at = where(40 + 19, 210 + 69);
  ASSERT_EQ(display
                .Tool({"/usr/bin/xdotool", "mousemove", "--window", id, std::to_string(at.first),
                       std::to_string(at.second), "click", "1"})
                .exitCode,
            0);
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
  const uint32_t blue = shot.At(sky.first, sky.second);
  EXPECT_GT(blue & 0xFF, (blue >> 16) & 0xFF) << std::hex << blue;
  EXPECT_EQ(viewer.Quit(), 0);
}

}  // namespace
}  // namespace panel::test
