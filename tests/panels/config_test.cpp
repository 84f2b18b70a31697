// SPDX-License-Identifier: MIT
// Panel files read as the simulator reads them: good files with their records, bad ones refused
// with their file and line, and the lines this system does not use kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/core/error.h"
#include "host/panels/panel_config.h"

namespace panel::panels {
namespace {

using ::testing::HasSubstr;

// Feeds panel files written as strings to the panel reader and compares the records it returns, or
// the error it throws, with what each text should give. The cases go through Parse, which reads
// from memory and passes a path that serves as the name error messages begin with. Accepted files
// are checked for their windows, gauges, line numbers and unused lines. Refused ones must throw
// Error, with the line at fault in its text. Many cases append to a head that ends inside
// [Window00], so expected line numbers depend on the head's length.
PanelConfig Parse(const std::string& text) { return ParsePanelConfig(text, "jet/panel.cfg"); }

struct GaugeCase {
  std::string name;
  std::string text;
  // the first window's gauges: module, gauge, x, y, width or -1, height or -1
  std::vector<std::tuple<std::string, std::string, int, int, int, int>> gauges;
};

TEST(PanelConfig, GoodFilesGiveTheirGauges) {
  // Ends inside [Window00], so a case that appends to it lists that window's gauge lines only. The
  // cases on letter case and comments change the head too and write out the whole file.
  const std::string head = "[Window Titles]\nWindow00=Main\n\n[Window00]\nfile=panel.bmp\n";
  // A name without "!" stands for both module and gauge; "QM_tharsis!QM_tharsis.throttles" is
  // split at the mark. A "//" opens a comment at a line's start or after a space or tab, so
  // "dir//A" stays a name.
  const GaugeCase cases[] = {
      {"natural size",
       head + "gauge00=Vexo_EADI, 10, 20\n",
       {{"Vexo_EADI", "Vexo_EADI", 10, 20, -1, -1}}},
      {"width only",
       head + "gauge00=Vexo_EADI,10,20,300\n",
       {{"Vexo_EADI", "Vexo_EADI", 10, 20, 300, -1}}},
      {"width and height",
       head + "gauge00 = Vexo_EADI , 10 , 20 , 300 , 200\n",
       {{"Vexo_EADI", "Vexo_EADI", 10, 20, 300, 200}}},
      {"file and gauge",
       head + "gauge00=QM_tharsis!QM_tharsis.throttles, -5, 7\n",
       {{"QM_tharsis", "QM_tharsis.throttles", -5, 7, -1, -1}}},
      {"any case",
       "[WINDOW TITLES]\nwindow00=Main\n[window00]\nFILE=panel.bmp\nGAUGE00=A,1,2\n",
       {{"A", "A", 1, 2, -1, -1}}},
      {"comments",
       "// a designer's note\n[Window Titles] ; the windows\nWindow00=Main // main\n"
       "[Window00]\n; gauge09=Old,0,0\n  // gauge08=Old,0,0\ngauge00=A,1,2 ; left\n"
       "gauge01=B,3,4 // right\n",
       {{"A", "A", 1, 2, -1, -1}, {"B", "B", 3, 4, -1, -1}}},
      {"index order, not file order",
       head + "gauge02=C,0,0\ngauge00=A,0,0\ngauge01=B,0,0\n",
       {{"A", "A", 0, 0, -1, -1}, {"B", "B", 0, 0, -1, -1}, {"C", "C", 0, 0, -1, -1}}},
      {"the first of two equal keys",
       head + "gauge00=A,1,1\ngauge00=B,2,2\n",
       {{"A", "A", 1, 1, -1, -1}}},
      {"a tab before // begins a comment",
       head + "gauge00=A,1,2\t// left\ngauge01=B,3,4\t\t// right\n",
       {{"A", "A", 1, 2, -1, -1}, {"B", "B", 3, 4, -1, -1}}},
      {"// inside a word is no comment",
       head + "gauge00=dir//A,1,2\n",
       {{"dir//A", "dir//A", 1, 2, -1, -1}}},
      {"indented lines are lines of their own",
       head + "gauge00=A,1,1\n    gauge01=B,2,2\n",
       {{"A", "A", 1, 1, -1, -1}, {"B", "B", 2, 2, -1, -1}}},
  };
  for (const GaugeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PanelConfig config = Parse(c.text);
    ASSERT_EQ(config.windows.size(), 1u);
    const auto& gauges = config.windows[0].gauges;
    // The loop below indexes the expected list by the parsed count, so a mismatch has to end the
    // test here.
    ASSERT_EQ(gauges.size(), c.gauges.size());
    for (size_t i = 0; i < gauges.size(); ++i) {
      const auto& [module, gauge, x, y, width, height] = c.gauges[i];
      EXPECT_EQ(gauges[i].module, module);
      EXPECT_EQ(gauges[i].gauge, gauge);
      EXPECT_EQ(gauges[i].x, x);
      EXPECT_EQ(gauges[i].y, y);
      EXPECT_EQ(gauges[i].width.value_or(-1), width);
      EXPECT_EQ(gauges[i].height.value_or(-1), height);
    }
  }
}

TEST(PanelConfig, WindowsStopAtTheFirstGapAndKeepTheirSettings) {
  // The numbers on the right are the line numbers expected below; a line added or removed shifts
  // every one after it.
  const PanelConfig config = Parse(
      "[Window Titles]\n"            // 1
      "Window00=Main Panel\n"        // 2
      "Window01=Throttle\n"          // 3
      "Window03=After the gap\n"     // 4
      "[Window00]\n"                 // 5
      "file=panel.bmp\n"             // 6
      "size_mm=1024,768\n"           // 7
      "position=7\n"                 // 8
      "visible=1\n"                  // 9
      "ident=MAIN_PANEL\n"           // 10
      "window_size_ratio=1.25\n"     // 11
      "file_1024=panel_1024.bmp\n"   // 12
      "[Window01]\n"                 // 13
      "visible=0\n"                  // 14
      "size_mm = 300, 200\n"         // 15
      "gauge00=A,0,0\n"              // 16
      "[Window03]\n"                 // 17
      "file=other.bmp\n"             // 18
      "[Views]\n"                    // 19
      "VIEW_FORWARD_DIR=10,0,0\n"    // 20
      "this line has no equals\n");  // 21
  // Window02 is missing, so counting ends after Window01, although Window03 has both a title and a
  // section.
  ASSERT_EQ(config.windows.size(), 2u);
  const WindowConfig& main = config.windows[0];
  EXPECT_EQ(main.title, "Main Panel");
  EXPECT_EQ(main.titleLine, 2);
  EXPECT_EQ(main.sectionLine, 5);
  EXPECT_EQ(main.file, "panel.bmp");
  EXPECT_EQ(main.fileLine, 6);
  EXPECT_EQ(main.sizeMm, (SizeMm{1024, 768}));
  EXPECT_EQ(main.position, 7);
  EXPECT_TRUE(main.visible);
  EXPECT_EQ(main.ident, "MAIN_PANEL");
  EXPECT_EQ(main.windowSizeRatio, 1.25);
  const WindowConfig& throttle = config.windows[1];
  EXPECT_EQ(throttle.number, 1);
  EXPECT_FALSE(throttle.visible);
  // Leaving file= out is allowed and gives an empty name; writing it with no value is refused, as
  // a later test checks.
  EXPECT_TRUE(throttle.file.empty());
  EXPECT_EQ(throttle.sizeMm, (SizeMm{300, 200}));
  ASSERT_EQ(throttle.gauges.size(), 1u);
  EXPECT_EQ(throttle.gauges[0].line, 16);

  std::vector<std::pair<int, std::string>> unused;
  for (const UnusedLine& line : config.unused) unused.emplace_back(line.line, line.text);
  EXPECT_EQ(unused, (std::vector<std::pair<int, std::string>>{{4, "Window03=After the gap"},
                                                              {12, "file_1024=panel_1024.bmp"},
                                                              {18, "file=other.bmp"},
                                                              {20, "VIEW_FORWARD_DIR=10,0,0"},
                                                              {21, "this line has no equals"}}));
  EXPECT_EQ(config.unused[3].section, "Views");
}

// The first title a window is given is its title, and the line that gave it is the one named.
TEST(PanelConfig, TheFirstOfTwoTitlesCounts) {
  // The second title comes in the same spelling, in another letter case, and under a repeated
  // section header.
  const struct {
    const char* text;
    const char* title;
    int titleLine;
  } cases[] = {
      {"[Window Titles]\nWindow00=Main\nWindow00=Other\n[Window00]\n", "Main", 2},
      {"[Window Titles]\nwindow00=Main\nWINDOW00=Other\n[Window00]\n", "Main", 2},
      {"[Window Titles]\nWindow00=Main\n[Window Titles]\nWindow00=Other\n[Window00]\n", "Main", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const PanelConfig config = Parse(c.text);
    ASSERT_EQ(config.windows.size(), 1u);
    EXPECT_EQ(config.windows[0].title, c.title);
    EXPECT_EQ(config.windows[0].titleLine, c.titleLine);
  }
}

// A line of the longest length is read whole; one character more is refused, never cut.
TEST(PanelConfig, TheLongestLineIsReadAndOneLongerRefused) {
  const std::string head = "[Window Titles]\nWindow00=Main\n[Window00]\n";  // lines 1-3
  // The limit is not written here but taken from the reader's own message, by sending a line sure
  // to be refused. The number starts 12 characters into the match, the length of "longer than ".
  size_t longest = 0;
  try {
    Parse(head + "gauge00=A,1,2 ;" + std::string(1000, 'x') + "\n");
    ADD_FAILURE() << "a line of 1015 characters accepted";
  } catch (const Error& error) {
    const std::string what = error.what();
    const size_t at = what.find("longer than ");
    ASSERT_NE(at, std::string::npos) << what;
    longest = std::stoul(what.substr(at + 12));
  }
  // Keeps the subtraction below from wrapping round: start is 15 characters long and the sizes are
  // unsigned.
  ASSERT_GT(longest, 20u);
  const std::string start = "gauge00=A,1,2 ;";
  const std::string exact = start + std::string(longest - start.size(), 'x');
  const PanelConfig config = Parse(head + exact + "\ngauge01=B,3,4\n");
  ASSERT_EQ(config.windows[0].gauges.size(), 2u);
  EXPECT_EQ(config.windows[0].gauges[0].y, 2);
  EXPECT_EQ(config.windows[0].gauges[1].line, 5);
  try {
    Parse(head + exact + "x\n");
    ADD_FAILURE() << "a line of " << longest + 1 << " characters accepted";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr("jet/panel.cfg:4: the line is longer than"));
  }
}

TEST(PanelConfig, RefusalsNameTheFileAndLine) {
  const std::string head = "[Window Titles]\nWindow00=Main\n[Window00]\n";  // lines 1-3
  struct Case {
    std::string text;
    int line;
    std::string message;
  } cases[] = {
      {head + "gauge00=A, ten, 20\n", 4, "x must be a whole number, not \"ten\""},
      {head + "file=p.bmp\ngauge00=A, 1\n", 5, "a gauge line is GAUGE, X, Y[, W[, H]]"},
      {head + "gauge00=A, 1, 2, 0\n", 4, "the width 0 is outside 1..1000000"},
      {head + "gauge00=A, 1, 2, 30, -4\n", 4, "the height -4 is outside"},
      {head + "gauge00=!A, 1, 2\n", 4, "no gauge name in \"!A\""},
      {head + "gauge00=A, 1, 2.5\n", 4, "y must be a whole number, not \"2.5\""},
      {head + "size_mm=1024,768,2\n", 4, "size_mm must be WIDTH or WIDTH,HEIGHT"},
      {head + "size_mm=wide\n", 4, "the width must be a whole number, not \"wide\""},
      {head + "visible=yes\n", 4, "visible must be a whole number, not \"yes\""},
      {head + "visible=2\n", 4, "visible 2 is outside 0..1"},
      {head + "position=9\n", 4, "position 9 is outside 0..8"},
      {head + "window_size_ratio=0\n", 4, "window_size_ratio must be a number above 0"},
      {head + "file=\n", 4, "file= names no bitmap"},
      {"[Window Titles]\nWindow00=Main\nWindow01=Radio\n[Window00]\n", 3,
       "window Window01 \"Radio\" has no section [Window01]"},
      {head + "gauge00=A,1,2 " + std::string(300, 'x') + "\n", 4, "the line is longer than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Parse(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), HasSubstr("jet/panel.cfg:" + std::to_string(c.line) + ": "));
      EXPECT_THAT(error.what(), HasSubstr(c.message));
    }
  }
}

}  // namespace
}  // namespace panel::panels
