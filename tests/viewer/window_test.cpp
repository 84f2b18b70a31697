// SPDX-License-Identifier: MIT
// panelhost view as a real process on a private X display: real pointer events on the gauges,
// screenshots of the display, the inspector's edits, the modules' message boxes and the click on
// the audio device.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "host/core/panel.h"
#include "x_display.h"
#if PANEL_TEST_HAVE_XFIXES
#include "x_cursor.h"
#endif

namespace panel::test {
namespace {

using namespace std::chrono_literals;

bool NearColour(uint32_t pixel, uint32_t rgb, int tolerance = 12) {
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF);
    const int b = static_cast<int>((rgb >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

constexpr uint32_t kOrange = 0xFF8000;  // the command bars and the speed ring

// A part of a screenshot in gauge pixels: (x, y) of the gauge at `origin` on the display.
struct GaugeView {
  const Framebuffer& frame;
  GaugePoint origin;
  int scale = 1;
  uint32_t At(int x, int y) const {
    const int px = origin.x + x * scale, py = origin.y + y * scale;
    if (px < 0 || py < 0 || px >= frame.width || py >= frame.height) return 0;
    return frame.At(px, py) & 0xFFFFFF;
  }
};

// The longest orange row and column inside the sphere's part of the attitude director: the pitch
// bar is a 204-pixel row, the roll bar a 140-pixel column; the speed ring lies left of it.
struct Bars {
  int longestRow = 0;
  int longestColumn = 0;
};

Bars OrangeBars(const GaugeView& view) {
  Bars bars;
  for (int y = 40; y < 340; ++y) {
    int row = 0;
    for (int x = 90; x < 345; ++x) row += NearColour(view.At(x, y), kOrange);
    bars.longestRow = std::max(bars.longestRow, row);
  }
  for (int x = 90; x < 345; ++x) {
    int column = 0;
    for (int y = 40; y < 340; ++y) column += NearColour(view.At(x, y), kOrange);
    bars.longestColumn = std::max(bars.longestColumn, column);
  }
  return bars;
}

// The speed ring's centre row: the mean row of the orange pixels left of the sphere.
double RingRow(const GaugeView& view) {
  double rows = 0;
  int count = 0;
  for (int y = 60; y < 320; ++y)
    for (int x = 45; x < 88; ++x)
      if (NearColour(view.At(x, y), kOrange)) {
        rows += y;
        ++count;
      }
  return count ? rows / count : -1;
}

class ViewerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto missing = MissingXTools()) GTEST_SKIP() << *missing;
    display_ = std::make_unique<XDisplay>();
  }

  // The viewer with both gauges, in the build folder where the click sound lies.
  ViewerProcess& Open(const std::vector<std::string>& arguments = {},
                      const std::map<std::string, std::string>& environment = {},
                      const std::filesystem::path& folder = kBuildDir) {
    viewer_ = std::make_unique<ViewerProcess>(*display_, arguments, folder, Errors(), environment);
    return *viewer_;
  }

  // The viewer's standard error.
  std::filesystem::path Errors() const { return folder_.Path() / "viewer.stderr"; }

  void Ready() {
    ASSERT_NE(viewer_->WaitReady(), 0u) << "the viewer did not open its window";
    origin_ = viewer_->WindowOrigin(*display_);
  }

  // The display once the viewer has drawn a pass made after everything asked so far.
  Framebuffer Shot() {
    EXPECT_TRUE(viewer_->Ask("sync").starts_with("ok")) << "the viewer did not draw";
    return display_->Screenshot(folder_.Path());
  }

  // Where a gauge's pixel (0, 0) lies on the display.
  GaugePoint GaugeOrigin(const std::string& gauge) {
    const GaugePoint inWindow = viewer_->Where(gauge, 0, 0);
    return {origin_.x + inWindow.x, origin_.y + inWindow.y};
  }

  nlohmann::json State() {
    const std::string answer = viewer_->Ask("state");
    if (!answer.starts_with("ok ")) return nlohmann::json::object();
    return nlohmann::json::parse(answer.substr(3));
  }

  void Click(const std::string& gauge, int x, int y) {
    const GaugePoint at = viewer_->Where(gauge, x, y);
    const ToolResult click =
        display_->Tool({"/usr/bin/xdotool", "mousemove", "--window", Window(), std::to_string(at.x),
                        std::to_string(at.y), "click", "1"});
    ASSERT_EQ(click.exitCode, 0) << "xdotool click failed";
  }

  std::string Window() const { return std::to_string(viewer_->Window()); }

