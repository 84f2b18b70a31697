// SPDX-License-Identifier: MIT
// panelhost demo plays its script on the session every front end drives, through the same
// player as panelhost run: the same script says the same lines from both, with the same exit
// code, the panel file's lines included; the demo adds only its own report around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace panel::test {
namespace {

const std::string kJet =
    (std::filesystem::path(PANEL_TEST_SHARE_DIR) / "panels/jet/panel.cfg").string();

// The lines of `text` that a script line says: "FILE:LINE: ...".
std::vector<std::string> ScriptLines(const std::string& text, const std::string& script) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(script + ":")) lines.push_back(line);
  return lines;
}

uintmax_t SizeOf(const std::filesystem::path& file) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(file, error);
  return error ? 0 : size;
}

TEST(DemoOnTheSession, SaysWhatRunSaysOfTheSameScript) {
  const TempFolder folder;
  folder.Write("a-file", "not a folder");
  struct Case {
    const char* name;
    std::string script;
    int exitCode;
    std::string said;     // a line both say (after the script's path)
    const char* outcome;  // the end of the demo's first line; null: the demo flew nothing
  };
  const std::string notAFolder = (folder.Path() / "a-file").string();
  const Case cases[] = {
      {"a failed expectation and a click nothing takes",
       "load Vexo_EADI\nmodel approach\npass\nclick Vexo_EADI 0 0\n"
       "expect Vexo_EADI FmaLateralActive \"HDG\"\n",
       1, ":5: expected Vexo_EADI FmaLateralActive \"HDG\", got \"    \"", "panel time flown from"},
      {"a panel file's gauges flown",
       "panel " + kJet +
           "\nmodel approach\nwait 1\nclick window MAIN_PANEL 100 300\n"
           "expect Vexo_EADI FmaLateralActive \"HDG\"\nsampling nearest\n",
       1, ":5: expected Vexo_EADI FmaLateralActive \"HDG\", got \"    \"", "panel time flown from"},
      {"a panel window's picture that cannot be written",
       "panel " + kJet + "\nmodel approach\npass\npng window MAIN_PANEL " + notAFolder +
           "/window.png\n",
       2, ":4: ", ", then stopped"},
      {"a panel line before any panel file", "load Vexo_EADI\npng window 0 window.png\n", 2,
       ":2: no earlier panel line loads a panel file", nullptr},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "case" + std::to_string(++number);
    const std::string script = folder.Write(name + ".panel", c.script).string();

    const ProcessResult run = FinishProcess(
        StartProcess({PANEL_TEST_PANELHOST, "run", script}, folder.Path(), {}, {}, name + ".run"),
        600);
    const std::filesystem::path out = folder.Path() / (name + "-out");
    const ProcessResult demo = FinishProcess(
        StartProcess({PANEL_TEST_PANELHOST, "demo", "--script", script, "--out", out.string()},
                     folder.Path(), {}, {}, name + ".demo"),
        600);

    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(demo.exitCode, c.exitCode) << demo.err;
    // run says nothing but the script's lines; the demo says them in the same order.
    const std::vector<std::string> said = ScriptLines(run.err, script);
    EXPECT_EQ(said.size(), static_cast<size_t>(std::count(run.err.begin(), run.err.end(), '\n')))
        << run.err;
    EXPECT_EQ(ScriptLines(demo.err, script), said) << demo.err;
    EXPECT_NE(run.err.find(script + c.said), std::string::npos) << run.err;

    if (c.outcome) {
      EXPECT_TRUE(demo.out.starts_with("demo: ")) << demo.out;
      EXPECT_NE(demo.out.substr(0, demo.out.find('\n')).find(c.outcome), std::string::npos)
          << demo.out;
      // What was flown is recorded, the panel file's gauges too.
      EXPECT_GT(SizeOf(out / "approach.webp"), 0u) << demo.out;
      EXPECT_GT(SizeOf(out / "transcript.txt"), 0u) << demo.out;
    } else {
      EXPECT_EQ(demo.out, "");
      EXPECT_FALSE(std::filesystem::exists(out / "transcript.txt"));
    }
  }
}

}  // namespace
}  // namespace panel::test
