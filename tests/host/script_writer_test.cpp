// SPDX-License-Identifier: MIT
// What panelhost tells a script writer: the host variables listed, a near name offered for a
// mistyped one, the Windows build named as such, a png before any drawing and a click that no
// area takes reported.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/core/nearest.h"
#include "test_support.h"

namespace panel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(Vars, ListEveryVariableWithItsReaderSignAndWhatMovesWithIt) {
  test::TempFolder folder;
  const test::ProcessResult text = test::RunPanelhost({"vars"}, folder.Path());
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("\n80  bank attitude for the sphere and bank pointer"));
  EXPECT_THAT(text.out, HasSubstr("positive   left bank\n"));
  EXPECT_THAT(text.out, HasSubstr("setting 74 alone leaves the radio altitude where it was"));
  EXPECT_THAT(text.out, HasSubstr("QM_tharsis.throttles: lever 4"));
  // The ball's variable is bounded where the simulator bounds it; the gauge itself is not.
  EXPECT_THAT(text.out, HasSubstr("\n69  sideslip (ball right is positive)  [signed, -127..127"));
  EXPECT_THAT(text.out, HasSubstr("the feed keeps it within -127..127"));

  const test::ProcessResult json = test::RunPanelhost({"vars", "--json"}, folder.Path());
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const nlohmann::json rows = nlohmann::json::parse(json.out);
  std::map<uint32_t, nlohmann::json> byId;
  for (const nlohmann::json& row : rows) byId[row["id"].get<uint32_t>()] = row;
  // The ids a script may set: every one the attitude director and the quadrant read.
  for (uint32_t id :
       {1,   2,   40,  41,  45,  46,  61,  65,  69,  70,  73,  74,  77,  78,  79,  80, 81,
        103, 105, 106, 107, 108, 109, 112, 113, 115, 116, 120, 128, 163, 198, 233, 354})
    EXPECT_TRUE(byId.contains(id)) << id;
  EXPECT_EQ(byId[46]["type"], "flags");
  EXPECT_EQ(byId[61]["type"], "number");
  EXPECT_EQ(byId[61]["unit"], "kt");
  EXPECT_EQ(byId[74]["movesWith"], nlohmann::json::array({73}));
  EXPECT_EQ(byId[77]["positive"], "nose down");
  EXPECT_THAT(byId[70]["readBy"].get<std::string>(), HasSubstr("TurnPointer"));
}

TEST(NearestNames, OfferTheKnownNamesAFewEditsAway) {
  const std::vector<std::string> known = {"FdRollBar", "FdPitchBar", "FdModeText", "SlipBall"};
  struct Case {
    const char* wrong;
    std::string offered;
  } cases[] = {
      {"FdRolBar", " (did you mean FdRollBar?)"},      // a letter dropped
      {"fdrollbar", " (did you mean FdRollBar?)"},     // case does not count
      {"FdRlolBar", " (did you mean FdRollBar?)"},     // two letters swapped
      {"FdPitchBars", " (did you mean FdPitchBar?)"},  // one too many
      {"Altimeter", ""},                               // nothing near
  };
  for (const Case& c : cases) EXPECT_EQ(DidYouMean(c.wrong, known), c.offered) << c.wrong;

  // Short words, where one edit more or less decides: a word of three letters may be one edit
  // off, a longer one two, and a name is never further in length than that.
  const std::vector<std::string> commands = {"run", "info", "view", "vars", "demo", "block"};
  const Case short_cases[] = {
      {"rnu", " (did you mean run?)"},     // a swapped pair is one edit
      {"RUN", " (did you mean run?)"},     // case does not count, even in every letter
      {"VIEW", " (did you mean view?)"},   //
      {"rxx", ""},                         // three letters two edits away: too far
      {"rxnx", " (did you mean run?)"},    // four letters two edits away: near
      {"inf", " (did you mean info?)"},    // one letter short, the most a short word may be
      {"in", ""},                          // two letters short of info, two edits from run
      {"blo", ""},                         // two letters short of block
      {"vxrs", " (did you mean vars?)"},   // one change
      {"blcok", " (did you mean block?)"}  // a swap in a longer word
  };
  for (const Case& c : short_cases) EXPECT_EQ(DidYouMean(c.wrong, commands), c.offered) << c.wrong;
  // Three near names read as a list.
  const std::vector<std::string> three = {"bat", "car", "bar", "zzz"};
  EXPECT_EQ(DidYouMean("baz", std::vector<std::string>{"bat", "bar", "bag"}),
            " (did you mean bat, bar or bag?)");
  EXPECT_EQ(DidYouMean("bax", three), " (did you mean bat or bar?)");
  EXPECT_EQ(NeighbourIds(62, std::vector<uint32_t>{40, 61, 63, 65}),
            (std::vector<uint32_t>{61, 63}));
  EXPECT_EQ(NeighbourIds(999, std::vector<uint32_t>{40, 354}), (std::vector<uint32_t>{354}));
}