  std::unique_ptr<XDisplay> display_;
  TempFolder folder_;
  std::unique_ptr<ViewerProcess> viewer_;
  GaugePoint origin_{};
};

TEST_F(ViewerWindow, ClickOnTheFlightDirectorSwitchShowsBothBars) {
  Open();
  Ready();
  const GaugePoint eadi = GaugeOrigin("Vexo_EADI");
  const Bars before = OrangeBars({Shot(), eadi});
  EXPECT_LT(before.longestRow, 20) << "a fresh block has the flight director off";
  EXPECT_LT(before.longestColumn, 20);

  Click("Vexo_EADI", 25, 90);  // FdOnSwitchArea
  ASSERT_TRUE(WaitFor([&] { return State()["block"]["fdOn"] == 1; }))
      << "the click did not reach the switch";
  const Framebuffer after = Shot();
  const Bars bars = OrangeBars({after, eadi});
  EXPECT_GE(bars.longestRow, 180) << "the pitch bar (204 pixels wide) is not drawn";
  EXPECT_GE(bars.longestColumn, 120) << "the roll bar (140 pixels high) is not drawn";
  const nlohmann::json elements = State()["gauges"]["Vexo_EADI"]["elements"];
  EXPECT_EQ(elements["FdRollBar"]["hidden"], false);
  EXPECT_EQ(elements["FdPitchBar"]["hidden"], false);
  EXPECT_EQ(viewer_->Quit(), 0);
}

TEST_F(ViewerWindow, DraggedLeverMovesAndIsDrawnAsTheHostDrawsIt) {
  Open();
  Ready();
  const GaugePoint throttles = GaugeOrigin("QM_tharsis.throttles");
  const Framebuffer rest = Shot();

  // Press in lever 1's column, move up to row 40 with the button held, release.
  const GaugePoint press = viewer_->Where("QM_tharsis.throttles", 23, 128);
  const GaugePoint top = viewer_->Where("QM_tharsis.throttles", 23, 40);
  const ToolResult drag = display_->Tool({"/usr/bin/xdotool",
                                          "mousemove",
                                          "--window",
                                          Window(),
                                          std::to_string(press.x),
                                          std::to_string(press.y),
                                          "mousedown",
                                          "1",
                                          "mousemove",
                                          "--window",
                                          Window(),
                                          std::to_string(top.x),
                                          std::to_string((press.y + top.y) / 2),
                                          "mousemove",
                                          "--window",
                                          Window(),
                                          std::to_string(top.x),
                                          std::to_string(top.y),
                                          "mouseup",
                                          "1"});
  ASSERT_EQ(drag.exitCode, 0);
  // Row 40 of the 160-row quadrant: (160 - 40) * 20479 / 160 - 4096.
  constexpr double kLever = 11263;
  ASSERT_TRUE(WaitFor([&] { return viewer_->Ask("get 128") == "ok 11263"; }))
      << "the drag did not set engine 1's throttle to " << kLever;
  const Framebuffer moved = Shot();

  // What the host core draws for that throttle, pixel for pixel.
  PanelOptions options;
  options.gaugePath = {kGaugeDir};
  Panel reference(options);
  Gauge& gauge = reference.Load("QM_tharsis.throttles");
  reference.Variables().Set(128, kLever);
  reference.Pass();
  const Framebuffer expected = reference.Picture(gauge);
  int differing = 0, changed = 0;
  const GaugeView shown{moved, throttles}, before{rest, throttles};
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x) {
      differing += shown.At(x, y) != (expected.At(x, y) & 0xFFFFFF);
      changed += shown.At(x, y) != before.At(x, y);
    }
  EXPECT_EQ(differing, 0) << "the window does not show what the host draws";
  EXPECT_GT(changed, 41 * 37) << "lever 1 did not move on the screen";
}

TEST_F(ViewerWindow, InspectorEditOfAirspeedMovesTheSpeedRing) {
  Open();
  Ready();
  const GaugePoint eadi = GaugeOrigin("Vexo_EADI");
  const double restRow = RingRow({Shot(), eadi});
  ASSERT_GT(restRow, 0) << "no speed ring on the screen";

  // 5 kt against a selected 0 kt: the ring stands 5 units (6 pixels each) above centre.
  ASSERT_EQ(viewer_->Ask("set 61 5"), "ok 5");
  const double editedRow = RingRow({Shot(), eadi});
  const double drawn = State()["gauges"]["Vexo_EADI"]["elements"]["SpeedDeviationPointer"]["y"];
  EXPECT_DOUBLE_EQ(drawn, -5);
  EXPECT_NEAR(editedRow - restRow, drawn * 6, 1.0);

  // Beyond the pointer's stop the ring stays at the stop.
  ASSERT_EQ(viewer_->Ask("set 61 400"), "ok 400");
  EXPECT_NEAR(RingRow({Shot(), eadi}) - restRow, -15 * 6, 1.0);
}

