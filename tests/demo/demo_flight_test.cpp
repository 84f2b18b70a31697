// SPDX-License-Identifier: MIT
// The shipped approach flown by panelhost itself, as a user runs it: its expectations hold, the
// transcript shows every annunciator string of the flight in order, and the model's script
// command refuses what it must.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <webp/demux.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/error.h"
#include "host/core/picture.h"

namespace {

struct Outcome {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

Outcome RunPanelhost(const std::string& arguments, const std::string& environment = "") {
  const std::string command =
      environment + (environment.empty() ? "" : " ") + PANELHOST + " " + arguments + " 2>&1";
  Outcome outcome;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return outcome;
  std::array<char, 4096> chunk;
  size_t got;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
    outcome.output.append(chunk.data(), got);
  const int status = ::pclose(pipe);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

std::filesystem::path TestFolder(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("panel-demo-test-" + std::to_string(::getpid())) / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// The transcript's changes of one element's text, in order, as written (blanks kept).
using Changes = std::map<std::string, std::vector<std::string>>;

Changes TextChanges(const std::filesystem::path& transcript) {
  Changes changes;
  std::ifstream in(transcript);
  const std::regex line(R"(^\s*([0-9.]+)  (\S+)  (\S+)  (text|state|hidden|word) (.*)$)");
  std::string text;
  std::smatch match;
  while (std::getline(in, text)) {
    if (text.starts_with("#")) continue;
    if (!std::regex_match(text, match, line)) {
      ADD_FAILURE() << "transcript line does not read as time, gauge, element, change: " << text;
      continue;
    }
    std::string value = match[5];
    if (match[4] == "text") value = value.substr(1, value.size() - 2);  // the quotes
    changes[std::string(match[3]) + (match[4] == "text" ? "" : " " + std::string(match[4]))]
        .push_back(value);
  }
  return changes;
}

// Whether `wanted` appears within `seen` in order, other values allowed between.
bool InOrder(const std::vector<std::string>& seen, const std::vector<std::string>& wanted) {
  size_t next = 0;
  for (const std::string& value : seen)
    if (next < wanted.size() && value == wanted[next]) ++next;
  return next == wanted.size();
}

std::string Show(const std::vector<std::string>& values) {
  std::string shown;
  for (const std::string& value : values) shown += "\"" + value + "\" ";
  return shown;
}

class ShippedApproach : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Under CTest a fixture has flown it already (its output, exit code and files in a folder).
    if (const char* flown = std::getenv("PANEL_DEMO_FLOWN");
        flown && std::filesystem::exists(std::filesystem::path(flown) / "exit-code")) {
      folder_ = flown;
      std::ifstream(folder_ / "exit-code") >> outcome_.exitCode;
      std::ifstream output(folder_ / "output.txt");
      outcome_.output.assign(std::istreambuf_iterator<char>(output), {});
      return;
    }
    ownFolder_ = true;
    folder_ = TestFolder("approach");
    // The disk audio driver stands in for a sound card: what the switches play lands in a file.
    outcome_ =
        RunPanelhost("demo --audio --out " + folder_.string(),
                     "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + (folder_ / "audio.raw").string());
  }
  static void TearDownTestSuite() {
    if (ownFolder_) std::filesystem::remove_all(folder_.parent_path());
  }
  static inline bool ownFolder_ = false;
  static inline std::filesystem::path folder_;
  static inline Outcome outcome_;
};

TEST_F(ShippedApproach, FliesWithEveryExpectationHoldingAndNamesItsFolder) {
  EXPECT_EQ(outcome_.exitCode, 0) << outcome_.output;
  EXPECT_EQ(outcome_.output.find("expected"), std::string::npos) << outcome_.output;
  EXPECT_NE(outcome_.output.find(folder_.string()), std::string::npos)
      << "the command names the folder it wrote: " << outcome_.output;
}

TEST_F(ShippedApproach, TranscriptShowsEveryAnnunciatorStringMarkerAndModeInOrder) {
  const Changes changes = TextChanges(folder_ / "transcript.txt");
  struct Sequence {
    const char* element;
    std::vector<std::string> values;
  };
  const Sequence sequences[] = {
      {"FmaLateralActive",
       {"    ", "HDG", "   ", "HDG*", "HDG", "VOR*", "VOR ", "HDG", "LOC*", "LOC ", "    "}},
      {"FmaLateralSelected", {"   ", "HDG", "   ", "HDG", "   "}},
      {"FmaLateralArmed", {"   ", "NAV", "   ", "APR", "   "}},
      {"FmaVerticalActive",
       {"    ", "VSP", "ALT*", "ALT ", "   ", "IAS*", "IAS ", "VSP", "ALT*", "ALT ", "GS* ", "GS  ",
        "    "}},
      {"FmaVerticalSelected", {"   ", "ALT", "   ", "IAS", "   ", "ALT", "   ", "IAS", "   "}},
      {"FmaVerticalArmed", {"  ", "GS", "  "}},
      {"FdModeText", {"   ", "HDG", "NAV", "HDG", "NAV", "   "}},
      {"MarkerText", {" ", "O", " ", "M", " ", "I", " "}},
      {"RadioAltitudeLabel", {"  ", "RA"}},
      {"DecisionHeightAlert state", {"0", "1"}},
      {"RisingRunway hidden", {"hidden", "shown"}},
      {"FdRollBar hidden", {"hidden", "shown", "hidden"}},
      {"LocalizerScale state", {"1", "0", "1"}},
      {"GlideSlopeScale state", {"0", "1", "0"}},
      // The switches: director on, heading select set and then cleared by the roll command as
      // the VOR needle leaves its stop, the readout switch on; the director off on the runway.
      {"fdOn word", {"0", "1", "0"}},
      {"fdHeadingSelect word", {"0", "1", "0"}},
      {"altitudeReadoutSelect word", {"0", "1"}},
  };
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.element);
    auto found = changes.find(sequence.element);
    ASSERT_NE(found, changes.end());
    EXPECT_TRUE(InOrder(found->second, sequence.values))
        << "wanted in order: " << Show(sequence.values) << "\nseen: " << Show(found->second);
  }
  // The readouts change too: the radio altitude counts down to the runway.
  const auto& radioAltitude = changes.at("RadioAltitudeText");
  EXPECT_GT(radioAltitude.size(), 100u);
  EXPECT_EQ(std::count(radioAltitude.begin(), radioAltitude.end(), "   0"), 1);
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int CountOf(const std::string& text, const std::string& label) {
  // "(274 frames" or "(27 moments" in the summary
  const std::regex number("\\((\\d+) " + label);
  std::smatch match;
  return std::regex_search(text, match, number) ? std::stoi(match[1]) : -1;
}

TEST_F(ShippedApproach, AnimationDecodesFrameByFrameAndTheContactSheetReads) {
  const std::vector<uint8_t> bytes = ReadBytes(folder_ / "approach.webp");
  ASSERT_FALSE(bytes.empty());
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  ASSERT_NE(decoder, nullptr) << "not an animated WebP";
  WebPAnimInfo info;
  ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
  // Both gauges side by side (430 + 184 wide, the taller 411 high) over a caption strip.
  EXPECT_EQ(info.canvas_width, 614u);
  EXPECT_GT(info.canvas_height, 411u);
  EXPECT_EQ(static_cast<int>(info.frame_count), CountOf(outcome_.output, "frames"));
  EXPECT_GT(info.frame_count, 100u);
  int decoded = 0, skyFrames = 0;
  std::vector<int> timestamps;
  uint8_t* pixels = nullptr;
  int timestamp = 0;
  auto blue = [&](int x, int y) {
    const uint8_t* pixel = pixels + (y * static_cast<int>(info.canvas_width) + x) * 4;
    return pixel[2] > 150 && pixel[0] < 90;
  };
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) << "frame " << decoded;
    if (!timestamps.empty()) {
      EXPECT_GT(timestamp, timestamps.back());
    }
    timestamps.push_back(timestamp);
    // The sky of the sphere, up and to either side of its centre, in level flight and turns.
    if (blue(250, 120) || blue(160, 110)) ++skyFrames;
    ++decoded;
  }
  WebPAnimDecoderDelete(decoder);
  EXPECT_EQ(decoded, static_cast<int>(info.frame_count));
  EXPECT_GT(skyFrames, decoded * 9 / 10);
  // 8 frames a second of output: the frames are 125 ms apart; the last one is held longer.
  ASSERT_GE(timestamps.size(), 3u);
  EXPECT_EQ(timestamps[1] - timestamps[0], 125);
  EXPECT_GT(timestamps.back() - timestamps[timestamps.size() - 2], 1000);

