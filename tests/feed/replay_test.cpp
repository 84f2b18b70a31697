// SPDX-License-Identifier: MIT
// Recorded flights replayed from files: at their own pace on the wall clock, or one recorded
// second per panel second; the marker letters through the blinking; stale and ended.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "feed_support.h"
#include "host/core/error.h"
#include "host/core/state_json.h"
#include "host/feed/feed.h"

namespace panel::feed {
namespace {

using namespace panel::test;

FeedSettings Replay(const std::filesystem::path& file, ReplayClock clock,
                    const std::filesystem::path& protocol = kFixtureProtocol) {
  return {"file:" + file.string(), protocol, clock, "", ""};
}

// Where each beacon's light shows in the recording: first and last lit, from the first record.
struct Beacon {
  char letter;
  // Index into a record's `value` array.
  int column;
  // Offsets count up from the first record's 0, so -1 can stand for a beacon not yet seen lit.
  double firstLit = -1, lastLit = -1;
};

TEST(Replay, TheMarkerLettersComeAtTheirTimesAndStandThroughTheBlinking) {
  const std::vector<FixtureRecord> approach = ReadFixture(kApproach);
  Beacon beacons[] = {{'O', FixtureRecord::MarkerOuter},
                      {'M', FixtureRecord::MarkerMiddle},
                      {'I', FixtureRecord::MarkerInner}};
  for (const FixtureRecord& record : approach)
    for (Beacon& beacon : beacons)
      if (record.value[beacon.column] != 0) {
        // Measured from the first record, because the replay on the panel clock puts that record
        // at panel time 0. The offsets can then be compared with panel.Time() directly.
        const double offset = record.time - approach.front().time;
        if (beacon.firstLit < 0) beacon.firstLit = offset;
        beacon.lastLit = offset;
      }
  // Pins the recording itself: with other beacon times the loop below might stop before the last
  // letter has gone out.
  ASSERT_NEAR(beacons[0].firstLit, 133, 1);
  ASSERT_NEAR(beacons[1].firstLit, 182, 1);
  ASSERT_NEAR(beacons[2].firstLit, 194.5, 1);

  Panel panel(TestOptions());
  Gauge& eadi = panel.Load("Vexo_EADI");
  const TreeEntry& marker = eadi.Library().Tree().Resolve("MarkerText");
  Feed feed(Replay(kApproach, ReplayClock::Panel));
  feed.Attach(panel, false);
  std::vector<std::pair<double, std::string>> shown;  // (panel time, letter) at each change
  // Both conditions have to be met: the feed has ended and the panel has reached 205 s. The inner
  // beacon first lights near 194.5 s, which leaves room for its letter to go out and be noted.
  while (feed.Status().state != "ended" || panel.Time() < 205) {
    // Read before the pass, so a change is stamped with the time at which its pass began.
    const double time = panel.Time();
    panel.Pass();
    const std::string letter = eadi.TextOf(marker);
    // Only changes are kept. A letter that blinked along with its beacon would add an entry for
    // every flash and break the count of seven below.
    if (shown.empty() || shown.back().second != letter) shown.push_back({time, letter});
  }
  // Blank, then each letter once, for as long as its beacon blinks, and blank between.
  ASSERT_EQ(shown.size(), 7u);
  const double pass = 1 / panel.PassesPerSecond();
  for (size_t i = 0; i < 3; ++i) {
    const Beacon& beacon = beacons[i];
    // Entry 0 is the blank at the start, so beacon i has its letter at 1 + 2i and the blank after
    // it at 2 + 2i: 1 and 2 for the outer, 5 and 6 for the inner.
    const auto& [lit, letter] = shown[1 + 2 * i];
    const auto& [dark, blank] = shown[2 + 2 * i];
    EXPECT_EQ(letter, std::string(1, beacon.letter));
    EXPECT_GE(lit, beacon.firstLit - 1e-9);
    // A record that falls between two passes is shown by the next one, hence up to one pass late
    // but never early; 1e-9 absorbs rounding.
    EXPECT_LE(lit, beacon.firstLit + pass + 1e-9) << beacon.letter << " came late";
    EXPECT_EQ(blank, " ");
    // The hold runs from the last lit record, not the first, so each flash has to renew it.
    EXPECT_NEAR(dark, beacon.lastLit + MarkerLatch::kHoldSeconds, pass + 1e-9)
        << beacon.letter << " should go out once the beacon is passed";
  }
}

TEST(Replay, PanelClockMarksTheSimulatorsStartupGapStaleAndTheEndEnded) {
  const std::vector<FixtureRecord> approach = ReadFixture(kApproach);
  // Starts at 1 so that gap - 1 is a valid index from the first comparison on.
  size_t gap = 1;  // the record after the longest silence
  for (size_t i = 1; i < approach.size(); ++i)
    if (approach[i].time - approach[i - 1].time > approach[gap].time - approach[gap - 1].time)
      gap = i;
  const double before = approach[gap - 1].time - approach.front().time;
  const double after = approach[gap].time - approach.front().time;
  // The silence must be long enough for the check at 1.2 s to fall well inside it.
  ASSERT_GT(after - before, 3.0);

  Panel panel(TestOptions());
  Feed feed(Replay(kApproach, ReplayClock::Panel));
  feed.Attach(panel, false);
  // Runs forward only and may overshoot by a pass, so the times given to it must ascend and keep
  // clear of the limits they test.
  auto passUntil = [&](double time) {
    while (panel.Time() < time) panel.Pass();
  };
  passUntil(before + 0.5);
  EXPECT_EQ(feed.Status().state, "live");
  // Records 0 to gap - 1 have been taken, which makes `gap` of them.
  EXPECT_EQ(feed.Status().records, gap);
  passUntil(before + 1.2);
  EXPECT_EQ(feed.Status().state, "stale");
  passUntil(after + 0.1);
  EXPECT_EQ(feed.Status().state, "live");

  const double end = approach.back().time - approach.front().time;
  passUntil(end + 0.5);
  FeedStatus status = feed.Status();
  // At 0.5 s after the last record the state is already "ended" while the stale flag is still
  // down. The flag follows the age of the data on its own and rises by 1.2 s, checked below.
  EXPECT_EQ(status.state, "ended");
  EXPECT_FALSE(status.stale);
  EXPECT_EQ(status.records, approach.size());
  passUntil(end + 1.2);
  EXPECT_TRUE(feed.Status().stale);
  // The values hold at the last record's.
  EXPECT_NEAR(panel.Variables().Value(61), approach.back()[FixtureRecord::Ias], 1e-9);
}

TEST(Replay, RealClockReplaysAtTheRecordedPace) {
  TempFolder folder;
  const std::string tail = ",0.0,90.0,100.00,1600.00,1500.00,0.0,0.0,0.0,0,0,0,100.00,1600.0,0.0\n";
  const std::filesystem::path file = folder.Write(
      "paced.rec", "1000.000000 1" + tail + "1000.300000 2" + tail + "1000.600000 3" + tail);
  // The clock starts before the replay's: no record may show before its time has come on it. A
  // loaded machine may show each later, never sooner; the bound only guards against a hang.
  const auto start = std::chrono::steady_clock::now();
  Panel panel(TestOptions());
  Feed feed(Replay(file, ReplayClock::Real));
  feed.Attach(panel, false);
  double seen[4] = {-1, -1, -1, -1};
  while (feed.Status().state != "ended" &&
         std::chrono::steady_clock::now() - start < std::chrono::minutes(5)) {
    panel.Pass();
    const int pitch = static_cast<int>(panel.Variables().Value(78));
    if (pitch >= 1 && pitch <= 3 && seen[pitch] < 0)
      seen[pitch] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  panel.Pass();
  EXPECT_EQ(feed.Status().state, "ended");
  EXPECT_EQ(panel.Variables().Value(78), 3);
  EXPECT_GE(seen[1], 0.0);
  EXPECT_GT(seen[2], seen[1]);
  EXPECT_GE(seen[2], 0.3);
  EXPECT_GE(seen[3], 0.6);
}

TEST(Replay, ARunPacedByTheWallClockTakesTheScriptsTime) {
  // panelhost run paces its passes when the feed is real time; a replay of 0.6 s under a
  // script that waits 1 s takes about a second.
  TempFolder folder;
  const std::string tail = ",0.0,90.0,100.00,1600.00,1500.00,0.0,0.0,0.0,0,0,0,100.00,1600.0,0.0\n";
  const std::filesystem::path file =
      folder.Write("paced.rec", "1000.000000 1" + tail + "1000.600000 3" + tail);
  Panel panel(TestOptions());
  Feed feed(Replay(file, ReplayClock::Real));
  feed.Attach(panel, true);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 18; ++i) panel.Pass();
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Never sooner than the passes' time; a loaded machine may take longer.
  EXPECT_GE(took, 17.0 / 18 - 0.01);
  EXPECT_EQ(panel.Variables().Value(78), 3);
}

TEST(Replay, LinesWithoutATimeStampAreLeftOutAndNamed) {
  TempFolder folder;
  const std::string record =
      "1,0.0,90.0,100.00,1600.00,1500.00,0.0,0.0,0.0,0,0,0,100.00,1600.0,0.0";
  // Five lines: a good one, an empty one, one without a stamp, one stamped "soon", and one cut to
  // 20 characters, which leaves "1,0.0,90.0,100.00,16", five fields.
  const std::filesystem::path file =
      folder.Write("holes.rec", "1000.0 " + record + "\n\n" + record + "\nsoon " + record +
                                    "\n1000.1 " + record.substr(0, 20) + "\n");
  Panel panel(TestOptions());
  Feed feed(Replay(file, ReplayClock::Panel));
  feed.Attach(panel, false);
  // Enough passes to get beyond 0.1 s, the offset of the last stamped line.
  for (int i = 0; i < 5; ++i) panel.Pass();
  const FeedStatus status = feed.Status();
  EXPECT_EQ(status.records, 1u);
  // The empty line counts neither as a record nor as rejected, yet it does count in the line
  // number 5 named below.
  EXPECT_EQ(status.rejected, 3u);  // two without a stamp, one cut short
  EXPECT_NE(status.lastProblem.find("holes.rec:5: 5 fields where the protocol has 15 chunks"),
            std::string::npos)
      << status.lastProblem;
}

TEST(Replay, AMissingRecordingOrBadSourceIsAnErrorAtTheStart) {
  struct Case {
    std::string source;
    const char* message;
  };
  const Case cases[] = {
      {"file:/nonexistent/flight.rec", "/nonexistent/flight.rec: cannot open the recording"},
      {"file:", "names no recording"},
      {"tcp://127.0.0.1:5500", "write udp://127.0.0.1:PORT for a live stream"},
      {"udp://127.0.0.1", "no port"},
      {"udp://127.0.0.1:70000", "the port must be a number from 0 to 65535"},
      {"udp://flightgear.example:5500", "is not a numeric IPv4 address"},
  };
  for (const Case& c : cases) {
    try {
      Feed feed({c.source, kFixtureProtocol, ReplayClock::Real, "", ""});
      ADD_FAILURE() << "accepted " << c.source;
    } catch (const Error& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
  // A protocol of properties the gauges do not read would feed nothing.
  TempFolder folder;
  const std::filesystem::path unrelated = folder.Write(
      "unrelated.xml",
      "<PropertyList><generic><output><chunk><type>float</type><format>%f</format>"
      "<node>/environment/temperature-degc</node></chunk></output></generic></PropertyList>");
  try {
    Feed feed({"udp://127.0.0.1:0", unrelated, ReplayClock::Real, "", ""});
    ADD_FAILURE() << "accepted a protocol that feeds nothing";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("no output chunk carries a property the gauges read"),
              std::string::npos)
        << error.what();
  }
  // The recordings' protocol has no input section to send throttles with.
  try {
    Feed feed(
        {"udp://127.0.0.1:0", kFixtureProtocol, ReplayClock::Real, "udp://127.0.0.1:5501", ""});
    ADD_FAILURE() << "accepted an input without an input section";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("no <input> section"), std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace panel::feed
