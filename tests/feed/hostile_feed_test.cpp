// SPDX-License-Identifier: MIT
// Hostile feed inputs through panelhost as a process: protocol files built to exhaust it, records
// holding bytes that are not text, and recorder options that would never stop.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "feed_support.h"
#include "host/feed/protocol.h"
#include "host/feed/record_parser.h"

namespace panel::feed {
namespace {

using namespace panel::test;
using Json = nlohmann::json;

// A protocol file whose output section holds `chunks` as written.
std::string ProtocolText(const std::string& chunks, const std::string& input = "") {
  return "<?xml version=\"1.0\"?>\n<PropertyList>\n<generic>\n<output>\n"
         "<var_separator>,</var_separator>\n" +
         chunks + "</output>\n" + input + "</generic>\n</PropertyList>\n";
}

// The whole chunk stays on one line, ended by a line break, which keeps the line numbers in the
// expected messages easy to work out.
std::string ChunkText(const std::string& node, const std::string& type, const std::string& format) {
  return "<chunk><name>c</name><type>" + type + "</type><format>" + format + "</format><node>" +
         node + "</node></chunk>\n";
}

TEST(HostileFeed, ProtocolsThatWouldExhaustTheHostAreRefusedWithTheirPlace) {
  TempFolder folder;
  folder.Write("show.panel", "load Vexo_EADI\npass\n");
  std::string deep = "<PropertyList>\n";
  for (int i = 0; i < 400000; ++i) deep += "<a>\n";
  for (int i = 0; i < 400000; ++i) deep += "</a>\n";
  deep += "</PropertyList>\n";
  const std::string pitch = ChunkText("/orientation/pitch-deg", "float", "%.3f");
  struct Case {
    const char* file;
    std::string text;
    std::string message;
  };
  // The good pitch chunk comes first, so the message must point at the offending chunk and not
  // just at the section. The last width has more digits than a 64-bit integer holds, so the limit
  // must also work where the number itself cannot be read. Messages are searched for as
  // substrings, so an expected text may stop early.
  const Case cases[] = {
      {"deep.xml", deep, "deep.xml:257: elements nested deeper than 256"},
      {"precision.xml",
       ProtocolText(pitch + ChunkText("/orientation/roll-deg", "float", "%.999999999f")),
       "precision.xml:7: chunk \"c\": format \"%.999999999f\" asks for a precision over 100 "
       "characters"},
      {"width.xml", ProtocolText(pitch + ChunkText("/orientation/roll-deg", "float", "%200.4f")),
       "width.xml:7: chunk \"c\": format \"%200.4f\" asks for a width over 100 characters"},
      {"input.xml",
       ProtocolText(pitch, "<input>" +
                               ChunkText("/controls/engines/engine[0]/throttle", "int",
                                         "%99999999999999999999999d") +
                               "</input>\n"),
       "input.xml:8: chunk \"c\": format \"%99999999999999999999999d\" asks for a width over"},
  };
  for (const Case& c : cases) {
    folder.Write(c.file, c.text);
    const ProcessResult run = RunPanelhost(
        {"run", "show.panel", "--feed", "udp://127.0.0.1:0", "--protocol", c.file}, folder.Path());
    // Exit code 2 is the refusal itself; a crash or a kill for running too long would not give it.
    EXPECT_EQ(run.exitCode, 2) << c.file << "\n" << run.err.substr(0, 400);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err.substr(0, 400);
  }
}

TEST(HostileFeed, AThrottleThatDoesNotFitItsFieldIsNotSentCutShort) {
  TempFolder folder;
  // The factor turns an ordinary lever position into a number of about 300 digits under "%.1f".
  // Sending only the digits that fit would give the receiver a valid but wrong number, so the
  // value has to be dropped and counted as a failure.
  folder.Write("huge.xml",
               ProtocolText(ChunkText("/orientation/pitch-deg", "float", "%.3f"),
                            "<input><chunk><name>lever</name><type>float</type><format>%.1f"
                            "</format><factor>1e300</factor>"
                            "<node>/controls/engines/engine[1]/throttle</node></chunk></input>\n"));
  // The output section has a single chunk, so a record is just one number after its time.
  folder.Write("pitch.rec", "1797807772.0 1.5\n");
  folder.Write("drag.panel", "load QM_tharsis.throttles\ndrag QM_tharsis.throttles 70 80\npass\n");
  const ProcessResult run = RunPanelhost(
      {"run", "drag.panel", "--json", "--feed", "file:pitch.rec", "--protocol", "huge.xml",
       "--replay-clock", "panel", "--feed-input", "udp://127.0.0.1:" + std::to_string(FreePort())},
      folder.Path());
  // The run still ends normally: a value that cannot be sent is reported in the feed's state and
  // does not stop the panel.
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Json input = Json::parse(run.out)["feed"]["input"];
  EXPECT_EQ(input["sent"], 0) << input;
  EXPECT_GE(input["failures"].get<int>(), 1) << input;
  // The message is checked in two parts, around the value, so the test does not depend on how the
  // huge number is written.
  EXPECT_NE(input.value("lastProblem", "").find("input chunk \"lever\": the value "),
            std::string::npos)
      << input;
  EXPECT_NE(input.value("lastProblem", "").find(" does not fit its format \"%.1f\""),
            std::string::npos)
      << input;
}

TEST(HostileFeed, RefusedRecordsWithBytesThatAreNotTextStillGiveTheJsonState) {
  // A recording whose name and one refused record are not UTF-8.
  TempFolder folder;
  const std::vector<FixtureRecord> turn = ReadFixture(kTurn);
  // The bytes FF and FE never occur in UTF-8, so each becomes one replacement character in the
  // state.
  const std::string name = "fl\xff\xfeght.rec";
  // Three good records are followed by a fourth whose first field starts with C3 28. C3 opens a
  // two-byte sequence that 28 cannot continue, so only C3 is replaced and 28 stays as "(". The
  // time is 0.01 seconds after the third, which keeps the recording in order.
  folder.Write(name, RecordingText(turn, 3) + std::to_string(turn[2].time + 0.01) + " \xc3\x28" +
                         turn[3].text + "\n");
  const ProcessResult run = ReplayRecording(folder, name);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // JSON text must be valid UTF-8, so this parse already shows that the raw bytes did not reach
  // the output.
  const Json state = Json::parse(run.out);
  EXPECT_EQ(state["feed"]["records"], 3);
  EXPECT_EQ(state["feed"]["rejected"], 1);
  const std::string replaced = "\xef\xbf\xbd";  // U+FFFD
  EXPECT_EQ(state["feed"]["source"], "file:fl" + replaced + replaced + "ght.rec");
  const std::string problem = state["feed"]["lastProblem"];
  EXPECT_EQ(problem.find("fl" + replaced + replaced + "ght.rec:4: field 1 (pitch_deg) \"" +
                         replaced + "("),
            0u)
      << problem;
  EXPECT_NE(problem.find("is not a finite number"), std::string::npos) << problem;
}

TEST(HostileFeed, ARecordWhoseConversionOverflowsIsRefusedWhole) {
  // A vertical speed within a double's range in feet a second, beyond it in our units.
  const std::vector<FixtureRecord> turn = ReadFixture(kTurn);
  std::string fields[15];
  std::istringstream split(turn[3].text);
  for (std::string& field : fields) std::getline(split, field, ',');
  // This is -1.2e307, while a double reaches about 1.8e308: the field parses as finite and
  // overflows only when the conversion multiplies it by more than about 15.
  fields[FixtureRecord::VerticalSpeedFps] = "-12e306";
  std::string record;
  for (const std::string& field : fields) record += (record.empty() ? "" : ",") + field;
  TempFolder folder;
  folder.Write("big.rec",
               RecordingText(turn, 3) + std::to_string(turn[2].time + 0.01) + " " + record + "\n");
  const ProcessResult run = ReplayRecording(folder, "big.rec");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Json state = Json::parse(run.out);
  EXPECT_EQ(state["feed"]["records"], 3);
  EXPECT_EQ(state["feed"]["rejected"], 1);
  EXPECT_EQ(state["feed"]["lastProblem"],
            "big.rec:4: gives host variable 65 a value out of range (a field too large for its "
            "conversion)");
  // The airspeed still comes from the third record, so none of the refused record's good fields
  // were applied.
  EXPECT_EQ(state["variables"]["61"].get<double>(), turn[2][FixtureRecord::Ias]);
}

TEST(HostileFeed, ADatagramHoldingANulIsKeptWholeAndItsRecordRefused) {
  const std::vector<FixtureRecord> turn = ReadFixture(kTurn);
  TempFolder folder;
  const uint16_t port = FreePort();
  const StartedProcess recorder = StartPanelhost(
      {"record", "--feed", "udp://127.0.0.1:" + std::to_string(port), "kept.rec", "--records", "3"},
      folder.Path());
  // The recorder stops by itself after three datagrams, so losing one sent too early would leave
  // it waiting until the time limit.
  ASSERT_TRUE(Listening(recorder));
  LoopbackSender sender(port);
  // The last field reads "4" up to its NUL; the whole record must be refused, not taken as 4.
  const std::string withNul =
      turn[300].text.substr(0, turn[300].text.rfind(',') + 1) + std::string("4\0junk\\0", 8);
  sender.Send(turn[299].text + "\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  sender.Send(withNul + "\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  sender.Send(turn[301].text + "\n");
  const ProcessResult finished = FinishPanelhost(recorder);
  ASSERT_EQ(finished.exitCode, 0) << finished.err;
  const std::string kept = ReadFile(folder.Path() / "kept.rec");
  // The recording writes the NUL as \0 and a real backslash as a doubled one. The payload holds
  // both a NUL and the two characters \0, and they must stay distinguishable in the file. That
  // payload was built with an explicit length of 8, as a plain C string would have ended at the
  // NUL.
  EXPECT_NE(
      kept.find(" " + turn[300].text.substr(0, turn[300].text.rfind(',') + 1) + "4\\0junk\\\\0\n"),
      std::string::npos)
      << kept;

  // Replaying the file shows that the escaped NUL is recognised again: the second line is refused
  // for it, and the records on either side are accepted.
  const ProcessResult replay = ReplayRecording(folder, "kept.rec");
  ASSERT_EQ(replay.exitCode, 0) << replay.err;
  const Json state = Json::parse(replay.out);
  EXPECT_EQ(state["feed"]["records"], 2);
  EXPECT_EQ(state["feed"]["rejected"], 1);
  EXPECT_EQ(state["feed"]["lastProblem"], "kept.rec:2: holds a NUL byte");
  // The value comes from the datagram after the refused one, so a refusal does not stop the
  // replay. The conversion scales a throttle of 1 to 16383.
  EXPECT_EQ(state["variables"]["128"].get<double>(), turn[301][FixtureRecord::Throttle] * 16383);
}

TEST(HostileFeed, RecorderLimitsThatWouldNeverStopAreRefused) {
  TempFolder folder;
  struct Case {
    const char* option;
    const char* value;
  };
  // An elapsed time never compares as reaching NaN and never gets to infinity, so either would
  // record without end. The negative limits and the fractional record count must be refused as
  // well.
  const Case cases[] = {
      {"--seconds", "nan"}, {"--seconds", "inf"}, {"--seconds", "-1"},
      {"--records", "-1"},  {"--records", "1.5"},
  };
  for (const Case& c : cases) {
    // Nothing is sent to the recorder, so one that accepted the option would sit until the 20
    // second limit ends it.
    const ProcessResult run =
        RunPanelhost({"record", "--feed", "udp://127.0.0.1:0", "kept.rec", c.option, c.value},
                     folder.Path(), 20);
    EXPECT_NE(run.exitCode, 0) << c.option << " " << c.value;
    EXPECT_LT(run.exitCode, 128) << c.option << " " << c.value << ": killed, it never stopped";
    EXPECT_NE(run.err.find(std::string(c.option) + " \"" + c.value + "\""), std::string::npos)
        << run.err;
    // The option has to be refused before the output file is created, so a mistyped limit leaves
    // no empty recording behind.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "kept.rec")) << c.value;
  }
}

TEST(HostileFeed, TheRecordParserEndsOnASectionWithoutChunks) {
  // The feed refuses such a protocol before any record is read; the parser is safe on its own.
  const GenericProtocol protocol = ParseProtocol(
      "<PropertyList><generic><output></output></generic></PropertyList>", "empty.xml");
  // With no chunk to match, even the empty record must fail and yield no fields. The other inputs
  // make sure that leftover text and bare separators do not keep the parser looping.
  for (const char* record : {"1,2,3", "", ",", "4"}) {
    const ParsedRecord parsed = ParseRecord(protocol.output, record);
    EXPECT_FALSE(parsed.Ok()) << record;
    EXPECT_TRUE(parsed.fields.empty());
  }
}

}  // namespace
}  // namespace panel::feed