  const panel::Framebuffer sheet = panel::ReadPng(folder_ / "moments.png");
  EXPECT_GE(sheet.width, 5 * 307);
  EXPECT_GE(CountOf(outcome_.output, "moments"), 20);
}

TEST_F(ShippedApproach, FlownAgainItWritesTheSameAnimationAndContactSheetByteForByte) {
  // The frames are encoded on a thread of their own while the flight goes on, and the gauges'
  // pictures are kept between frames, each drawing again only what changed: neither how the two
  // threads keep pace nor what was drawn again may show in the files.
  struct Case {
    const char* name;
    const char* environment;
  };
  const Case cases[] = {{"the same flight again", ""},
                        {"every picture drawn whole", "PANEL_RENDER_FULL=1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path again = TestFolder("again");
    const Outcome outcome = RunPanelhost(
        "demo --audio --out " + again.string(),
        std::string(c.environment) +
            " SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + (again / "audio.raw").string());
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    for (const char* file : {"approach.webp", "moments.png", "transcript.txt"}) {
      SCOPED_TRACE(file);
      const std::vector<uint8_t> first = ReadBytes(folder_ / file),
                                 second = ReadBytes(again / file);
      ASSERT_FALSE(first.empty());
      EXPECT_TRUE(first == second) << first.size() << " bytes, then " << second.size();
    }
    std::filesystem::remove_all(again);
  }
}

TEST_F(ShippedApproach, TheSwitchClicksReachTheAudioDevice) {
  // Six clicks: up, down, the director on, heading select, the readout, the director off. The
  // flight runs far faster than real time: a click that comes while the last one still sounds
  // (down one pass after up, and on a quick machine others too) restarts it instead of playing it
  // anew. The first always plays.
  std::smatch counts;
  ASSERT_TRUE(std::regex_search(outcome_.output, counts,
                                std::regex(R"(clicks +(\d+) played, (\d+) restarted)")))
      << outcome_.output;
  EXPECT_EQ(std::stoi(counts[1]) + std::stoi(counts[2]), 6) << outcome_.output;
  EXPECT_GE(std::stoi(counts[1]), 1) << outcome_.output;
  const std::vector<uint8_t> audio = ReadBytes(folder_ / "audio.raw");  // 16-bit stereo
  size_t loud = 0;
  for (size_t i = 0; i + 1 < audio.size(); i += 2) {
    const int16_t sample = static_cast<int16_t>(audio[i] | audio[i + 1] << 8);
    if (sample > 1000 || sample < -1000) ++loud;
  }
  EXPECT_GT(loud, 300u) << "the clicks are heard, not silence";
}

TEST(DemoCommand, RefusesBadInputClearlyAndKeepsWhatAFailedFlightRecorded) {
  const std::filesystem::path folder = TestFolder("command");
  std::ofstream(folder / "a-file") << "not a folder";
  std::ofstream(folder / "failing.panel")
      << "load Vexo_EADI\nmodel approach\npass\nexpect Vexo_EADI FmaLateralActive \"HDG\"\n";
  struct Case {
    const char* name;
    std::string arguments;
    int exitCode;
    std::string message;
    std::filesystem::path written;  // a file that must exist afterwards, if any
  };
  const Case cases[] = {
      {"a missing script",
       "demo --script " + (folder / "missing.panel").string() + " --out " +
           (folder / "out1").string(),
       2,
       (folder / "missing.panel").string() + ": cannot read",
       {}},
      {"an output that is a file",
       "demo --out " + (folder / "a-file").string(),
       2,
       "cannot make the output folder",
       {}},
      {"a flight whose expectation fails",
       "demo --script " + (folder / "failing.panel").string() + " --out " +
           (folder / "out2").string(),
       1, "failing.panel:4: expected Vexo_EADI FmaLateralActive \"HDG\", got \"    \"",
       folder / "out2" / "transcript.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = RunPanelhost(c.arguments);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.output;
    EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
    if (!c.written.empty()) {
      EXPECT_TRUE(std::filesystem::exists(c.written));
    }
  }
  // Gauges placed one after the other change the panel's size under the animation; a line that
  // cannot be carried out stops the flight, and what it recorded up to there is still written.
  std::ofstream(folder / "growing.panel")
      << "load QM_tharsis.throttles\nwait 3\nload Vexo_EADI\nwait 3\npng " << folder.string()
      << "/a-file/picture.png\n";
  const Outcome grown = RunPanelhost("demo --script " + (folder / "growing.panel").string() +
                                     " --out " + (folder / "out4").string());
  EXPECT_EQ(grown.exitCode, 2) << grown.output;
  EXPECT_NE(grown.output.find("growing.panel:5:"), std::string::npos) << grown.output;
  EXPECT_NE(grown.output.find("then stopped"), std::string::npos) << grown.output;
  EXPECT_GT(std::filesystem::file_size(folder / "out4" / "approach.webp"), 0u) << grown.output;
  EXPECT_GT(std::filesystem::file_size(folder / "out4" / "transcript.txt"), 0u) << grown.output;

  // A script's png lines write beside the script, and --out starts from where it was called,
  // although the modules open their click sound from the simulator's folder.
  std::ofstream(folder / "picture.panel")
      << "load Vexo_EADI\nmodel approach\npass\nmoment \"Ready\"\npng here.png\n";
  const Outcome pictured =
      RunPanelhost("demo --script picture.panel --out out3", "cd " + folder.string() + " &&");
  EXPECT_EQ(pictured.exitCode, 0) << pictured.output;
  EXPECT_TRUE(std::filesystem::exists(folder / "here.png")) << pictured.output;
  EXPECT_TRUE(std::filesystem::exists(folder / "out3" / "moments.png")) << pictured.output;

  const Outcome help = RunPanelhost("demo --help");
  EXPECT_EQ(help.exitCode, 0);
  for (const char* mentioned : {"--out", "--script", "approach.webp", "moments.png", "transcript"})
    EXPECT_NE(help.output.find(mentioned), std::string::npos) << mentioned << "\n" << help.output;
}

// A script names its own moments: taken where the line stands, or at the first change to what
// it names from there on; without any there is no contact sheet.
TEST(DemoMoments, AreTheScriptsOwnAndComeInTheirOrder) {
  const std::filesystem::path folder = TestFolder("moments");
  std::ofstream(folder / "named.panel")
      << "load Vexo_EADI\nload QM_tharsis.throttles\nmodel approach\ntitle \"Short hop\"\n"
         "moment \"Heading captured\" when Vexo_EADI FmaLateralActive text \"HDG\"\n"
         "moment \"Director on\" when block fdOn 1\n"
         "moment \"Levers back\" when var 128 below -1000\n"
         "moment \"Never\" when Vexo_EADI MarkerText text \"I\"\n"
         "pass\nmoment \"Start\"\nset 107 120\nset 106 1\nset 103 1\nwait 1\n"
         "click Vexo_EADI FdOnSwitchArea\ndrag QM_tharsis.throttles 23 120 23 150\nwait 1\n";
  const Outcome named = RunPanelhost("demo --script " + (folder / "named.panel").string() +
                                     " --out " + (folder / "out1").string());
  ASSERT_EQ(named.exitCode, 0) << named.output;
  EXPECT_NE(named.output.find("moments.png  (4 moments)"), std::string::npos) << named.output;
  EXPECT_TRUE(std::filesystem::exists(folder / "out1" / "moments.png"));

  std::ofstream(folder / "plain.panel") << "load Vexo_EADI\nmodel approach\nwait 2\n";
  const Outcome plain = RunPanelhost("demo --script " + (folder / "plain.panel").string() +
                                     " --out " + (folder / "out2").string());
  ASSERT_EQ(plain.exitCode, 0) << plain.output;
  EXPECT_NE(plain.output.find("key moments  none"), std::string::npos) << plain.output;
  EXPECT_FALSE(std::filesystem::exists(folder / "out2" / "moments.png"));

  // panelhost run checks the lines and passes them by; a bad one stops it with its line.
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"moment \"A\" when Vexo_EADI FdRolBar shown",
       ":2: no element named \"FdRolBar\" (did "
       "you mean FdRollBar?)"},
      {"moment \"A\" when Vexo_EADI FdRollBar visible", ":2: usage: moment \"CAPTION\""},
      {"moment \"A\" when var 62 above 1", ":2: unknown variable 62"},
      {"moment \"A\" when block fdOff 1", ":2: unknown shared block word \"fdOff\""},
      {"title", ":2: usage: title \"TEXT\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::ofstream(folder / "bad.panel") << "load Vexo_EADI\n" << c.line << "\npass\n";
    const Outcome bad = RunPanelhost("run " + (folder / "bad.panel").string());
    EXPECT_EQ(bad.exitCode, 2) << bad.output;
    EXPECT_NE(bad.output.find(c.message), std::string::npos) << bad.output;
  }
  std::ofstream(folder / "good.panel")
      << "load Vexo_EADI\ntitle \"T\"\nmoment \"A\" when Vexo_EADI FdRollBar shown\npass\n"
         "moment \"B\"\n";
  const Outcome good = RunPanelhost("run " + (folder / "good.panel").string());
  EXPECT_EQ(good.exitCode, 0) << good.output;
}

TEST(ModelScriptCommand, RefusesWhatItMustWithFileAndLine) {
  const std::filesystem::path folder = TestFolder("refusals");
  struct Case {
    const char* name;
    const char* script;
    int exitCode;
    const char* message;
  };
  const Case cases[] = {
      {"a set of a flown variable", "model approach\nset 74 3000\n", 2,
       ":2: variable 74 (aircraft altitude"},
      {"a ramp of a flown variable", "model approach\nramp 81 0 90 2\n", 2,
       ":2: variable 81 (heading"},
      {"a second model", "model approach\nmodel approach\n", 2,
       ":2: the approach model is already attached"},
      {"an unknown model", "model cruise\n", 2, ":1: usage: model approach"},
      {"a set before the model line is replaced by the flight",
       "set 74 3000\nmodel approach\npass\n"
       "expect var 74 7000 1\n",
       0, ""},
      {"autopilot settings while it flies",
       "model approach\nset 103 1\nset 106 1\nset 107 130\n"
       "wait 5\nexpect var 80 -1 100\n",
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path script = folder / "case.panel";
    std::ofstream(script) << c.script;
    const Outcome outcome = RunPanelhost("run " + script.string());
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.output;
    EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
    if (c.exitCode == 2) {
      EXPECT_NE(outcome.output.find(script.string() + ":"), std::string::npos) << outcome.output;
    }
  }
}

}  // namespace
