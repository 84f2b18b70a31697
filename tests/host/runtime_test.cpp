// SPDX-License-Identifier: MIT
// panelhost run from a folder of the user's: its own gauges and simulator folder, a silent click,
// paths from where it was run and from the script, a block of its own, and its version.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "host/core/error.h"
#include "host/core/install_layout.h"
#include "host/core/named_block.h"
#include "test_support.h"
#include "tests/sound/disk_audio.h"

namespace panel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Nothing of the build's environment reaches the child: it finds its files from its own path, and
// SDL picks the device it is told to.
const std::vector<std::string> kPlainEnvironment = {"PANEL_GAUGE_PATH", "PANEL_SIM_DIR",
                                                    "SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE"};

bool HaveAttitudeDirector() {
  return Panel::HasPlatformLayer() && std::filesystem::exists(test::kGaugeDir / "Vexo_EADI.gau");
}

TEST(FromAnyFolder, InfoRunAndDemoMakeTheirClickWithoutABox) {
  if (!HaveAttitudeDirector()) GTEST_SKIP() << "needs the attitude director and the platform layer";
  test::TempFolder folder;
  folder.Write("flight/click.panel",
               "load Vexo_EADI\nclick Vexo_EADI FdOnSwitchArea\nexpect block fdOn 1\n");
  folder.Write("flight/approach.panel",
               "load Vexo_EADI\nmodel approach\nclick Vexo_EADI FdOnSwitchArea\n"
               "moment \"Director on\"\nwait 1\n");

  const test::ProcessResult info =
      test::RunPanelhost({"info", "Vexo_EADI"}, folder.Path(), kPlainEnvironment);
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_EQ(info.err, "") << "no box, no complaint";

  const test::ProcessResult run =
      test::RunPanelhost({"run", "flight/click.panel", "--json"}, folder.Path(), kPlainEnvironment);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto state = nlohmann::json::parse(run.out);
  EXPECT_EQ(state["messages"], nlohmann::json::array());
  EXPECT_EQ(state["sound"]["plays"], 1) << "the silent device plays and counts the click";

  const test::ProcessResult demo =
      test::RunPanelhost({"demo", "--script", "flight/approach.panel", "--out", "out"},
                         folder.Path(), kPlainEnvironment);
  ASSERT_EQ(demo.exitCode, 0) << demo.err;
  EXPECT_THAT(demo.out, HasSubstr("clicks       1 played"));
  EXPECT_THAT(demo.out, Not(HasSubstr("the instrument said")));
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "out" / "moments.png"));
}

TEST(FromAnyFolder, TheDemoFindsItsShippedApproach) {
  if (!HaveAttitudeDirector()) GTEST_SKIP() << "needs the attitude director and the platform layer";
  test::TempFolder folder;
  // The whole approach: a minute or more on a loaded machine under the sanitizers.
  const test::ProcessResult demo =
      test::FinishProcess(test::StartProcess({test::kPanelhost.string(), "demo", "--out", "here"},
                                             folder.Path(), kPlainEnvironment),
                          900);
  ASSERT_EQ(demo.exitCode, 0) << demo.err;
  EXPECT_THAT(demo.out, HasSubstr("every expectation held"));
  EXPECT_THAT(demo.out, Not(HasSubstr("the instrument said")));
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "here" / "approach.webp"));
}

TEST(ScriptPaths, AScriptsLoadAndPngStartFromItsFolderInRunAndDemo) {
  // The script lies in a folder of its own with a module beside it; it is run from its parent.
  for (const char* command : {"run", "demo"}) {
    SCOPED_TRACE(command);
    test::TempFolder folder;
    std::filesystem::create_directories(folder.Path() / "panel" / "gauges");
    std::filesystem::copy_file(test::kGaugeDir / "QM_tharsis.throttles.gau",
                               folder.Path() / "panel" / "gauges" / "quadrant.gau");
    folder.Write("panel/levers.panel",
                 "load ./gauges/quadrant.gau\npass\npng shots/early.png\nwait 0.5\n"
                 "png " +
                     (folder.Path() / "absolute.png").string() + "\n");
    std::vector<std::string> arguments = {command};
    if (std::string(command) == "run") {
      arguments.push_back("panel/levers.panel");
    } else {
      arguments.insert(arguments.end(), {"--script", "panel/levers.panel", "--out", "out"});
    }
    const test::ProcessResult result =
        test::RunPanelhost(arguments, folder.Path(), kPlainEnvironment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "panel" / "shots" / "early.png"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "shots"));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "absolute.png"));
  }
}