TEST_F(ViewerWindow, APassUploadsOnlyWhatMoved) {
  Open();
  Ready();
  ASSERT_EQ(viewer_->Ask("pause"), "ok");
  // The pixels sent to the window's texture for one more pass, after `change`.
  auto uploaded = [&](const std::string& change) -> uint64_t {
    if (!change.empty()) {
      EXPECT_TRUE(viewer_->Ask(change).starts_with("ok")) << change;
    }
    EXPECT_TRUE(viewer_->Ask("step").starts_with("ok pass"));
    EXPECT_TRUE(viewer_->Ask("sync").starts_with("ok")) << "the viewer did not draw";
    return State().value("uploadedPixels", uint64_t{UINT64_MAX});
  };
  uploaded("");
  EXPECT_EQ(uploaded(""), 0u) << "a pass where nothing moved uploaded pixels";
  const uint64_t ring = uploaded("set 61 5");
  const nlohmann::json gauges = State()["gauges"];
  uint64_t panelWidth = 0, panelHeight = 0;
  for (const auto& gauge : gauges) {
    panelWidth += gauge["size"][0].get<uint64_t>();
    panelHeight = std::max(panelHeight, gauge["size"][1].get<uint64_t>());
  }
  EXPECT_GT(ring, 0u) << "the moved speed ring was not uploaded";
  EXPECT_LT(ring, panelWidth * panelHeight / 4) << "more than the ring's area was uploaded";
  EXPECT_EQ(uploaded(""), 0u);
}

// A paused viewer draws a frame for what changes (a line answered shows in the inspector) and
// none while nothing does: half a second at rest, a hundred frames' worth for a loop that draws
// at every turn, draws nothing.
TEST_F(ViewerWindow, APausedViewerDrawsNothingAtRest) {
  Open();
  Ready();
  ASSERT_EQ(viewer_->Ask("pause"), "ok");
  ASSERT_TRUE(viewer_->Ask("sync").starts_with("ok pass"));
  const uint64_t first = State().value("framesDrawn", uint64_t{0});
  ASSERT_GT(first, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const uint64_t later = State().value("framesDrawn", uint64_t{0});
  // The frames owed to the first state line (two), and a few for a stray window event.
  EXPECT_LE(later - first, 8u) << "frames drawn at rest";
  ASSERT_TRUE(viewer_->Ask("step").starts_with("ok pass"));
  ASSERT_TRUE(viewer_->Ask("sync").starts_with("ok pass"));
  EXPECT_GT(State().value("framesDrawn", uint64_t{0}), later) << "a pass was not drawn";
}

TEST_F(ViewerWindow, AirspeedTypedIntoTheInspectorsFieldMovesTheSpeedRing) {
  Open();
  Ready();
  const GaugePoint eadi = GaugeOrigin("Vexo_EADI");
  const double restRow = RingRow({Shot(), eadi});
  ASSERT_GT(restRow, 0) << "no speed ring on the screen";
  // The inspector is the window's right-hand 480 pixels; its variable filter sits under the tabs
  // and, filtered to one variable, the table's first row holds that variable's field.
  const ToolResult geometry =
      display_->Tool({"/usr/bin/xdotool", "getwindowgeometry", "--shell", Window()});
  const size_t width = geometry.out.find("WIDTH=");
  ASSERT_NE(width, std::string::npos);
  const int inspector = std::stoi(geometry.out.substr(width + 6)) - 480;
  auto at = [&](int x, int y) {
    return std::vector<std::string>{
        "mousemove",       "--window", Window(), std::to_string(inspector + x),
        std::to_string(y), "click",    "1"};
  };
  auto xdotool = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/usr/bin/xdotool");
    ASSERT_EQ(display_->Tool(arguments).exitCode, 0);
    viewer_->Ask("sync");
  };
  // A starved parallel run can drop a pointer or key event between frames, as a hurried user's
  // hand can; the user then types again, and so does the test, up to three times.
  bool reached = false;
  for (int attempt = 0; attempt < 3 && !reached; ++attempt) {
    xdotool(at(240, 126));
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "20", "indicated airspeed"});
    xdotool(at(360, 191));
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "20", "5"});
    xdotool({"key", "Return"});
    reached = WaitFor([&] { return viewer_->Ask("get 61") == "ok 5"; }, std::chrono::seconds(60));
  }
  ASSERT_TRUE(reached) << "the typed airspeed did not reach variable 61";
  EXPECT_NEAR(RingRow({Shot(), eadi}) - restRow, -5 * 6, 1.0);
}

