// The shipped approach flown by panelhost itself, as a user runs it: its expectations hold, the
// transcript shows every annunciator string of the flight in order, and the model's script
// command refuses what it must.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

Outcome RunPanelhost(const std::string& arguments) {
  const std::string command = std::string(PANELHOST) + " " + arguments + " 2>&1";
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
  const std::regex line(R"(^\s*([0-9.]+)  (\S+)  (\S+)  (text|state|hidden) (.*)$)");
  std::string text;
  std::smatch match;
  while (std::getline(in, text)) {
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
    folder_ = new std::filesystem::path(TestFolder("approach"));
    outcome_ = new Outcome(RunPanelhost("demo --out " + folder_->string()));
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(folder_->parent_path());
    delete folder_;
    delete outcome_;
  }
  static std::filesystem::path* folder_;
  static Outcome* outcome_;
};
std::filesystem::path* ShippedApproach::folder_ = nullptr;
Outcome* ShippedApproach::outcome_ = nullptr;

TEST_F(ShippedApproach, FliesWithEveryExpectationHoldingAndNamesItsFolder) {
  EXPECT_EQ(outcome_->exitCode, 0) << outcome_->output;
  EXPECT_EQ(outcome_->output.find("expected"), std::string::npos) << outcome_->output;
  EXPECT_NE(outcome_->output.find(folder_->string()), std::string::npos)
      << "the command names the folder it wrote: " << outcome_->output;
}

TEST_F(ShippedApproach, TranscriptShowsEveryAnnunciatorStringMarkerAndModeInOrder) {
  const Changes changes = TextChanges(*folder_ / "transcript.txt");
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
      {"FdModeText", {"   ", "NAV", "HDG", "NAV"}},
      {"MarkerText", {" ", "O", " ", "M", " ", "I", " "}},
      {"RadioAltitudeLabel", {"  ", "RA"}},
      {"DecisionHeightAlert state", {"0", "1"}},
      {"RisingRunway hidden", {"hidden", "shown"}},
      {"FdRollBar hidden", {"hidden", "shown"}},
      {"LocalizerScale state", {"1", "0", "1"}},
      {"GlideSlopeScale state", {"0", "1", "0"}},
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
      {"a set before the model is its starting value",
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
