// SPDX-License-Identifier: MIT
// The viewer's session and script player on the built gauges, without a window: the mouse held on
// a gauge, pausing, the variables the gauges read, the edits, and scripts played pass by pass.
#include "host/viewer/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "host/core/error.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "x_display.h"

namespace panel::viewer {
namespace {

// Drives a session directly, without a window, and reads the results back from its panel's events,
// variables and pass count. Passes come either from Advance, which is handed the time by the test,
// or from Step, which makes one at once. Each test builds its own session at 18 passes a second,
// so timing never depends on the real clock. The script tests also write a script file and play it
// through the session.
constexpr const char* kThrottles = "QM_tharsis.throttles";
constexpr const char* kEadi = "Vexo_EADI";

// With no event sent yet this gives id 0 and value 0, so a test fails on the comparison and back()
// is never called on an empty list.
SentEvent LastEvent(Session& session) {
  const auto& events = session.Current().Events();
  return events.empty() ? SentEvent{0, 0} : events.back();
}

TEST(SessionMouse, ALeverDragsWhileTheButtonIsHeldWhereverThePointerGoes) {
  Session session({kThrottles}, 18, {});
  struct Step {
    const char* what;
    GaugePoint point;
    uint32_t event;
    int32_t value;
  };
  // The press alone sends a value. Row 80 of 160 gives (160 - 80) * 20479 / 160 - 4096 = 6143.5,
  // cut to 6143.
  session.Press(0, {23, 80});
  EXPECT_EQ(LastEvent(session).id, 0x1011Cu);
  EXPECT_EQ(LastEvent(session).value, 6143);
  // Rows outside the gauge are held to its ends: row 400 counts as 160 and gives -4096, row -50
  // counts as 0 and gives 16383. The low value in the middle keeps the last step from passing on
  // the first one's event.
  const Step steps[] = {
      {"to the top", {23, 0}, 0x1011C, 16383},
      {"far below, over another column", {170, 400}, 0x1011C, -4096},
      {"above the gauge", {23, -50}, 0x1011C, 16383},
  };
  for (const Step& step : steps) {
    session.DragTo(step.point);
    EXPECT_EQ(LastEvent(session).id, step.event) << step.what;
    EXPECT_EQ(LastEvent(session).value, step.value) << step.what;
  }
  session.Release();
  // Counted after the release, so only an event from the later drag could change it.
  const size_t sent = session.Current().Events().size();
  session.DragTo({23, 80});
  EXPECT_EQ(session.Current().Events().size(), sent) << "a released button drags nothing";

  session.Press(0, {162, 80});
  EXPECT_EQ(LastEvent(session).id, 0x1011Fu) << "the rightmost column is engine 4";
}

// A panel file's session as a front end without SDL drives it: the window's kept picture with
// its damage, and the pointer on window points of a quadrant drawn at 1.5 times its size.
TEST(SessionWindows, APanelFilesWindowIsDrawnWhereItChangedAndTakesThePointer) {
  test::TempFolder folder;
  const auto file = folder.Write("panel.cfg",
                                 "[Window Titles]\nWindow00=Quadrant\n"
                                 "[Window00]\nsize_mm=276,240\nvisible=1\n"
                                 "gauge00=QM_tharsis.throttles, 0, 0, 276\n");
  auto session = Session::ForPanelFile(file, 18, {});
  ASSERT_NE(session->Layout(), nullptr);
  const auto first = session->Picture(0, 276, 240);
  EXPECT_EQ(first.picture.width, 276);
  ASSERT_EQ(first.damage.size(), 1u) << "the first picture is composed whole";
  EXPECT_TRUE(session->Picture(0, 276, 240).damage.empty()) << "nothing moved";
  // Lever 1: gauge point (23, 80) is window point (34, 120); dragged to the top of its slot.
  ASSERT_TRUE(session->PointerDown(0, 34, 120));
  EXPECT_EQ(LastEvent(*session).id, 0x1011Cu);
  session->PointerMove(34, 0);
  EXPECT_EQ(LastEvent(*session).value, 16383);
  session->PointerUp();
  const size_t sent = session->Current().Events().size();
  session->PointerMove(34, 200);
  EXPECT_EQ(session->Current().Events().size(), sent) << "a released pointer drags nothing";
  session->Step();
  const auto moved = session->Picture(0, 276, 240);
  ASSERT_FALSE(moved.damage.empty()) << "the moved lever was not drawn again";
  for (const render::PixelRect& rect : moved.damage) EXPECT_LT(rect.left, 276 / 4) << "lever 1";
  EXPECT_FALSE(session->PointerDown(0, 500, 500)) << "outside every placed gauge";
  EXPECT_THROW(session->Picture(7, 10, 10), Error);
}

// Gauges named without a panel file are a panel of one window, side by side as the gauge viewer
// lays them out: the same picture as the panel's own, and the pointer on its points.
TEST(SessionWindows, GaugesWithoutAPanelFileAreOneWindowSideBySide) {
  Session session({kThrottles, kEadi}, 18, {});
  ASSERT_NE(session.Layout(), nullptr);
  ASSERT_EQ(session.Layout()->Windows().size(), 1u);
  const Framebuffer panel = session.Current().PanelPicture();
  const auto window = session.Picture(0, panel.width, panel.height);
  ASSERT_EQ(window.picture.width, panel.width);
  ASSERT_EQ(window.picture.height, panel.height);
  // Inside each gauge's box the window is the panel's picture.
  int32_t left = 0;
  for (const Gauge* gauge : session.Current().Gauges()) {
    const GaugeSize size = gauge->Size();
    for (int32_t y = 0; y < size.height; y += 7)
      for (int32_t x = left; x < left + size.width; x += 7)
        ASSERT_EQ(window.picture.At(x, y), panel.At(x, y)) << gauge->Name() << " " << x << "," << y;
    left += size.width;
  }
  // The attitude director's flight director switch, (25, 90) of its own, right of the quadrant.
  ASSERT_TRUE(session.PointerDown(0, 184 + 25, 90));
  session.PointerUp();
  session.Step();
  EXPECT_EQ(session.State()["block"]["fdOn"], 1);
}

// Pointers of their own (a web page's fingers): each holds the gauge it pressed and drags it,
// and a gauge held by one is refused to another until it lets go.
TEST(SessionWindows, KeyedPointersHoldGaugesOfTheirOwn) {
  Session session({kThrottles, kEadi}, 18, {});
  const Session::PointerKey first = 1, second = (uint64_t{2} << 32) | 1;
  ASSERT_TRUE(session.PointerDown(first, 0, 23, 80));  // lever 1
  EXPECT_EQ(LastEvent(session).id, 0x1011Cu);
  const size_t sent = session.Current().Events().size();
  EXPECT_FALSE(session.PointerDown(second, 0, 162, 80)) << "the quadrant is held by the first";
  EXPECT_EQ(session.Current().Events().size(), sent) << "a refused press sends nothing";
  // The second takes the attitude director's flight director switch meanwhile.
  ASSERT_TRUE(session.PointerDown(second, 0, 184 + 25, 90));
  session.PointerMove(first, 23, 0);
  EXPECT_EQ(LastEvent(session).value, 16383) << "the first still drags its lever";
  session.PointerMove(second, 23, 400);
  EXPECT_EQ(LastEvent(session).value, 16383) << "the second holds no drag on the quadrant";
  session.PointerUp(first);
  session.PointerMove(first, 23, 400);
  EXPECT_EQ(LastEvent(session).value, 16383) << "a released pointer drags nothing";
  ASSERT_TRUE(session.PointerDown(second, 0, 162, 80)) << "let go, the quadrant is free";
  EXPECT_EQ(LastEvent(session).id, 0x1011Fu);
  EXPECT_NE(session.CursorAt(0, 23, 80), CursorNone) << "a lever has its cursor";
  EXPECT_EQ(session.CursorAt(0, 184 + 300, 500), CursorNone) << "below the attitude director";
}

TEST(SessionMouse, WhilePausedEachMouseActionIsFollowedByOnePass) {
  Session session({kEadi}, 18, {});
  const uint64_t start = session.Current().Passes();
  session.Press(0, {25, 90});  // FdOnSwitchArea, running: the clock makes the passes
  EXPECT_EQ(session.Current().Passes(), start);
  session.Release();
  session.SetPaused(true, 0);
  session.Press(0, {25, 90});
  session.Release();
  // Press and release together add one pass, not two.
  EXPECT_EQ(session.Current().Passes(), start + 1);
  session.Press(0, {200, 200});  // no area: nothing happens, no pass
  EXPECT_EQ(session.Current().Passes(), start + 1);
}

TEST(SessionVariables, TheGaugesSourcesAndRegisteredRecordsAreListed) {
  {
    // The throttles alone are compared as an exact set; the larger set of both gauges is checked
    // by samples and its size.
    Session throttles({kThrottles}, 18, {});
    EXPECT_EQ(throttles.VariablesRead(), (std::set<uint32_t>{128, 163, 198, 233}));
  }
  Session both({kEadi, kThrottles}, 18, {});
  // Element sources (69, 70, 78, 80, 354 are read only there) and the registered records (60, 63,
  // 117, 118, 123 and 124 are registered and never read).
  for (uint32_t id : {1u,  2u,  40u,  41u,  46u,  60u,  61u,  63u,  69u,  70u,
                      78u, 80u, 116u, 117u, 118u, 123u, 124u, 354u, 128u, 233u})
    EXPECT_TRUE(both.VariablesRead().contains(id)) << "variable " << id;
  // 30 distinct registered ids, 5 read only through sources, 4 throttle levers.
  EXPECT_EQ(both.VariablesRead().size(), 39u);
}

TEST(SessionEdits, FlagBitsAndBlockWordsReachTheGauge) {
  Session session({kEadi}, 18, {});
  struct Bit {
    int bit;
    bool set;
    double word;
  };
  // The cases build on each other: 0x40, then 0x40 + 0x08 = 0x48, then bit 6 cleared leaves 0x08.
  // Their order matters.
  for (const Bit& bit : {Bit{6, true, 0x40}, Bit{3, true, 0x48}, Bit{6, false, 0x08}}) {
    session.SetFlagBit(46, bit.bit, bit.set);
    EXPECT_EQ(session.Current().Variables().Value(46), bit.word) << "bit " << bit.bit;
  }
  EXPECT_THROW(session.SetFlagBit(46, 32, true), Error);

  Gauge& eadi = *session.Current().Gauges().front();
  const TreeEntry& rollBar = eadi.Library().Tree().Resolve("FdRollBar");
  // A pass is made before each look at the bar, so the gauge has run with the block as it then
  // stands.
  session.Step();
  EXPECT_TRUE(eadi.State(rollBar).values.hidden);
  session.WriteBlockWord(20, 1);  // fdOn, as a sibling instrument would set it
  session.Step();
  EXPECT_FALSE(eadi.State(rollBar).values.hidden);
  EXPECT_THROW(session.WriteBlockWord(22, 1), Error);
  EXPECT_THROW(session.WriteBlockWord(36, 1), Error);
}

TEST(SessionClock, PassesFollowThePanelRateAndAStallCausesNoBurst) {
  Session session({kThrottles}, 18, {});
  struct Tick {
    double now;
    int passes;
  };
  // Later times are measured from here. At 18 a second a pass is due every 0.0556 s: none by
  // 10.05, one by 10.06, two by 10.12 and five by 10.3, which makes 3 new ones. The jump to 25.0
  // yields a single pass instead of some 260.
  session.Advance(10.0);  // starts the clock
  for (const Tick& tick : {Tick{10.05, 0}, Tick{10.06, 1}, Tick{10.12, 1}, Tick{10.3, 3},
                           Tick{25.0, 1}, Tick{25.06, 1}}) {
    EXPECT_EQ(session.Advance(tick.now), tick.passes) << "at " << tick.now;
  }
  // Ten times as fast: 18 passes due in a tenth of a second, and no more than the cap at once.
  session.SetSpeed(10, 30.0);
  // Speed 10 means 180 passes a second, so 0.05 s brings 9.
  EXPECT_EQ(session.Advance(30.05), 9);
  EXPECT_EQ(session.Advance(30.1), 9);
  EXPECT_EQ(session.Advance(31.0), 1) << "a second's backlog of 162 passes is dropped";
  EXPECT_THROW(session.SetSpeed(0, 31), Error);
  session.SetPaused(true, 32);
  EXPECT_EQ(session.Advance(40), 0);
}

// A press is answered by a pass at once unless the next is due within a third of a pass; the
// passes go on at the rate from there.
TEST(SessionClock, APressBringsTheNextPassForward) {
  Session session({kThrottles}, 18, {});
  EXPECT_FALSE(session.PassSooner(5.0)) << "the clock has not started";
  session.Advance(10.0);
  EXPECT_DOUBLE_EQ(session.NextPassDue(), 10.0 + 1.0 / 18);
  const uint64_t start = session.Passes();
  EXPECT_TRUE(session.PassSooner(10.01));
  EXPECT_EQ(session.Passes(), start + 1);
  EXPECT_DOUBLE_EQ(session.NextPassDue(), 10.01 + 1.0 / 18);
  EXPECT_EQ(session.Advance(10.06), 0) << "the next pass is a whole pass after the press";
  EXPECT_FALSE(session.PassSooner(10.06)) << "the next is due within a third of a pass";
  EXPECT_EQ(session.Advance(10.067), 1);
  session.SetPaused(true, 11);
  EXPECT_FALSE(session.PassSooner(11.01));
  EXPECT_EQ(session.NextPassDue(), std::numeric_limits<double>::infinity());
}

class ScriptPlaying : public ::testing::Test {
 protected:
  // The file name is fixed, so a second call in the same test would overwrite the first script.
  std::filesystem::path Write(const std::string& text) {
    const std::filesystem::path file = folder_.Path() / "play.panel";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned.
    std::ofstream(file) << text;
    return file;
  }
  // Each test gets a new fixture and with it a new folder, which outlives the session made in the
  // test body.
  test::TempFolder folder_;
};

TEST_F(ScriptPlaying, TheScriptMakesItsPassesOnlyWhenLetThrough) {
  Session session({}, 18, {});
  // Paused first, so that only the Step calls below let the script go on.
  session.SetPaused(true, 0);
  session.PlayScript(Write("load QM_tharsis.throttles\nramp 128 0 1800 1\nexpect var 128 1800\n"));
  Panel& panel = session.Current();
  ScriptPlayer& player = session.Player();
  EXPECT_TRUE(player.Playing());
  const uint64_t start = panel.Passes();
  // Each step of the ramp sets its value, then waits for its pass.
  for (int pass = 1; pass < 18; ++pass) session.Step();
  EXPECT_TRUE(player.Playing());
  EXPECT_EQ(panel.Passes(), start + 17);
  // The ramp lasts 1 s, or 18 passes. The 17th pass lets the script set the 18th and last value,
  // and it is still waiting for that value's own pass.
  EXPECT_DOUBLE_EQ(panel.Variables().Value(128), 1800);
  session.Step();
  EXPECT_EQ(player.State(), ScriptPlayer::Status::Finished);
  EXPECT_EQ(player.FailedExpectations(), 0);
  // Once the script is done the panel's own passes go on.
  session.Step();
  EXPECT_EQ(panel.Passes(), start + 19);
}

TEST_F(ScriptPlaying, FailedExpectationsShowWhilePlayingAndAStopLeavesThePanelWorking) {
  Session session({}, 18, {});
  const std::filesystem::path file =
      Write("load QM_tharsis.throttles\nexpect var 128 5\nwait 100\n");
  // The expectation comes before any wait, so it has already failed when this returns. The long
  // wait keeps the script playing.
  session.PlayScript(file);
  EXPECT_TRUE(session.Player().Playing());
  EXPECT_NE(session.Player().Report().find(file.string() + ":2: expected var 128 5, got 0"),
            std::string::npos)
      << session.Player().Report();
  session.Step();
  session.Player().Stop();
  EXPECT_EQ(session.Player().State(), ScriptPlayer::Status::Stopped);
  const uint64_t passes = session.Current().Passes();
  session.Step();
  EXPECT_EQ(session.Current().Passes(), passes + 1);
  // The gauge the script loaded stays in the panel after the stop and still takes the mouse.
  session.Press(0, {23, 80});
  EXPECT_EQ(LastEvent(session).value, 6143);
}

// A session of no gauges whose script loads them shows them side by side in its one window, as
// they come.
TEST_F(ScriptPlaying, TheGaugesAScriptLoadsAreLaidOutInTheWindow) {
  Session session({}, 18, {});
  session.SetPaused(true, 0);
  session.PlayScript(Write("load QM_tharsis.throttles\nwait 1\nload Vexo_EADI\nwait 100\n"));
  const int32_t quadrant = session.Current().Gauges().at(0)->Size().width;
  ASSERT_EQ(session.Layout()->Windows().at(0).gauges.size(), 1u);
  EXPECT_EQ(session.Layout()->Windows().at(0).Width(), quadrant);
  ASSERT_TRUE(session.PointerDown(0, 23, 80));
  EXPECT_EQ(LastEvent(session).id, 0x1011Cu);
  while (session.Current().Gauges().size() < 2 && session.Player().Playing()) session.Step();
  ASSERT_EQ(session.Layout()->Windows().at(0).gauges.size(), 2u);
  const int32_t eadi = session.Current().Gauges().at(1)->Size().width;
  const auto shown = session.Picture(0, quadrant + eadi, 400);
  EXPECT_EQ(shown.picture.width, quadrant + eadi);
  EXPECT_TRUE(session.PointerDown(0, quadrant + 25, 90))
      << "the attitude director takes the pointer";
}

TEST_F(ScriptPlaying, ABadScriptIsRefusedWithItsLineAndPlaysNothing) {
  Session session({kThrottles}, 18, {});
  // The first line is valid on purpose: if lines ran as they were read, variable 128 would be 100
  // by the time the second was refused.
  const std::filesystem::path file = Write("set 128 100\nfrobnicate 3\n");
  try {
    session.PlayScript(file);
    FAIL() << "the script was accepted";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find(file.string() + ":2:"), std::string::npos)
        << error.what();
  }
  EXPECT_FALSE(session.Player().Playing());
  EXPECT_EQ(session.Current().Variables().Value(128), 0) << "a line ran of a refused script";
}

// One player behind every front end: a script played pass by pass on a window's session, played
// through on a session without a window, and run by `panelhost run` reports the same lines (failed
// expectations, warnings, the error that ends it), ends alike and makes the same passes.
TEST_F(ScriptPlaying, AScriptReportsTheSameLinesPlayedPassByPassPlayedThroughAndRun) {
  struct Case {
    const char* what;
    const char* script;
    ScriptPlayer::Status end;
    int exitCode;
  };
  const Case cases[] = {
      {"every expectation holds",
       "load QM_tharsis.throttles\nset 128 900\npass 2\nexpect var 128 900\n",
       ScriptPlayer::Status::Finished, 0},
      {"failed expectations and a click that does nothing",
       "load QM_tharsis.throttles\nramp 128 0 1800 1\nexpect var 128 5\n"
       "click QM_tharsis.throttles 1000 1000\ndrag QM_tharsis.throttles 23 80 23 0\n"
       "expect event 0x1011C 1\nwait 0.5\nexpect var 128 1800\nexpect event 0x1011D 0\n",
       ScriptPlayer::Status::Failed, 1},
      {"a line that cannot be carried out ends it",
       "load QM_tharsis.throttles\nexpect var 128 5\npng early.png\npass 1\n",
       ScriptPlayer::Status::Failed, 2},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    const std::filesystem::path file = Write(each.script);

    // A module is placed on one panel at a time: each session goes before the next comes.
    struct Played {
      ScriptPlayer::Status end;
      std::string report;
      int failed;
      uint64_t passes;
    };
    auto played = [](const ScriptPlayer& player) {
      return Played{player.State(), player.Report(), player.FailedExpectations(),
                    player.PassesPlayed()};
    };
    Played paced;
    {
      Session window({}, 18, {});
      window.SetPaused(true, 0);
      window.PlayScript(file);
      for (int step = 0; step < 1000 && window.Player().Playing(); ++step) window.Step();
      paced = played(window.Player());
    }
    ASSERT_EQ(paced.end, each.end) << paced.report;

    std::ostringstream echoed;
    Played through;
    {
      const std::unique_ptr<Session> headless = Session::Headless(false);
      try {
        headless->RunScript(file, {}, {}, echoed);
      } catch (const Error& error) {
        echoed << error.what() << "\n";
      }
      through = played(headless->Player());
    }
    EXPECT_EQ(through.end, each.end);
    EXPECT_EQ(through.report, paced.report);
    EXPECT_EQ(echoed.str(), paced.report) << "the lines as they happened";
    EXPECT_EQ(through.failed, paced.failed);
    EXPECT_EQ(through.passes, paced.passes);

    const test::ProcessResult run = test::FinishProcess(
        test::StartProcess({PANEL_TEST_PANELHOST, "run", file.string()}, folder_.Path()), 120);
    EXPECT_EQ(run.exitCode, each.exitCode) << run.err;
    EXPECT_EQ(run.err, paced.report);
  }
}

TEST_F(ScriptPlaying, MessageBoxesOfAScriptAreShownOnTheWindowThread) {
  // Here is no Sound folder, so placing the attitude director shows its boxes.
  const std::filesystem::path before = std::filesystem::current_path();
  // The working folder belongs to the whole process and must be put back for later tests. Only
  // EXPECT checks stand in between, since a failed ASSERT would return before that happens.
  std::filesystem::current_path(folder_.Path());
  // Declared outside the block because the session's callback holds a reference to it.
  std::vector<std::thread::id> shownOn;
  {
    Session session({}, 18, [&](const ShownMessage&) {
      shownOn.push_back(std::this_thread::get_id());
      return 1;
    });
    session.PlayScript(Write("load Vexo_EADI\nwait 1\n"));
    EXPECT_TRUE(session.Player().Playing());
    EXPECT_FALSE(session.Current().Messages().empty());
    EXPECT_EQ(session.Current().Messages().back().caption, "SoundInit Fehler");
  }
  std::filesystem::current_path(before);
  // Without this the loop below would pass on an empty list.
  ASSERT_FALSE(shownOn.empty());
  for (std::thread::id thread : shownOn) EXPECT_EQ(thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace panel::viewer