// Gauge pixels of the attitude director at twice the size whose 2x2 square is not one colour.
int MixedSquares(const Framebuffer& shot, GaugePoint eadi) {
  int mixed = 0;
  for (int y = 0; y < 411; ++y)
    for (int x = 0; x < 430; ++x) {
      const int px = eadi.x + 2 * x, py = eadi.y + 2 * y;
      const uint32_t colour = shot.At(px, py);
      mixed += shot.At(px + 1, py) != colour || shot.At(px, py + 1) != colour ||
               shot.At(px + 1, py + 1) != colour;
    }
  return mixed;
}

TEST_F(ViewerWindow, CrispScalingMapsThePointerAndKeepsPixelsSquare) {
  Open({"--scale", "2"});
  Ready();
  const GaugePoint eadi = GaugeOrigin("Vexo_EADI");
  Click("Vexo_EADI", 25, 90);
  ASSERT_TRUE(WaitFor([&] { return State()["block"]["fdOn"] == 1; }))
      << "a click at twice the size did not reach the switch";
  const Framebuffer shot = Shot();
  EXPECT_GE(OrangeBars({shot, eadi, 2}).longestRow, 180);
  EXPECT_EQ(MixedSquares(shot, eadi), 0) << "crisp pixels are not square";
}

TEST_F(ViewerWindow, SmoothScalingBlendsNeighbouringPixels) {
  Open({"--scale", "2", "--smooth"});
  Ready();
  const GaugePoint eadi = GaugeOrigin("Vexo_EADI");
  EXPECT_GT(MixedSquares(Shot(), eadi), 10000) << "--smooth drew crisp pixels";
}

// The id of the top-level window with this title, from the window tree (the boxes title
// themselves in UTF-8, which xdotool's search does not read).
std::string WindowTitled(const XDisplay& display, const std::string& title) {
  const std::string tree = display.Tool({"/usr/bin/xwininfo", "-root", "-tree"}).out;
  std::istringstream lines(tree);
  for (std::string line; std::getline(lines, line);) {
    const size_t id = line.find("0x");
    if (id != std::string::npos && line.find("\"" + title + "\"") != std::string::npos)
      return line.substr(id, line.find(' ', id) - id);
  }
  return "";
}

#if PANEL_TEST_HAVE_XFIXES
TEST_F(ViewerWindow, EachAreaShowsItsCursor) {
  Open();
  Ready();
  auto cursorAt = [&](const std::string& gauge, int x, int y) {
    const GaugePoint at = viewer_->Where(gauge, x, y);
    EXPECT_EQ(display_
                  ->Tool({"/usr/bin/xdotool", "mousemove", "--window", Window(),
                          std::to_string(at.x), std::to_string(at.y)})
                  .exitCode,
              0);
    viewer_->Ask("sync");
    return CursorNow(display_->Name()).value_or(ShownCursor{});
  };
  const ShownCursor plain = cursorAt("Vexo_EADI", 216, 188);   // the parent area: no cursor
  const ShownCursor up = cursorAt("Vexo_EADI", 405, 200);      // UpClickArea
  const ShownCursor down = cursorAt("Vexo_EADI", 405, 270);    // DownClickArea
  const ShownCursor fdSwitch = cursorAt("Vexo_EADI", 25, 90);  // FdOnSwitchArea
  const ShownCursor lever = cursorAt("QM_tharsis.throttles", 23, 80);
  const ShownCursor plainAgain = cursorAt("Vexo_EADI", 216, 300);
  ASSERT_GT(plain.width, 0) << "no cursor image from the X server";
  // The arrows point at their hot spot: the up arrow's tip is its top row, the down arrow's its
  // bottom row.
  EXPECT_EQ(up.hotY, 0);
  EXPECT_EQ(down.hotY, down.height - 1);
  EXPECT_NE(up, down);
  EXPECT_NE(fdSwitch, plain) << "the switch shows no hand";
  EXPECT_NE(fdSwitch, up);
  EXPECT_EQ(lever, fdSwitch) << "both gauges' hand areas show one hand";
  EXPECT_EQ(plainAgain, plain) << "leaving the areas does not bring the arrow back";
}
#endif

