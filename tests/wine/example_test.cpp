// SPDX-License-Identifier: MIT
// The example dial built for Windows, run under Wine: its shipped script meets its expectations
// of the state there too, and ends in the Linux build's state.
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/wine/json_diff.h"
#include "tests/wine/wine_fixture.h"

namespace wine_test {
namespace {

// The shipped script, pixel expectations included, with its gauge loaded from the given module
// file.
std::string ScriptLoading(const std::string& module) {
  std::ifstream in(EXAMPLE_DIAL_SCRIPT);
  std::stringstream text;
  text << in.rdbuf();
  return std::regex_replace(text.str(), std::regex("(^|\n)load Example_Dial"), "$1load " + module);
}

TEST_F(WineTest, ExampleDialMeetsItsScriptOnWindowsAndEndsInTheLinuxState) {
  const nlohmann::ordered_json linux =
      LinuxState(WriteScript("linux.panel", ScriptLoading(LINUX_EXAMPLE_DIAL)));
  const Finished run = RunWine(
      "dial",
      {WINDOWS_HOST, "run",
       WriteScript("windows.panel", ScriptLoading(WINDOWS_EXAMPLE_DIAL)).string(), "--json"},
      Work());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  const nlohmann::ordered_json windows = nlohmann::ordered_json::parse(run.out);
  ASSERT_TRUE(windows["gauges"].contains("Example_Dial")) << run.out;
  const std::vector<std::string> differences = JsonDifferences(linux, windows);
  EXPECT_TRUE(differences.empty())
      << differences.size()
      << " differences, first: " << (differences.empty() ? "" : differences.front());
}

}  // namespace
}  // namespace wine_test