// The option comes before the variable, the variable before the build's own folder; a variable
// set to nothing is no variable.
TEST(SimulatorFolder, TheOptionWinsOverTheVariableAndAnEmptyVariableIsUnset) {
  if (!HaveAttitudeDirector()) GTEST_SKIP() << "needs the attitude director and the platform layer";
  test::TempFolder folder;
  std::filesystem::create_directory(folder.Path() / "empty-sim");
  std::filesystem::create_directories(folder.Path() / "good-sim" / "Sound");
  std::filesystem::copy_file(std::filesystem::path(PANEL_TEST_BUILD_DIR) / "Sound/Vexo_Click1.wav",
                             folder.Path() / "good-sim/Sound/Vexo_Click1.wav");
  const auto script = folder.Write("load.panel", "load Vexo_EADI\npass\n");
  const struct {
    const char* how;
    std::vector<std::string> options;
    const char* variable;  // PANEL_SIM_DIR=..., or null for none
    size_t boxes;          // two without the click file, none with it
  } cases[] = {
      {"--sim-dir over the variable", {"--sim-dir", "good-sim"}, "PANEL_SIM_DIR=empty-sim", 0},
      {"--sim-dir over the variable, the other way",
       {"--sim-dir", "empty-sim"},
       "PANEL_SIM_DIR=good-sim",
       2},
      {"an empty variable is the build's folder", {}, "PANEL_SIM_DIR=", 0},
      {"the variable alone", {}, "PANEL_SIM_DIR=good-sim", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    std::vector<std::string> arguments = {"run", script.string(), "--json"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    std::vector<std::string> environment = kPlainEnvironment;
    if (c.variable) environment.push_back(c.variable);
    const test::ProcessResult result = test::RunPanelhost(arguments, folder.Path(), environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(nlohmann::json::parse(result.out)["messages"].size(), c.boxes) << result.out;
  }
}

TEST(SimulatorFolder, AFolderWithoutTheClickRaisesTheInstrumentsBoxes) {
  if (!HaveAttitudeDirector()) GTEST_SKIP() << "needs the attitude director and the platform layer";
  test::TempFolder folder;
  std::filesystem::create_directory(folder.Path() / "empty-sim");
  // A FIFO where the click should be is no click, and never keeps the module waiting.
  std::filesystem::create_directories(folder.Path() / "fifo-sim/Sound");
  ASSERT_EQ(::mkfifo((folder.Path() / "fifo-sim/Sound/Vexo_Click1.wav").c_str(), 0600), 0);
  const auto script = folder.Write("load.panel", "load Vexo_EADI\npass\n");
  struct Case {
    const char* how;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
  };
  std::vector<std::string> withVariable = kPlainEnvironment;
  withVariable.push_back("PANEL_SIM_DIR=empty-sim");
  const Case cases[] = {
      {"--sim-dir",
       {"run", script.string(), "--json", "--sim-dir", "empty-sim"},
       kPlainEnvironment},
      {"PANEL_SIM_DIR", {"run", script.string(), "--json"}, withVariable},
      {"a FIFO for the click",
       {"run", script.string(), "--json", "--sim-dir", "fifo-sim"},
       kPlainEnvironment},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const test::ProcessResult result =
        test::RunPanelhost(c.arguments, folder.Path(), c.environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto messages = nlohmann::json::parse(result.out)["messages"];
    ASSERT_EQ(messages.size(), 2u) << result.out;
    EXPECT_EQ(messages[0]["caption"], "Soundlib-Fehler");
    EXPECT_EQ(messages[1]["caption"], "SoundInit Fehler");
  }
  // A folder that is not there, or a file, is the user's mistake, said before anything loads.
  folder.Write("a-file", "not a folder\n");
  for (const auto& [arguments, environment, named] :
       {std::tuple<std::vector<std::string>, std::string, std::string>{
            {"info", "Vexo_EADI", "--sim-dir", "a-file"}, "", "--sim-dir"},
        {{"run", script.string(), "--sim-dir", "a-file"}, "", "--sim-dir"},
        {{"run", script.string()}, "PANEL_SIM_DIR=a-file", "PANEL_SIM_DIR"}}) {
    SCOPED_TRACE(named + " " + arguments.back());
    std::vector<std::string> with = kPlainEnvironment;
    if (!environment.empty()) with.push_back(environment);
    const test::ProcessResult refused = test::RunPanelhost(arguments, folder.Path(), with);
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_THAT(refused.err, HasSubstr(named));
    EXPECT_THAT(refused.err, HasSubstr("a-file"));
    EXPECT_EQ(refused.out, "");
  }
  // A folder that is not there is the user's mistake, said before anything loads.
  const test::ProcessResult missing = test::RunPanelhost(
      {"info", "Vexo_EADI", "--sim-dir", "no-such-sim"}, folder.Path(), kPlainEnvironment);
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_THAT(missing.err, HasSubstr("--sim-dir no-such-sim: no such folder"));
  EXPECT_EQ(missing.out, "");
}

// A click that the script's last line makes plays to its end before the modules go, on the
// system's device; nothing of the run cuts it short.
TEST(RunEnd, AClickMadeByTheLastLineIsHeardWhole) {
  if (!HaveAttitudeDirector()) GTEST_SKIP() << "needs the attitude director and the platform layer";
  test::TempFolder folder;
  const struct {
    const char* how;
    const char* script;
  } cases[] = {
      {"the last line", "load Vexo_EADI\nclick Vexo_EADI FdOnSwitchArea\n"},
      {"a line before the last", "load Vexo_EADI\nclick Vexo_EADI FdOnSwitchArea\npass\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    folder.Write("click.panel", c.script);
    const std::string audio = (folder.Path() / "audio.raw").string();
    std::filesystem::remove(audio);
    std::vector<std::string> environment = kPlainEnvironment;
    environment.push_back("SDL_AUDIODRIVER=disk");
    environment.push_back("SDL_DISKAUDIOFILE=" + audio);
    const test::ProcessResult run =
        test::RunPanelhost({"run", "click.panel", "--audio"}, folder.Path(), environment);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<testing::StereoFrame> frames = testing::ReadDiskAudio(audio);
    const auto sounding = [](const testing::StereoFrame& frame) {
      return frame.left != 0 || frame.right != 0;
    };
    const auto first = std::find_if(frames.begin(), frames.end(), sounding);
    ASSERT_NE(first, frames.end()) << "no click in " << frames.size() << " frames";
    const auto last = std::find_if(frames.rbegin(), frames.rend(), sounding).base();
    // 25 ms at 44100 Hz is 1102 frames, the last few of its fade silent.
    EXPECT_GE(last - first, 1058) << "a piece of the click, not all of it";
  }
}

// A sibling instrument of the test's own: holds a block in a scope and sets one of its words.
class Sibling {
 public:
  Sibling(const std::string& scope, const char* word) {
    const char* saved = std::getenv("PANEL_SHARED_MEMORY_SCOPE");
    const std::string restore = saved ? saved : "";
    if (!scope.empty()) ::setenv("PANEL_SHARED_MEMORY_SCOPE", scope.c_str(), 1);
    block_ = NamedBlock::Open();
    ::setenv("PANEL_SHARED_MEMORY_SCOPE", restore.c_str(), 1);
    block_->WriteWord(*BlockWordOffset(word), 1);
  }

 private:
  std::unique_ptr<NamedBlock> block_;
};

TEST(BlockScope, RunsKeepTheirOwnUnlessToldToJoinTheUsersOrANamedOne) {
  if (!Panel::HasPlatformLayer()) GTEST_SKIP() << "no platform layer";
  test::TempFolder folder;
  // The user's block (this test's scope) has the director on; the one named "wing" has the
  // altitude readout selected.
  const Sibling users("", "fdOn");
  const std::string named = "wing-" + std::to_string(::getpid());
  const Sibling wing(named, "altitudeReadoutSelect");
  const auto expect = [&](const char* name, const char* words) {
    return folder.Write(name, std::string("load QM_tharsis.throttles\n") + words).string();
  };
  const std::string fresh =
      expect("fresh.panel", "expect block fdOn 0\nexpect block altitudeReadoutSelect 0\n");
  const std::string joined = expect("users.panel", "expect block fdOn 1\n");
  const std::string wingOnly =
      expect("wing.panel", "expect block altitudeReadoutSelect 1\nexpect block fdOn 0\n");
  struct Case {
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {{"run", fresh}},
      {{"run", joined, "--shared-block"}},
      {{"run", "--shared-block=" + named, wingOnly}},
      {{"demo", "--script", fresh, "--out", "demo-out"}},
      {{"demo", "--script", joined, "--out", "demo-out", "--shared-block"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
    const test::ProcessResult result = test::RunPanelhost(c.arguments, folder.Path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
  }
  // `panelhost block` is the sibling tool: the user's block by default, or the one named.
  EXPECT_EQ(test::RunPanelhost({"block", "get", "fdOn"}, folder.Path()).out, "1\n");
  EXPECT_EQ(test::RunPanelhost({"block", "get", "altitudeReadoutSelect", "--shared-block=" + named},
                               folder.Path())
                .out,
            "1\n");
  // A name the platform layer would ignore is refused, never taken for the user's block.
  for (const char* name : {"../x", ".x", "a/b", "x y"}) {
    SCOPED_TRACE(name);
    for (const char* command : {"run", "block"}) {
      std::vector<std::string> arguments = {command, std::string("--shared-block=") + name};
      if (std::string(command) == "run") arguments.push_back(fresh);
      const test::ProcessResult bad = test::RunPanelhost(arguments, folder.Path());
      EXPECT_EQ(bad.exitCode, 2) << command << ": " << bad.err;
      EXPECT_THAT(bad.err, HasSubstr("--shared-block")) << command;
      EXPECT_THAT(bad.err, HasSubstr(name)) << command;
    }
  }
}

// A sibling's look at the block while a command holds it: `run` keeps a block of its own inside
// the user's scope, `view` joins the user's.
TEST(BlockScope, WhileACommandRunsASiblingFindsItsBlockWhereItBelongs) {
  if (!HaveAttitudeDirector()) GTEST_SKIP() << "needs the attitude director and the platform layer";
  const char* scope = std::getenv("PANEL_SHARED_MEMORY_SCOPE");
  ASSERT_TRUE(scope && *scope) << "the test support sets a scope";
  const struct {
    const char* command;
    // The sibling's command line, given the running command's process id.
    std::vector<std::string> (*sibling)(const std::string& scope, pid_t pid);
  } cases[] = {
      {"run",
       [](const std::string& scope, pid_t pid) {
         return std::vector<std::string>{"block", "set", "fdOn", "1",
                                         "--shared-block=" + scope + "-own-" + std::to_string(pid)};
       }},
      {"view",
       [](const std::string&, pid_t) {
         return std::vector<std::string>{"block", "set", "fdOn", "1"};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    test::TempFolder folder;
    // Far longer than any test may wait; a signal ends it.
    folder.Write("hold.panel", "load Vexo_EADI\npass\npng started.png\nwait 1000000\n");
    std::vector<std::string> argv = {test::kPanelhost.string(), c.command};
    if (std::string(c.command) == "view") argv.push_back("--script");
    argv.push_back("hold.panel");
    const test::StartedProcess started =
        test::StartProcess(argv, folder.Path(),
                           {"PANEL_GAUGE_PATH=" + test::kGaugeDir.string(), "PANEL_SIM_DIR",
                            "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=dummy"});
    // Only a guard against a hang: the picture comes once the gauge holds its block.
    for (int i = 0; i < 60000 && !std::filesystem::exists(folder.Path() / "started.png"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(folder.Path() / "started.png"))
        << test::FinishProcess(started, 0).err;
    const test::ProcessResult set =
        test::RunPanelhost(c.sibling(scope, started.pid), folder.Path());
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_THAT(set.err, Not(HasSubstr("no instrument holds the block")));
    ::kill(started.pid, SIGTERM);
    const test::ProcessResult result = test::FinishProcess(started, 600);
    EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.err;
  }
}

TEST(Version, NamesTheProjectVersionAndTheCommit) {
  test::TempFolder folder;
  const test::ProcessResult version = test::RunPanelhost({"--version"}, folder.Path());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(std::regex_match(
      version.out, std::regex("panelhost " PANEL_TEST_VERSION " \\(commit [^ ()]+\\)\n")))
      << version.out;
  // Outside a git checkout the commit is unknown.
  const std::filesystem::path header = folder.Path() / "version.h";
  const test::ProcessResult script = test::FinishProcess(
      test::StartProcess(
          {PANEL_TEST_CMAKE, "-DSOURCE_DIR=" + folder.Path().string(), "-DVERSION=1.2.3",
           "-DOUTPUT=" + header.string(), "-P", PANEL_TEST_VERSION_SCRIPT},
          folder.Path(), {"GIT_CEILING_DIRECTORIES=" + folder.Path().string()}),
      60);
  ASSERT_EQ(script.exitCode, 0) << script.err;
  EXPECT_THAT(test::ReadFile(header), HasSubstr("#define PANEL_COMMIT \"unknown\""));
  EXPECT_THAT(test::ReadFile(header), HasSubstr("#define PANEL_VERSION \"1.2.3\""));
}

TEST(InstallLayout, FoldersComeFromTheProgramsOwnPlace) {
  test::TempFolder folder;
  const std::filesystem::path root = folder.Path();
  // An installation, wherever its prefix was moved.
  std::filesystem::create_directories(root / "prefix/bin");
  std::filesystem::create_directories(root / "prefix/share/panelhost");
  folder.Write("prefix/bin/panelhost", "");
  const auto installed = LayoutOf(root / "prefix/bin/panelhost");
  ASSERT_TRUE(installed.has_value());
  EXPECT_EQ(installed->gauges, root / "prefix/lib/panelhost");
  EXPECT_EQ(installed->simulator, root / "prefix/share/panelhost/sim");
  EXPECT_EQ(installed->share, root / "prefix/share/panelhost");

  // A build tree: the layout file beside the program, its paths relative to the file.
  folder.Write("build/host/cli/panelhost", "");
  folder.Write("build/host/cli/panelhost.layout",
               "# comment\ngauges ../../gauges\nsimulator ../..\nshare ../../../src/share\n");
  const auto built = LayoutOf(root / "build/host/cli/panelhost");
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->gauges, root / "build/gauges");
  EXPECT_EQ(built->simulator, root / "build/");
  EXPECT_EQ(built->share, root / "src/share");

  // Another program of the same build tree takes its panelhost's layout.
  folder.Write("build/tests/host/host_tests", "");
  const auto sibling = LayoutOf(root / "build/tests/host/host_tests");
  ASSERT_TRUE(sibling.has_value());
  EXPECT_EQ(sibling->share, root / "src/share");

  // None of these: a program that is not panelhost's.
  folder.Write("elsewhere/bin/tool", "");
  EXPECT_FALSE(LayoutOf(root / "elsewhere/bin/tool").has_value());

  const std::pair<const char*, const char*> bad[] = {
      {"gauges ../g\nsimulator ..\nshare\n", "panelhost.layout:3: expected"},
      {"gauges ../g\nsimulator ..\n", "names not all of gauges, simulator and share"},
      {"folders ../g\n", "panelhost.layout:1: expected"},
  };
  for (const auto& [text, message] : bad) {
    SCOPED_TRACE(text);
    folder.Write("build/host/cli/panelhost.layout", text);
    try {
      LayoutOf(root / "build/host/cli/panelhost");
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), HasSubstr(message));
    }
  }
}

}  // namespace
}  // namespace panel
