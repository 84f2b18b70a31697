// SPDX-License-Identifier: MIT
// panelhost view --feed, driven through its control channel on SDL's dummy video driver: the
// replayed flight sets the variables of the window's panel, and its state carries the feed's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "feed_support.h"

namespace panel::feed {
namespace {

using namespace panel::test;

// Drives panelhost view as a child process from prepared text: a cut of the recorded turn and a
// list of control commands go into a temporary folder, and the answers are read back from the
// program's standard output. Time moves by step commands on the panel's clock, not by waiting, so
// a given number of steps reaches the same point of the replay on a slow machine too. The last
// command is quit, so the child ends by itself and its exit code can be checked before its output
// is parsed.
TEST(ViewerFeed, TheWindowsPanelFollowsTheReplayAndShowsWhenItGoesStale) {
  const std::vector<FixtureRecord> turn = ReadFixture(kTurn);
  TempFolder folder;
  const std::filesystem::path recording = folder.Write("part.rec", RecordingText(turn, 40));
  std::string commands;
  for (int i = 0; i < 60; ++i) commands += "step\n";  // 3.3 s of panel time: 40 records
  commands += "state\n";
  for (int i = 0; i < 36; ++i) commands += "step\n";  // 2 s more with nothing new
  commands += "state\nquit\n";
  const std::filesystem::path input = folder.Write("commands.txt", commands);
  const ProcessResult view = FinishPanelhost(
      StartPanelhost({"view", "--control", "--paused", "--feed", "file:" + recording.string(),
                      "--protocol", kFixtureProtocol.string(), "--replay-clock", "panel"},
                     folder.Path(), input),
      30);
  ASSERT_EQ(view.exitCode, 0) << view.err;

  std::istringstream lines(view.out);
  std::string line;
  // One state per "state" command: the first taken while the replay is fresh, the second after the
  // silence.
  std::vector<nlohmann::json> states;
  while (std::getline(lines, line))
    if (line.starts_with("ok {")) states.push_back(nlohmann::json::parse(line.substr(3)));
  ASSERT_EQ(states.size(), 2u) << view.out;
  EXPECT_EQ(states[0]["feed"]["records"], 40);
  EXPECT_EQ(states[0]["feed"]["stale"], false);
  // Index 39 is the last of the 40 records written. The variable carries the roll with its sign
  // turned, and must still hold it in the second state.
  EXPECT_EQ(states[0]["variables"]["80"].get<double>(), -turn[39][FixtureRecord::Roll]);
  EXPECT_EQ(states[1]["feed"]["stale"], true);
  EXPECT_EQ(states[1]["feed"]["state"], "ended");
  EXPECT_EQ(states[1]["variables"]["80"].get<double>(), -turn[39][FixtureRecord::Roll]);
}

TEST(ViewerFeed, ItsStateShowsARefusedRecordWhoseBytesAreNotText) {
  const std::vector<FixtureRecord> turn = ReadFixture(kTurn);
  TempFolder folder;
  // Two good records, then a third stamped 0.01 s after the second, with the byte 0xFF before its
  // first field, so that field cannot be read as a number.
  const std::filesystem::path recording =
      folder.Write("bytes.rec", RecordingText(turn, 2) + std::to_string(turn[1].time + 0.01) +
                                    " \xff" + turn[2].text + "\n");
  std::string commands;
  for (int i = 0; i < 18; ++i) commands += "step\n";
  commands += "state\nquit\n";
  const std::filesystem::path input = folder.Write("commands.txt", commands);
  const ProcessResult view = FinishPanelhost(
      StartPanelhost({"view", "--control", "--paused", "--feed", "file:" + recording.string(),
                      "--protocol", kFixtureProtocol.string(), "--replay-clock", "panel"},
                     folder.Path(), input),
      30);
  ASSERT_EQ(view.exitCode, 0) << view.err;
  const size_t state = view.out.find("ok {");
  ASSERT_NE(state, std::string::npos) << view.out;
  // Skips the three characters of "ok " and stops before the line's end: with the answer at 10 and
  // the newline at 50, 37 characters from 13 on.
  const nlohmann::json json =
      nlohmann::json::parse(view.out.substr(state + 3, view.out.find('\n', state) - state - 3));
  EXPECT_EQ(json["feed"]["rejected"], 1);
  const std::string problem = json["feed"]["lastProblem"];
  // 0xFF can never occur in UTF-8, and JSON text must be valid, so the state carries the
  // replacement character U+FFFD in its place.
  EXPECT_NE(problem.find("(pitch_deg) \"\xef\xbf\xbd"), std::string::npos) << problem;
}

}  // namespace
}  // namespace panel::feed