TEST_F(ViewerWindow, ModuleMessageBoxesAreModalToTheWindow) {
  // A simulator folder without the Sound folder: the attitude director cannot make its click and
  // says so at install. Without a control channel the boxes are the window's own.
  viewer_ = std::make_unique<ViewerProcess>(
      *display_, std::vector<std::string>{"--sim-dir", folder_.Path().string()}, folder_.Path(),
      Errors(), std::map<std::string, std::string>{}, false);
  for (const char* caption : {"Soundlib-Fehler", "SoundInit Fehler"}) {
    std::string box;
    ASSERT_TRUE(WaitFor([&] { return !(box = WindowTitled(*display_, caption)).empty(); }, 15s))
        << "no message box \"" << caption << "\"";
    const std::string main = WindowTitled(*display_, "panelhost view");
    ASSERT_FALSE(main.empty());
    const std::string owner =
        display_->Tool({"/usr/bin/xprop", "-id", box, "WM_TRANSIENT_FOR"}).out;
    EXPECT_NE(owner.find("# " + main), std::string::npos)
        << "box \"" << caption << "\" is not owned by the viewer's window " << main << ": "
        << owner;
    EXPECT_EQ(display_->Tool({"/usr/bin/xdotool", "key", "--window", box, "Return"}).exitCode, 0);
    ASSERT_TRUE(WaitFor([&] { return WindowTitled(*display_, caption).empty(); }))
        << "box \"" << caption << "\" did not close on Return";
  }
  EXPECT_EQ(viewer_->Terminate(120s), 128 + SIGTERM);
}

