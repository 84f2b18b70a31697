// SPDX-License-Identifier: MIT
// panelhost as a process: run --feed against the recorded flights, compared value by value with
// the recording after conversion; record keeping a stream for replay; errors and help.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "feed_support.h"
#include "host/core/picture.h"
#include "host/feed/mapping.h"
#include "host/feed/protocol.h"

namespace panel::feed {
namespace {

using namespace panel::test;
using Json = nlohmann::json;
using enum FixtureRecord::Column;

// A moment of a recorded flight and the marker letter to expect there. The test replays just the
// part of the recording that ends at this moment, so the state after the run can be compared with
// a single record.
struct Sample {
  const char* flight;
  double time;         // seconds after the first record: the last record at or before it is taken
  const char* letter;  // the marker letter then
};

class RunAgainstRecording : public testing::TestWithParam<Sample> {};

TEST_P(RunAgainstRecording, ShowsTheRecordedValuesInOurSignsAndUnits) {
  const Sample& sample = GetParam();
  const std::vector<FixtureRecord> flight = ReadFixture(kFixtures / sample.flight);
  // After the loop, count is how many records lie at or before the sample's time, measured from
  // the first record. It stops at the first later one, so the records must be in time order. A
  // sample before any record, or an empty recording, leaves 0, and the assertion then keeps count
  // - 1 from wrapping around.
  size_t count = 0;
  while (count < flight.size() && flight[count].time - flight[0].time <= sample.time) ++count;
  ASSERT_GT(count, 0u);
  const FixtureRecord& r = flight[count - 1];

  TempFolder folder;
  const std::filesystem::path recording = folder.Write("part.rec", RecordingText(flight, count));
  // The recording ends at the sampled record, so the extra 0.1 s gives that record time to be
  // delivered without letting a later one in.
  const ProcessResult run =
      ReplayRecording(folder, recording.string(), std::to_string(sample.time + 0.1));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Json state = Json::parse(run.out);
  const Json& v = state["variables"];
  const Json& e = state["gauges"]["Vexo_EADI"]["elements"];
  // If a record were still waiting or had been refused, the values below would belong to another
  // moment than r.
  ASSERT_EQ(state["feed"]["records"], count);

  struct Expected {
    const char* id;
    double value;
    double tolerance;
  };
  // Ground elevation is not recorded on its own: altitude less the height above ground gives it.
  // Ground at 1000 ft is 304.8 m and so 78028.8 in variable 2, which carries metres times 256.
  const double groundFt = r[AltitudeFt] - r[AglFt];
  // Roll changes sign on the way in: 15° right becomes -15 in variable 80 and 345 in 79, where
  // fmod turns the 360 of level wings into 0. Both needles are scaled to 127 at full deflection,
  // from 10 for the localizer and from 3.5 for the glide slope, the latter with its sign reversed.
  // Each row is computed from the raw record, not from another variable.
  const Expected expected[] = {
      {"78", r[Pitch], 1e-9},
      {"77", -r[Pitch], 1e-9},
      {"80", -r[Roll], 1e-9},
      {"79", std::fmod(360 - r[Roll], 360), 1e-9},
      {"81", r[Heading], 1e-9},
      {"61", r[Ias], 1e-9},
      {"74", r[AltitudeFt], 1e-9},
      {"73", r[AltitudeFt] * 0.3048, 1e-9},
      {"2", groundFt * 0.3048 * 256, 1e-6},
      {"65", r[VerticalSpeedFps] * 0.3048 * 256, 1e-9},
      {"40", r[NavDeflection] * 12.7, 1e-9},
      {"41", -r[GsDeflection] * 127 / 3.5, 1e-9},
      {"107", r[HeadingBug], 1e-9},
      {"109", r[TargetAltitude], 1e-9},
      {"128", r[Throttle] * 16383, 1e-9},
  };
  for (const Expected& x : expected)
    EXPECT_NEAR(v[x.id].get<double>(), x.value, x.tolerance)
        << "host variable " << x.id << " at " << sample.flight << " t=" << sample.time;

  // The first character picks the expected number, and a blank means no marker, so a sample's
  // letter must not be an empty string. The element's text is compared whole: with no marker it is
  // one blank.
  const char marker = sample.letter[0];
  EXPECT_EQ(v["354"].get<double>(), marker == 'O' ? 1 : marker == 'M' ? 2 : marker == 'I' ? 3 : 0);
  EXPECT_EQ(e["MarkerText"]["text"], sample.letter);
  char speed[16];
  // The cast drops the fraction instead of rounding, and the width pads on the left: 95.7 kt is
  // expected as 95 after three blanks.
  std::snprintf(speed, sizeof speed, "%5d", static_cast<int>(r[Ias]));
  EXPECT_EQ(e["SpeedAltitudeReadout"]["text"], speed);
  // The height goes through metres and back with the rounded factor 3.28083, then loses 6 ft and
  // stops at 0. The detour matters once the fraction is cut off: 506 ft gives 499.998, so 499 is
  // expected and not 500.
  const double radioAltitude = std::max(0.0, r[AglFt] * 0.3048 * 3.28083 - 6);
  // From 2490 ft up nothing is asserted about the text.
  if (radioAltitude < 2490) {
    char text[16];
    std::snprintf(text, sizeof text, "%4d", static_cast<int>(radioAltitude));
    EXPECT_EQ(e["RadioAltitudeText"]["text"], text) << "radio altitude " << radioAltitude;
  }
  // The pointer's angle is -90 with wings level and follows the reversed roll: 15° right gives
  // -105.
  EXPECT_NEAR(e["BankPointer"]["angle"].get<double>(), -r[Roll] - 90, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Feed, RunAgainstRecording,
    testing::Values(Sample{"ils-approach.rec", 20, " "},      // flying, below the slope
                    Sample{"ils-approach.rec", 90, " "},      // on the slope, descending
                    Sample{"ils-approach.rec", 133.3, "O"},   // the outer marker lit
                    Sample{"ils-approach.rec", 133.55, "O"},  // its light dark, the letter not
                    Sample{"ils-approach.rec", 148.6, " "},   // the outer marker passed
                    Sample{"ils-approach.rec", 182.5, "M"},   // the middle marker, dark phase
                    Sample{"ils-approach.rec", 195.6, "I"},   // the inner marker, dark phase
                    Sample{"ils-approach.rec", 201, " "},     // the end, the inner marker passed
                    Sample{"turn-heading-hold.rec", 10, " "},
                    Sample{"turn-heading-hold.rec", 25, " "},  // banked right
                    Sample{"turn-heading-hold.rec", 60, " "}));

// Datagrams of our own protocol file as FlightGear prints them: the named properties, every
// other number 0 and every other lock empty.
std::string OurDatagrams(const std::map<Property, std::string>& values, int count,
                         const std::filesystem::path& file = kOurProtocol) {
  // The fields are written by walking the protocol's own chunks, so their number and order fit
  // whichever file is passed. The same file has to be given to panelhost, or it reads the line
  // with another layout. Each node in the file must be one that PropertyOf knows, because the
  // lookup below dereferences its result.
  const GenericProtocol protocol = LoadProtocol(file);
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string line;
    for (const Chunk& chunk : protocol.output.chunks) {
      // The comma depends on the line having text already, so the first chunk must print
      // something. A later chunk may be empty: its comma still holds its place.
      if (!line.empty()) line += ",";
      const std::optional<Property> property = PropertyOf(chunk.node);
      // Elapsed time is tested first, so it comes from the record's index even if values names it.
      // At 18 records a second, index 9 prints 0.500000.
      if (property == Property::ElapsedSec)
        line += std::to_string(i / 18.0);
      else if (auto found = values.find(*property); found != values.end())
        line += found->second;
      else if (chunk.type != ChunkType::String)
        line += "0";
    }
    // A recording line is a time, one blank and the datagram. The times start at 1000 and advance
    // with the elapsed field, so index 18 is stamped 1001.000000.
    text += std::to_string(1000.0 + i / 18.0) + " " + line + "\n";
  }
  return text;
}

// One heading lock and the lateral texts it should give. Blanks count: an unlit field is expected
// as three of them, not as an empty string.
struct Approach {
  const char* headingLock;
  const char* lateralArmed;
  const char* lateralActive;
};

class FedApproachModes : public testing::TestWithParam<Approach> {};

// A right turn on the heading bug with a localizer and glide slope received and the slope held:
// only a localizer hold arms the approach and lets the localizer capture show.
TEST_P(FedApproachModes, FollowTheHeadingLockAndTheBallAndPointerTheTurn) {
  using enum Property;
  const Approach& row = GetParam();
  TempFolder folder;
  // Everything but the heading lock is the same for both rows, so a difference between their
  // annunciations comes from the lock alone. The localizer needle stands at 4 of 10.
  folder.Write("turn.rec", OurDatagrams({{RollDeg, "15"},
                                         {MagneticHeadingDeg, "100"},
                                         {IndicatedSpeedKt, "95"},
                                         {AltitudeFt, "2000"},
                                         {SlipSkidBall, "-0.5"},
                                         {TurnRateStandard, "1.0"},
                                         {NavDeflection, "4"},
                                         {NavInRange, "1"},
                                         {NavHasGlideSlope, "1"},
                                         {NavIsLocalizer, "1"},
                                         {HeadingBugDeg, "130"},
                                         {HeadingLock, row.headingLock},
                                         {AltitudeLock, "gs1-hold"}},
                                        36));
  // The last of the 36 records lies 35/18 = 1.94 s after the first, just inside the two seconds
  // the script waits.
  folder.Write("show.panel", "load Vexo_EADI\nwait 2\n");
  const ProcessResult run =
      RunPanelhost({"run", "show.panel", "--json", "--feed", "file:turn.rec", "--protocol",
                    kOurProtocol.string(), "--replay-clock", "panel"},
                   folder.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Json state = Json::parse(run.out);
  const Json& e = state["gauges"]["Vexo_EADI"]["elements"];
  EXPECT_EQ(e["FmaLateralArmed"]["text"], row.lateralArmed) << row.headingLock;
  EXPECT_EQ(e["FmaLateralActive"]["text"], row.lateralActive) << row.headingLock;
  // Half a unit of FlightGear's ball to the right, one standard-rate turn to the right.
  EXPECT_NEAR(e["SlipBall"]["x"].get<double>(), 0.5 * 127 / 1.62, 1e-9);
  // One standard-rate turn, the 1.0 fed above, puts the pointer at 120.
  EXPECT_DOUBLE_EQ(e["TurnPointer"]["x"].get<double>(), 120);
}

INSTANTIATE_TEST_SUITE_P(Feed, FedApproachModes,
                         testing::Values(Approach{"dg-heading-hold", "   ", "   "},
                                         Approach{"nav1-hold", "   ", "LOC*"}));

// The file lies beside our general protocol file. The tests below use it both to write the
// datagrams and to have panelhost read them.
const std::filesystem::path kC172pProtocol = kOurProtocol.parent_path() / "panelhost-c172p.xml";

// The inputs are strings because they go into the datagram as they are.
struct C172pAutopilot {
  const char* rollMode;  // the c172p autopilot's own numbers: 2 heading, 5 approach, ...
  const char* pitchMode;
  const char* rollArm;
  const char* pitchArm;
  const char* deviation;             // FlightGear's localizer needle, ±10 full scale
  const char* slope;                 // its glide-slope needle, ±3.5, fly up positive
  // The order must match the names array in the test, which pairs them by index. The padding is
  // part of the expectation: with the autopilot off the active fields are four blanks, while the
  // vertical-speed row expects three in the lateral one.
  std::array<const char*, 6> texts;  // lateral selected, armed, active; vertical the same
};

class C172pModes : public testing::TestWithParam<C172pAutopilot> {};

// The c172p's autopilot keeps its modes under its own name; its file feeds them, so the
// annunciator shows what the aircraft flies. At 2000 ft, heading 100, the bug at 130, the
// selected altitude 2050 ft and 500 ft/min set.
TEST_P(C172pModes, ShowOnTheAnnunciator) {
  using enum Property;
  const C172pAutopilot& row = GetParam();
  TempFolder folder;
  // The station is flagged as a localizer in every row, the VOR one included. LOC, VOR and BC
  // therefore have to come from the roll mode, not from the kind of station received.
  folder.Write("ap.rec", OurDatagrams({{MagneticHeadingDeg, "100"},
                                       {IndicatedSpeedKt, "95"},
                                       {AltitudeFt, "2000"},
                                       {HeadingBugDeg, "130"},
                                       {NavDeflection, row.deviation},
                                       {GlideSlopeDeflection, row.slope},
                                       {NavInRange, "1"},
                                       {NavHasGlideSlope, "1"},
                                       {NavIsLocalizer, "1"},
                                       {Kap140TargetAltitudeFt, "2050"},
                                       {Kap140TargetVerticalSpeedFpm, "500"},
                                       {Kap140RollMode, row.rollMode},
                                       {Kap140PitchMode, row.pitchMode},
                                       {Kap140RollArm, row.rollArm},
                                       {Kap140PitchArm, row.pitchArm}},
                                      36, kC172pProtocol));
  folder.Write("show.panel", "load Vexo_EADI\nwait 2\n");
  const ProcessResult run =
      RunPanelhost({"run", "show.panel", "--json", "--feed", "file:ap.rec", "--protocol",
                    kC172pProtocol.string(), "--replay-clock", "panel"},
                   folder.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Json state = Json::parse(run.out);
  const Json& e = state["gauges"]["Vexo_EADI"]["elements"];
  const char* names[] = {"FmaLateralSelected",  "FmaLateralArmed",  "FmaLateralActive",
                         "FmaVerticalSelected", "FmaVerticalArmed", "FmaVerticalActive"};
  // A wrong text does not end the loop, so one run reports all the fields that differ, each with
  // the modes that were fed.
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(e[names[i]]["text"], row.texts[i])
        << names[i] << " for roll " << row.rollMode << " pitch " << row.pitchMode << " armed "
        << row.rollArm << "/" << row.pitchArm;
}

// In the heading row the aircraft is at 100 and the bug at 130, so HDG is expected as selected
// while the active lateral field stays blank. With the needles at 9 and 3.5, APR and GS are
// expected as armed only. The captured rows bring the needles to 0.5 or less and expect the armed
// fields blank.
INSTANTIATE_TEST_SUITE_P(
    Feed, C172pModes,
    testing::Values(
        C172pAutopilot{"0", "0", "0", "0", "0", "0", {"   ", "   ", "    ", "   ", "  ", "    "}},
        // Wings level and vertical speed, as the autopilot button engages it: 50 ft below the
        // selected altitude, the altitude is captured.
        C172pAutopilot{"1", "1", "0", "0", "0", "0", {"   ", "   ", "   ", "   ", "  ", "ALT "}},
        // Heading, 30° off the bug, and altitude; the approach armed while both needles are far.
        C172pAutopilot{"2", "2", "2", "0", "9", "3.5", {"HDG", "APR", "   ", "   ", "GS", "ALT "}},
        // The localizer captured; the glide slope flown.
        C172pAutopilot{"5", "3", "0", "0", "0.5", "0", {"   ", "   ", "LOC ", "   ", "  ", "GS  "}},
        C172pAutopilot{"3", "2", "0", "0", "0.5", "0", {"   ", "   ", "VOR ", "   ", "  ", "ALT "}},
        C172pAutopilot{
            "4", "0", "0", "0", "0.3", "0", {"   ", "   ", "BC  ", "   ", "  ", "   "}}));

// FlightGear's ball has no bound (5 and 21 in a stall); the ball stays on its track at the
// c172p's stop, whichever way it goes.
TEST(Feed, AStallsSlipKeepsTheBallOnItsTrack) {
  using enum Property;
  // At 127 units for 1.62 of FlightGear's ball, the scale the turn test expects, 21 would give
  // about -1646 and -5 about 392. Both lie far beyond the stop, one on each side.
  for (const char* slip : {"21", "-5"}) {
    TempFolder folder;
    folder.Write("stall.rec", OurDatagrams({{SlipSkidBall, slip}}, 18));
    // The picture is taken after the wait, once records have reached the gauge.
    folder.Write("show.panel", "load Vexo_EADI\nwait 0.5\npng ball.png\n");
    const ProcessResult run =
        RunPanelhost({"run", "show.panel", "--json", "--feed", "file:stall.rec", "--protocol",
                      kOurProtocol.string(), "--replay-clock", "panel"},
                     folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The sign turns over: a negative slip sends the ball to the positive stop. The first
    // character is enough to tell the sign.
    const double stop = slip[0] == '-' ? 127 : -127;
    EXPECT_EQ(Json::parse(run.out)["variables"]["69"].get<double>(), stop) << slip;
    // The ball is a dark-grey disc of 15 px, at rest at x 208; its track is x 154 to 282.
    double x = 0, y = 0;
    ASSERT_TRUE(Centroid(ReadPng(folder.Path() / "ball.png"), 0x282828, 140, 372, 300, 390, x, y))
        << slip;
    // 208 is the disc's left edge at rest and 7 takes it to the centre, 215. At 0.3 px a unit, the
    // stops put the centre at 253.1 and 176.9. The disc then reaches 260.1 on the right and 169.9
    // on the left, inside the track that the next two checks guard.
    EXPECT_NEAR(x, 208 + 7 + stop * 0.3, 1.0) << slip;
    EXPECT_GT(x - 7, 154) << slip;
    EXPECT_LT(x + 7, 282) << slip;
  }
}

TEST(Feed, RunReportsAStaleFeedInItsJsonAndTheValuesHold) {
  const std::vector<FixtureRecord> turn = ReadFixture(kTurn);
  TempFolder folder;
  const std::filesystem::path recording = folder.Write("short.rec", RecordingText(turn, 120));
  // The run goes on for 30 s, long after the 120 records are used up. The feed must then be
  // reported as ended and stale, with an age that keeps growing, while the variables hold the
  // values of the last record, index 119.
  const ProcessResult run = ReplayRecording(folder, recording.string(), "30");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Json state = Json::parse(run.out);
  EXPECT_EQ(state["feed"]["stale"], true);
  EXPECT_EQ(state["feed"]["state"], "ended");
  EXPECT_EQ(state["feed"]["records"], 120);
  EXPECT_GT(state["feed"]["age"].get<double>(), 10);
  EXPECT_EQ(state["variables"]["61"].get<double>(), turn[119][Ias]);
}

// The state's text keeps its order: the panel, the feed, then a panel file's windows.
TEST(Feed, RunJsonNamesTheFeedBeforeThePanelFilesWindows) {
  const std::vector<FixtureRecord> turn = ReadFixture(kTurn);
  TempFolder folder;
  const std::filesystem::path recording = folder.Write("short.rec", RecordingText(turn, 20));
  // The panel file opens one window, which is what makes the state carry a windows entry after the
  // feed.
  folder.Write("panel.cfg",
               "[Window Titles]\nWindow00=Quadrant\n[Window00]\nsize_mm=276,240\nvisible=1\n"
               "gauge00=QM_tharsis.throttles, 0, 0, 276\n");
  folder.Write("show.panel", "panel panel.cfg\npass 2\n");
  const ProcessResult run =
      RunPanelhost({"run", "show.panel", "--json", "--feed", "file:" + recording.string(),
                    "--protocol", kFixtureProtocol.string(), "--replay-clock", "panel"},
                   folder.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The ordered type keeps the keys as they stand in the text. The plain Json type sorts them,
  // which would put feed before gauges whatever panelhost printed.
  const nlohmann::ordered_json state = nlohmann::ordered_json::parse(run.out);
  std::vector<std::string> keys;
  for (const auto& [key, value] : state.items()) keys.push_back(key);
  // Without this, stepping back two from the end could leave the vector. Three keys also keep
  // gauges apart from the last two.
  ASSERT_GE(keys.size(), 3u) << run.out;
  EXPECT_EQ(keys.front(), "gauges");
  // Only the first key and the last two are fixed, so other entries may stand between them.
  EXPECT_EQ(std::vector<std::string>(keys.end() - 2, keys.end()),
            (std::vector<std::string>{"feed", "windows"}));
}

TEST(Feed, RunWithALiveFeedPacesItsPassesAndShowsTheNewestRecord) {
  const std::vector<FixtureRecord> turn = ReadFixture(kTurn);
  TempFolder folder;
  folder.Write("live.panel", "load Vexo_EADI\nwait 1.5\n");
  const uint16_t port = FreePort();
  // Taken before the process starts, so the measured time includes its startup. That can only
  // lengthen it, which is why the test sets a lower bound and no upper one.
  const auto start = std::chrono::steady_clock::now();
  const StartedProcess run = StartPanelhost(
      {"run", "live.panel", "--json", "--feed", "udp://127.0.0.1:" + std::to_string(port),
       "--protocol", kFixtureProtocol.string()},
      folder.Path());
  // FlightGear's pace for about a second, from record 300 on, then the last one again while the
  // run may still be starting up.
  LoopbackSender sender(port);
  // The 26 sends, 55 ms apart, take about 1.4 s. Indices 300 to 317 go out once, then 317 goes out
  // eight more times. Whichever of those repeats arrives last, the final roll is the same, and the
  // feed is still fresh when the run ends.
  for (size_t i = 300; i < 326; ++i) {
    sender.Send(turn[std::min<size_t>(i, 317)].text + "\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(55));
  }
  const ProcessResult finished = FinishPanelhost(run);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(finished.exitCode, 0) << finished.err;
  // A run that did not pace its passes would finish well before this. The 0.2 s below the nominal
  // 1.5 s is tolerance.
  EXPECT_GT(took, 1.3) << "27 passes at 18 a second take 1.5 s";
  const Json state = Json::parse(finished.out);
  // The first datagrams may come before the socket is bound; the last ones must have arrived.
  EXPECT_GE(state["feed"]["records"].get<int>(), 10);
  EXPECT_EQ(state["feed"]["stale"], false);
  EXPECT_EQ(state["variables"]["80"].get<double>(), -turn[317][Roll]);
}

TEST(Feed, RunTellsOfRefusedRecordsAtOnceWithoutFloodingItsErrors) {
  // The recordings replayed with our own protocol file, the wrong one for them.
  const std::vector<FixtureRecord> turn = ReadFixture(kTurn);
  TempFolder folder;
  const std::filesystem::path recording = folder.Write("turn.rec", RecordingText(turn, 150));
  // No protocol is named here, so panelhost falls back on its own file, which has 31 chunks for
  // the recordings' 15 fields. The wait is long enough for all 150 records to be read and refused.
  folder.Write("show.panel", "load Vexo_EADI\nwait 30\n");
  const ProcessResult run = RunPanelhost(
      {"run", "show.panel", "--feed", "file:" + recording.string(), "--replay-clock", "panel"},
      folder.Path());
  // Refused records are reported but do not fail the run.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("feed: record refused, " + recording.string() +
                         ":1: 15 fields where the protocol has 31 chunks\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("feed: 10 records refused; the last: " + recording.string() + ":10: "),
            std::string::npos);
  EXPECT_NE(run.err.find("feed: 100 records refused"), std::string::npos);
  EXPECT_EQ(run.err.find("feed: 11 records refused"), std::string::npos);
}

TEST(Feed, RecordKeepsEachDatagramWithItsTimeAndTheRecordingReplays) {
  const std::vector<FixtureRecord> turn = ReadFixture(kTurn);
  TempFolder folder;
  const uint16_t port = FreePort();
  // The limit of five records ends the recorder by itself, so no signal is needed here.
  const StartedProcess recorder = StartPanelhost(
      {"record", "--feed", "udp://127.0.0.1:" + std::to_string(port), "kept.rec", "--records", "5"},
      folder.Path());
  // UDP does not keep datagrams for a socket that is not bound yet. Sending before the recorder
  // listens would lose records, and it would go on waiting for its fifth.
  ASSERT_TRUE(Listening(recorder));
  LoopbackSender sender(port);
  // The wall clock and not the steady one, because the recorded times are compared with seconds
  // since the epoch.
  const auto before = std::chrono::system_clock::now();
  for (size_t i = 300; i < 304; ++i) {
    sender.Send(turn[i].text + "\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  sender.Send(turn[304].text);  // a separator is not required at the end
  const ProcessResult finished = FinishPanelhost(recorder);
  ASSERT_EQ(finished.exitCode, 0) << finished.err;
  EXPECT_NE(finished.err.find("recorded 5 records to kept.rec"), std::string::npos) << finished.err;

  std::istringstream kept(ReadFile(folder.Path() / "kept.rec"));
  std::string line;
  double previous = 0;
  const double sentAt = std::chrono::duration<double>(before.time_since_epoch()).count();
  for (size_t i = 300; i < 305; ++i) {
    ASSERT_TRUE(std::getline(kept, line));
    const size_t blank = line.find(' ');
    const double time = std::stod(line.substr(0, blank));
    // Text after the first blank must be the datagram without its separator. The first four were
    // sent with a newline and the fifth without, and all must be kept alike.
    EXPECT_EQ(line.substr(blank + 1), turn[i].text);
    // Equal times are allowed, going back is not.
    EXPECT_GE(time, previous);
    EXPECT_NEAR(time, sentAt, 2.0);
    previous = time;
  }
  // Five lines and no more: a separator kept twice would show up here as an extra line.
  EXPECT_FALSE(std::getline(kept, line));

  const ProcessResult replay = ReplayRecording(folder, "kept.rec");
  ASSERT_EQ(replay.exitCode, 0) << replay.err;
  const Json state = Json::parse(replay.out);
  EXPECT_EQ(state["feed"]["records"], 5);
  // The replay ends on the last record kept, so its roll, sign reversed, is what remains.
  EXPECT_EQ(state["variables"]["80"].get<double>(), -turn[304][Roll]);
}

TEST(Feed, RecordStopsOnSigtermKeepingWhatArrivedAndNeverOverwritesUnasked) {
  TempFolder folder;
  const uint16_t port = FreePort();
  const std::string address = "udp://127.0.0.1:" + std::to_string(port);
  // Neither a record count nor a duration is given, so this recorder runs until the signal stops
  // it.
  const StartedProcess recorder =
      StartPanelhost({"record", "--feed", address, "kept.rec"}, folder.Path());
  ASSERT_TRUE(Listening(recorder));
  LoopbackSender sender(port);
  for (int i = 0; i < 3; ++i) sender.Send("1,2,3\n");
  for (int i = 0; i < 200 && ReadFile(folder.Path() / "kept.rec").size() < 3 * 6; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill(recorder.pid, SIGTERM);
  const ProcessResult stopped = FinishPanelhost(recorder);
  // The exit code follows the shell's convention for a signal, 128 + 15 = 143, yet the summary is
  // still printed.
  EXPECT_EQ(stopped.exitCode, 128 + SIGTERM) << stopped.err;
  EXPECT_NE(stopped.err.find("recorded 3 records"), std::string::npos) << stopped.err;
  const std::string kept = ReadFile(folder.Path() / "kept.rec");

  // The duration keeps this run short even if the refusal fails to come. An existing file must
  // give exit code 2 and keep its contents byte for byte.
  const ProcessResult again =
      RunPanelhost({"record", "--feed", address, "kept.rec", "--seconds", "0.1"}, folder.Path());
  EXPECT_EQ(again.exitCode, 2);
  EXPECT_NE(again.err.find("kept.rec: exists already; name another file or pass --force"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(ReadFile(folder.Path() / "kept.rec"), kept);

  // Nothing is sent during this run, so --force must leave an empty file in place of the old
  // records. Recording nothing still counts as success.
  const ProcessResult forced = RunPanelhost(
      {"record", "--feed", address, "kept.rec", "--seconds", "0.1", "--force"}, folder.Path());
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(ReadFile(folder.Path() / "kept.rec"), "");
}

TEST(Feed, BadFeedOptionsAreRefusedBeforeAnythingRuns) {
  TempFolder folder;
  folder.Write("show.panel", "load Vexo_EADI\npass\n");
  const std::filesystem::path badProtocol = folder.Write(
      "bad.xml",
      "<PropertyList>\n<generic>\n<output>\n<chunk><type>float</type><node>/a</node></chunk>\n"
      "</output>\n</generic>\n</PropertyList>\n");
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {{"--feed", "bogus"}, 2, "write udp://127.0.0.1:PORT for a live stream"},
      {{"--feed", "file:missing.rec"}, 2, "missing.rec: cannot open the recording"},
      {{"--feed", "udp://127.0.0.1:0", "--protocol", badProtocol.string()},
       2,
       badProtocol.string() + ":4: chunk \"#1\": format \"%d\" does not print a float"},
      {{"--feed", "udp://127.0.0.1:0", "--protocol", kFixtureProtocol.string(), "--feed-input",
        "udp://127.0.0.1:5501"},
       2,
       "no <input> section"},
      {{"--protocol", kFixtureProtocol.string()}, 2, "--protocol requires --feed"},
      {{"--feed", "udp://127.0.0.1:0", "--replay-clock", "fast"}, 2, "--replay-clock"},
  };
  for (const Case& c : cases) {
    // The script is valid and the same in all cases, so a refusal can come only from the options
    // added to it.
    std::vector<std::string> arguments = {"run", "show.panel"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult run = RunPanelhost(arguments, folder.Path());
    EXPECT_EQ(run.exitCode, c.exitCode) << c.message << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The message belongs on the error stream; standard output must stay empty.
    EXPECT_EQ(run.out, "");
  }
}

TEST(Feed, HelpNamesTheFeedOptionsAndTheRecorder) {
  TempFolder folder;
  // Help asked for goes to standard output with exit code 0, unlike the refusals above, which use
  // the error stream.
  const ProcessResult run = RunPanelhost({"run", "--help"}, folder.Path());
  EXPECT_EQ(run.exitCode, 0);
  for (const char* option : {"--feed", "--protocol", "--replay-clock", "--feed-input",
                             "udp://127.0.0.1:PORT", "file:RECORDING"})
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  const ProcessResult record = RunPanelhost({"record", "--help"}, folder.Path());
  EXPECT_EQ(record.exitCode, 0);
  for (const char* option : {"--feed", "FILE", "--seconds", "--records", "--force"})
    EXPECT_NE(record.out.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace panel::feed
