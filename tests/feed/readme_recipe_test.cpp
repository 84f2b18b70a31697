// SPDX-License-Identifier: MIT
// The README's recipe for flying with FlightGear, as a user pastes it: what can be checked without
// FlightGear is checked on the text itself and on the viewer that its last line starts.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "feed_support.h"
#include "host/core/picture.h"
#include "host/feed/mapping.h"
#include "host/feed/protocol.h"

namespace panel::feed {
namespace {

using namespace panel::test;

const std::filesystem::path kSource = PANEL_TEST_SOURCE_DIR;

// The shell blocks of the README's FlightGear section, continuation lines joined.
std::vector<std::string> RecipeBlocks() {
  std::ifstream in(kSource / "README.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const size_t begin = all.find("## Flying with FlightGear");
  const size_t end = all.find("\n## ", begin + 1);
  const std::string section = all.substr(begin, end - begin);
  std::vector<std::string> blocks;
  for (size_t at = section.find("```sh\n"); at != std::string::npos;
       at = section.find("```sh\n", at)) {
    const size_t close = section.find("\n```", at);
    blocks.push_back(
        std::regex_replace(section.substr(at + 6, close - at - 6), std::regex("\\\\\n *"), ""));
    at = close;
  }
  return blocks;
}

std::vector<std::string> Lines(const std::string& block) {
  std::vector<std::string> lines;
  std::istringstream in(block);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Match(const std::string& text, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : "";
}

TEST(ReadmeRecipe, RunsAsRootTunesTheIlsAndTalksOnMatchingPortsAndProperties) {
  const std::vector<std::string> blocks = RecipeBlocks();
  ASSERT_GE(blocks.size(), 2u);
  const std::string& recipe = blocks[0];
  // The README's commands run as root; a fresh Debian has no sudo.
  for (const std::string& block : blocks)
    for (const std::string& line : Lines(block)) EXPECT_NE(line.rfind("sudo", 0), 0u) << line;

  // Runway 10's ILS is on 109.50: the recipe tunes it.
  EXPECT_EQ(Match(recipe, "--runway=(\\d+)"), "10");
  EXPECT_EQ(Match(recipe, "--nav1=\\d+:([0-9.]+)"), "109.50");

  // The protocol FlightGear uses is the file copied, and its ports are panelhost's.
  const std::string copied = Match(recipe, "cp share/flightgear/([^ ]+)\\.xml ~/fg/Protocol/");
  ASSERT_EQ(copied, "panelhost-c172p");
  EXPECT_EQ(Match(recipe, "--generic=socket,out,18,127\\.0\\.0\\.1,(\\d+),udp," + copied),
            Match(recipe, "--feed udp://127\\.0\\.0\\.1:(\\d+)"));
  EXPECT_EQ(Match(recipe, "--generic=socket,in,18,127\\.0\\.0\\.1,(\\d+),udp," + copied),
            Match(recipe, "--feed-input udp://127\\.0\\.0\\.1:(\\d+)"));
  EXPECT_EQ(Match(recipe, "panelhost view --protocol share/flightgear/([^ ]+)\\.xml"), copied);

  // The autopilot engaged through the property server: on the port FlightGear opens, and on the
  // nodes whose modes the c172p's protocol feeds.
  const std::string& engage = blocks[1];
  EXPECT_EQ(Match(engage, "/dev/tcp/127\\.0\\.0\\.1/(\\d+)"), Match(recipe, "--telnet=(\\d+)"));
  const GenericProtocol protocol = LoadProtocol(kSource / "share/flightgear" / (copied + ".xml"));
  for (const char* mode : {"roll-mode", "pitch-mode"}) {
    const std::string node = std::string("/autopilot/KAP140/locks/") + mode;
    EXPECT_NE(engage.find("set " + node + " "), std::string::npos) << node;
    EXPECT_TRUE(std::any_of(protocol.output.chunks.begin(), protocol.output.chunks.end(),
                            [&](const Chunk& chunk) { return chunk.node == node; }))
        << node;
  }
}

TEST(ReadmeRecipe, FlightGearsWindowAndTheViewerFitTheVirtualScreenSideBySide) {
  const std::string recipe = RecipeBlocks().at(0);
  const int screenWidth = std::stoi(Match(recipe, "-screen 0 (\\d+)x\\d+x24"));
  const int screenHeight = std::stoi(Match(recipe, "-screen 0 \\d+x(\\d+)x24"));
  const int fgWidth = std::stoi(Match(recipe, "--geometry=(\\d+)x\\d+"));
  const int fgHeight = std::stoi(Match(recipe, "--geometry=\\d+x(\\d+)"));
  EXPECT_EQ(Match(recipe, "--prop:/sim/startup/xpos=(\\d+)"), "0");
  EXPECT_EQ(Match(recipe, "--prop:/sim/startup/ypos=(\\d+)"), "0");

  // The viewer as the recipe starts it, its window taken as it draws it.
  std::istringstream line(Match(recipe, "build/native/host/cli/panelhost (view [^&\n]*)"));
  std::vector<std::string> arguments;
  for (std::string word; line >> word;)
    arguments.push_back(word.rfind("share/", 0) == 0 ? (kSource / word).string() : word);
  ASSERT_FALSE(arguments.empty());
  // Its own ports, so that a FlightGear running here is not taken.
  for (std::string& word : arguments)
    if (word.rfind("udp://", 0) == 0) word = "udp://127.0.0.1:" + std::to_string(FreePort());
  arguments.push_back("--control");
  TempFolder folder;
  const std::filesystem::path input = folder.Write("control.txt", "window viewer.png\nquit\n");
  const ProcessResult viewer = FinishPanelhost(StartPanelhost(arguments, folder.Path(), input), 60);
  ASSERT_EQ(viewer.exitCode, 0) << viewer.err;
  const Framebuffer window = ReadPng(folder.Path() / "viewer.png");

  // FlightGear's window in the top-left corner, the viewer centred as it opens: apart, and both
  // on the screen.
  const int left = (screenWidth - window.width) / 2, top = (screenHeight - window.height) / 2;
  EXPECT_GE(left, 0);
  EXPECT_GE(top, 0);
  EXPECT_TRUE(left >= fgWidth || top >= fgHeight)
      << "the viewer (" << window.width << "x" << window.height << " at " << left << "," << top
      << ") lies under FlightGear's " << fgWidth << "x" << fgHeight << " window";
}

}  // namespace
}  // namespace panel::feed