TEST_F(ViewerWindow, TheWindowMenuListsThePanelsWindowAsViewPanelCfgDoes) {
  Open();
  Ready();
  const GaugePoint lever = viewer_->Where("QM_tharsis.throttles", 10, 10);
  struct Case {
    const char* what;
    std::vector<std::string> xdotool;  // after the program's name
  };
  const Case cases[] = {
      {"m", {"key", "--window", Window(), "m"}},
      {"F10", {"key", "--window", Window(), "F10"}},
      {"a right click on a gauge",
       {"mousemove", "--window", Window(), std::to_string(lever.x), std::to_string(lever.y),
        "click", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv = {"/usr/bin/xdotool"};
    argv.insert(argv.end(), c.xdotool.begin(), c.xdotool.end());
    ASSERT_EQ(display_->Tool(argv).exitCode, 0);
    std::string menu;
    ASSERT_TRUE(
        WaitFor([&] { return !(menu = WindowTitled(*display_, "Panel windows")).empty(); }, 15s))
        << "no window menu";
    const std::string owner =
        display_->Tool({"/usr/bin/xprop", "-id", menu, "WM_TRANSIENT_FOR"}).out;
    EXPECT_NE(owner.find("# " + WindowTitled(*display_, "panelhost view")), std::string::npos)
        << owner;
    EXPECT_EQ(display_->Tool({"/usr/bin/xdotool", "key", "--window", menu, "Escape"}).exitCode, 0);
    ASSERT_TRUE(WaitFor([&] { return WindowTitled(*display_, "Panel windows").empty(); }))
        << "the menu did not close on Escape";
    EXPECT_TRUE(viewer_->Ask("sync").starts_with("ok pass")) << "the viewer went on";
  }
  EXPECT_EQ(viewer_->Quit(), 0);
}

TEST_F(ViewerWindow, UnderControlAnOpenBoxIsInTheStateAndOkClosesIt) {
  Open({"--sim-dir", folder_.Path().string()}, {}, folder_.Path());
  // The channel answers while the install waits on the box.
  Ready();
  const std::pair<const char*, const char*> boxes[] = {
      {"Soundlib-Fehler", "Sound-File ungueltig\n"},
      {"SoundInit Fehler", "No Sound possible\n-> Check the Sound - File"}};
  for (const auto& [caption, text] : boxes) {
    nlohmann::json box;
    ASSERT_TRUE(WaitFor([&] { return (box = State()["messageBox"])["caption"] == caption; }))
        << "no open box \"" << caption << "\" in the state: " << box.dump();
    EXPECT_EQ(box["text"], text);
    EXPECT_EQ(box["style"], 16) << "an error icon and OK";
    EXPECT_TRUE(WindowTitled(*display_, caption).empty()) << "the channel's box is not drawn";
    EXPECT_TRUE(viewer_->Ask("step").starts_with("error: the message box"));
    EXPECT_EQ(viewer_->Ask("ok"), "ok");
  }
  const nlohmann::json state = State();
  EXPECT_FALSE(state.contains("messageBox")) << state.dump();
  ASSERT_EQ(state["messages"].size(), 2u);
  EXPECT_EQ(state["messages"][0]["caption"], "Soundlib-Fehler");
  EXPECT_EQ(state["messages"][1]["caption"], "SoundInit Fehler");
}

TEST_F(ViewerWindow, EndsWhenItsInputClosesOrAStopSignalComes) {
  struct Case {
    const char* what;
    bool boxOpen;
    bool signal;
    int exitCode;
  };
  const Case cases[] = {{"input closed", false, false, 0},
                        {"input closed under a box", true, false, 0},
                        {"SIGTERM", false, true, 128 + SIGTERM},
                        {"SIGTERM under a box", true, true, 128 + SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> arguments;
    if (c.boxOpen) arguments = {"--sim-dir", folder_.Path().string()};
    Open(arguments, {}, folder_.Path());
    Ready();
    if (c.boxOpen) {
      ASSERT_TRUE(WaitFor([&] { return State().contains("messageBox"); }));
    } else {
      ASSERT_TRUE(viewer_->Ask("sync").starts_with("ok"));
    }
    // Generous for a loaded machine; alone it takes a few hundredths of a second.
    EXPECT_EQ(c.signal ? viewer_->Terminate(120s) : viewer_->CloseInput(120s), c.exitCode);
    std::ifstream in(Errors());
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t stopped = said.find("stopped by SIGTERM");
    EXPECT_EQ(stopped != std::string::npos, c.signal) << said;
    if (stopped != std::string::npos) {
      EXPECT_EQ(said.find("stopped by", stopped + 1), std::string::npos) << "said twice: " << said;
    }
    viewer_.reset();
  }
}

TEST_F(ViewerWindow, ClickIsHeardOnTheAudioDevice) {
  const std::filesystem::path audio = folder_.Path() / "audio.raw";
  Open({}, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio.string()}});
  Ready();
  Shot();
  const auto silentBytes = std::filesystem::file_size(audio);
  Click("Vexo_EADI", 405, 215);  // UpClickArea: only clicks
  ASSERT_TRUE(WaitFor([&] { return State()["sound"]["plays"] == 1; })) << "no click was played";
  // The disk driver writes in real time: 16-bit stereo at 44100 Hz.
  int loudest = 0;
  WaitFor([&] {
    std::ifstream in(audio, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(silentBytes));
    for (int16_t sample; in.read(reinterpret_cast<char*>(&sample), sizeof sample);)
      loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    return loudest > 1000;
  });
  EXPECT_GT(loudest, 1000) << "the audio device got no click after the press";
}

TEST_F(ViewerWindow, TheApproachFlightPlaysFastPausesAndSteps) {
  Open();
  Ready();
  ASSERT_EQ(viewer_->Ask("demo"), "ok") << "the approach flight is not built in";
  ASSERT_EQ(viewer_->Ask("speed 20"), "ok");
  // Ten seconds of the flight's cruise, then heading hold: the annunciator's first mode.
  auto lateral = [&] {
    return State()["gauges"]["Vexo_EADI"]["elements"]["FmaLateralActive"]["text"];
  };
  ASSERT_TRUE(WaitFor([&] { return lateral() == "HDG"; }, 15s)) << "got " << lateral();
  ASSERT_EQ(viewer_->Ask("pause"), "ok");
  const std::string paused = viewer_->Ask("step");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(viewer_->Ask("step"), "ok pass " + std::to_string(std::stoull(paused.substr(8)) + 1))
      << "a paused flight went on by itself";
  // Run again: five seconds on, the crew selects a new heading, shown white until captured.
  ASSERT_EQ(viewer_->Ask("run"), "ok");
  auto selected = [&] {
    return State()["gauges"]["Vexo_EADI"]["elements"]["FmaLateralSelected"]["text"];
  };
  EXPECT_TRUE(WaitFor([&] { return selected() == "HDG"; }, 15s)) << "got " << selected();
}

TEST_F(ViewerWindow, KeysPauseStepShootAndQuit) {
  Open({"--shots", folder_.Path().string()});
  Ready();
  auto key = [&](const char* name) {
    ASSERT_EQ(display_->Tool({"/usr/bin/xdotool", "key", "--window", Window(), name}).exitCode, 0);
  };
  key("space");
  // Paused: the pass count stands still.
  std::string first;
  ASSERT_TRUE(WaitFor([&] {
    const std::string now = viewer_->Ask("sync");
    std::this_thread::sleep_for(150ms);
    const bool still = viewer_->Ask("sync") == now;
    first = now;
    return still;
  })) << "space did not pause";
  key("period");
  EXPECT_TRUE(WaitFor([&] { return viewer_->Ask("sync") != first; })) << ". made no pass";
  key("s");
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(folder_.Path() / "panel-0001.png"); }))
      << "s wrote no screenshot";
  key("q");
  EXPECT_TRUE(WaitFor([&] { return !viewer_->Running(); })) << "q did not quit";
}