TEST(ScriptErrors, AMistypedNameIsAnsweredWithTheNearOne) {
  struct Case {
    std::string line;
    std::string message;
  } cases[] = {
      {"expect Vexo_EADI FdRolBar hidden",
       "no element named \"FdRolBar\" (did you mean FdRollBar?)"},
      {"click Vexo_EADI FdOnSwitchAre", "(did you mean FdOnSwitchArea?)"},
      {"click Vexo_EAD 10 10", "no earlier line loads it (did you mean Vexo_EADI?)"},
      {"load Vexo_EAID", "(did you mean Vexo_EADI?)"},
      {"exepct var 61 0", "unknown command \"exepct\" (did you mean expect?)"},
      {"block fdon 1", "(did you mean fdOn?)"},
      {"expect Vexo_EADI FdRollBar hiden", "(did you mean hidden?)"},
      {"set 62 1", "unknown variable 62 (the nearest known: 61, 63; panelhost vars lists them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    test::TempFolder folder;
    const auto script = folder.Write("bad.panel", "load Vexo_EADI\n" + c.line + "\n");
    const test::ProcessResult result = test::RunPanelhost({"run", script.string()}, folder.Path());
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err, HasSubstr(script.string() + ":2: "));
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }
}

TEST(ScriptErrors, TheWindowsBuildOfAModuleIsNamedAsSuch) {
  test::TempFolder folder;
  // The first bytes of a PE file, as the mingw build writes Vexo_EADI.gau.
  std::string pe = "MZ\x90";
  // Only the three leading bytes are set and the rest is zero, so the Windows build has to be
  // recognised without a full PE header.
  pe.resize(512, '\0');
  const auto module = folder.Write("Vexo_EADI.gau", pe);
  // The module is loaded by its path, because the bare name could find the real Vexo_EADI in the
  // build's gauge folder.
  const auto script = folder.Write("load.panel", "load " + module.string() + "\n");
  const test::ProcessResult result = test::RunPanelhost({"run", script.string()}, folder.Path());
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, HasSubstr("it is the Windows build of the module"));
  // This is the Linux loader's own wording, which would tell a script writer nothing about the
  // cause.
  EXPECT_THAT(result.err, Not(HasSubstr("invalid ELF header")));
}

TEST(ScriptErrors, APngBeforeAnyPassSaysSoAndWritesNothing) {
  for (const char* png : {"png early.png", "png Vexo_EADI early.png"}) {
    SCOPED_TRACE(png);
    test::TempFolder folder;
    const auto script = folder.Write("early.panel", std::string("load Vexo_EADI\n") + png + "\n");
    const test::ProcessResult result = test::RunPanelhost({"run", script.string()}, folder.Path());
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err, HasSubstr(script.string() + ":2: png before any pass: Vexo_EADI is "
                                                        "not drawn yet"));
    // panelhost runs in this folder, so the relative png path of either form would end up here.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "early.png"));
  }
}

TEST(ScriptWarnings, AClickThatNoAreaTakesIsAWarningAndTheRunGoesOn) {
  test::TempFolder folder;
  const auto script =
      folder.Write("miss.panel",
                   "load Vexo_EADI\nload QM_tharsis.throttles\nclick Vexo_EADI 1 1\n"
                   "click QM_tharsis.throttles 23 120\nclick Vexo_EADI FdOnSwitchArea\n"
                   "expect block fdOn 1\n");
  const test::ProcessResult result =
      test::RunPanelhost({"run", script.string(), "--json"}, folder.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.err, HasSubstr(script.string() +
                                    ":3: warning: no mouse area of Vexo_EADI takes a left click "
                                    "at 1 1; the click did nothing\n"));
  EXPECT_THAT(result.err, HasSubstr(script.string() + ":4: warning: no mouse area of "
                                                      "QM_tharsis.throttles takes a left click"));
  EXPECT_THAT(result.err, Not(HasSubstr(":5: warning")));
}

}  // namespace
}  // namespace panel