TEST_F(ViewerWindow, AResizedWindowScalesThePanelAndThePointerFollows) {
  Open();
  Ready();
  const GaugePoint before = viewer_->Where("Vexo_EADI", 25, 90);
  // Room for twice the panel beside the inspector.
  ASSERT_EQ(display_->Tool({"/usr/bin/xdotool", "windowsize", Window(), "1720", "900"}).exitCode,
            0);
  GaugePoint after = before;
  ASSERT_TRUE(WaitFor([&] {
    after = viewer_->Where("Vexo_EADI", 25, 90);
    return after.x != before.x;
  })) << "the panel did not follow the window's size";
  EXPECT_EQ(viewer_->Where("Vexo_EADI", 26, 91).x - after.x, 2) << "not at twice the size";
  Click("Vexo_EADI", 25, 90);
  EXPECT_TRUE(WaitFor([&] { return State()["block"]["fdOn"] == 1; }))
      << "a click on the resized panel missed the switch";
}

TEST_F(ViewerWindow, AMistypedControlCommandIsAnsweredWithTheNearOne) {
  Open();
  Ready();
  const std::string answer = viewer_->Ask("stat");
  EXPECT_TRUE(answer.starts_with("error: unknown command \"stat\" (did you mean state")) << answer;
  EXPECT_TRUE(viewer_->Ask("state").starts_with("ok "));
  EXPECT_EQ(viewer_->Quit(), 0);
}

TEST_F(ViewerWindow, BadInputIsRefusedInOneLineBeforeAnythingRuns) {
  const std::filesystem::path script = folder_.Path() / "bad.panel";
  std::ofstream(script) << "load QM_tharsis.throttles\nset 128 100\nfrobnicate\n";
  const std::filesystem::path missing = folder_.Path() / "missing.panel";
  struct Case {
    std::vector<std::string> arguments;
    std::string says;  // what the first line of stderr starts with or holds
  };
  const Case cases[] = {
      {{"--script", script.string()}, script.string() + ":3: "},
      {{"--script", missing.string()}, missing.string() + ": cannot read"},
      {{"NoSuchGauge"}, "NoSuchGauge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    Open(c.arguments);
    EXPECT_EQ(viewer_->WaitReady(120s), 0u) << "the viewer opened";
    EXPECT_TRUE(WaitFor([&] { return !viewer_->Running(); }));
    EXPECT_EQ(viewer_->Quit(), 2);
    std::ifstream errors(Errors());
    std::string line, said;
    bool found = false;
    while (std::getline(errors, line)) {
      found = found || line.find(c.says) != std::string::npos;
      said += line + "\n";
    }
    EXPECT_TRUE(found) << "stderr says:\n" << said;
  }
}

TEST_F(ViewerWindow, ControlLinesAndScriptFilesAreBounded) {
  Open();
  Ready();
  const std::filesystem::path fifo = folder_.Path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path huge = folder_.Path() / "huge.panel";
  std::ofstream(huge) << "pass\n";
  std::filesystem::resize_file(huge, 65u << 20);  // sparse: no disk taken
  const std::filesystem::path nowhere = folder_.Path() / "nonexistent/dir";
  struct Case {
    std::string line;
    std::string answer;  // what the answer starts with
  };
  const Case cases[] = {
      {"rate 1e-300", "error: a rate must be from 0.1 to 1000"},
      {"rate 5000", "error: a rate must be from 0.1 to 1000"},
      {"run", "ok"},
      {"script /dev/zero",
       "error: /dev/zero: cannot read the script: it is a device, not a regular file"},
      {"script " + fifo.string(),
       "error: " + fifo.string() + ": cannot read the script: it is a FIFO"},
      {"script " + huge.string(), "error: " + huge.string() + ": cannot read the script: 68157440"},
      {"window " + (nowhere / "x.png").string(), "error: " + nowhere.string() + ": no such folder"},
      {"screenshot " + (nowhere / "x.png").string(), "error: " + nowhere.string() + ": no such"},
      {"where Vexo_EADI 99999999999 1", "error: x must be a whole number"},
      {std::string(100'000, 'x'), "error: a line longer than 65536 bytes"},
      {"windows", "ok 0=" + Window()},
      {"state", "ok {"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 60));
    const std::string answer = viewer_->Ask(c.line);
    EXPECT_TRUE(answer.starts_with(c.answer)) << answer.substr(0, 300);
  }
  EXPECT_FALSE(std::filesystem::exists(nowhere.parent_path())) << "a folder was made";
  EXPECT_EQ(viewer_->Quit(), 0);
}

TEST_F(ViewerWindow, WithoutASoundDeviceTheSoundsPlaySilentlyUnlessAskedFor) {
  struct Case {
    bool audio;
    bool box;   // the module's box about the failed device
    bool note;  // the viewer's line on stderr
  };
  for (const Case c : {Case{false, false, true}, Case{true, true, false}}) {
    SCOPED_TRACE(c.audio ? "--audio" : "by default");
    std::vector<std::string> arguments;
    if (c.audio) arguments.push_back("--audio");
    Open(arguments, {{"SDL_AUDIODRIVER", "nosuchdriver"}});
    Ready();
    nlohmann::json state;
    if (c.box) {
      ASSERT_TRUE(WaitFor([&] { return (state = State()).contains("messageBox"); }))
          << state.dump();
      EXPECT_EQ(state["messageBox"]["text"], "No Sound possible\n-> Check the Sound - File");
      EXPECT_EQ(viewer_->Ask("ok"), "ok");
    } else {
      ASSERT_TRUE(viewer_->Ask("sync").starts_with("ok"));
      state = State();
      EXPECT_FALSE(state.contains("messageBox")) << state.dump();
      EXPECT_EQ(state["messages"], nlohmann::json::array());
    }
    EXPECT_EQ(viewer_->Quit(), 0);
    std::ifstream in(Errors());
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string note = "panelhost view: no sound device opens here";
    const size_t first = said.find(note);
    EXPECT_EQ(first != std::string::npos, c.note) << said;
    if (first != std::string::npos) {
      EXPECT_EQ(said.find(note, first + 1), std::string::npos) << "said more than once: " << said;
    }
    viewer_.reset();
  }
}

// A display of 1280 x 1024 without a window manager: the window and its inspector fit on it.
TEST(ViewerOnASmallDisplay, TheWindowFitsTheDisplay) {
  if (auto missing = MissingXTools()) GTEST_SKIP() << *missing;
  XDisplay display("1280x1024x24");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--scale", "2"}}) {
    SCOPED_TRACE(arguments.empty() ? "at its size" : "--scale 2");
    TempFolder folder;
    ViewerProcess viewer(display, arguments, kBuildDir, folder.Path() / "viewer.stderr");
    ASSERT_NE(viewer.WaitReady(), 0u);
    ASSERT_TRUE(viewer.Ask("sync").starts_with("ok"));
    const std::string shell = display
                                  .Tool({"/usr/bin/xdotool", "getwindowgeometry", "--shell",
                                         std::to_string(viewer.Window())})
                                  .out;
    int x = -1, y = -1, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(shell.c_str() + shell.find("X="), "X=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &x,
                          &y, &width, &height),
              4)
        << shell;
    EXPECT_GE(x, 0) << shell;
    EXPECT_GE(y, 0) << shell;
    EXPECT_LE(x + width, 1280) << shell;
    EXPECT_LE(y + height, 1024) << shell;
    // The whole panel inside the window, left of the inspector.
    const GaugePoint corner = viewer.Where("QM_tharsis.throttles", 183, 159);
    EXPECT_LT(corner.x, width - 480) << shell;
    EXPECT_LT(corner.y, height) << shell;
    EXPECT_EQ(viewer.Quit(), 0);
  }
}

TEST(ViewerWithoutDisplay, SaysSoInOneLineAndExitsTwo) {
  TempFolder folder;
  const std::filesystem::path errors = folder.Path() / "stderr";
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                              kPanelhost.string() + " view 2>" + errors.string() + " >/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::ifstream in(errors);
  std::string first, second;
  std::getline(in, first);
  EXPECT_NE(first.find("no display"), std::string::npos) << first;
  EXPECT_FALSE(std::getline(in, second)) << "more than one line: " << second;
}

}  // namespace
}  // namespace panel::test
