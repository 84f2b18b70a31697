// SPDX-License-Identifier: MIT
// panelhost facing hostile input as a user or another process gives it: module names the file
// system refuses, folders as scripts, lines of endless passes, writes that fail part-way,
// malformed text and command lines, and stop signals in the middle of a run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/core/picture.h"
#include "test_support.h"

namespace panel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kLongName(256, 'A');  // one more than a file name may hold

// A script's file name; `panelhost run` names it in its messages.
constexpr const char* kScript = "input.panel";

// --- module names the file system refuses --------------------------------------------------------

struct LookupCase {
  // Becomes the last part of the test's name through the lambda at the end of the suite, so gtest
  // needs it unique within the suite and made of letters, digits and underscores.
  const char* name;
  // The arguments go to panelhost as they stand, the subcommand first. File names in them are
  // relative to the test's temporary folder.
  std::vector<std::string> arguments;  // kScript stands for the script holding `script`
  std::string script;
  std::vector<std::string> environment;
  // A piece of the expected standard error text, not the whole message, so a case can stop where
  // the wording no longer matters.
  std::string says;
};

// Lets gtest print the case's name in a failure where it would otherwise dump the bytes of the
// struct. It must stay in the namespace of LookupCase, because gtest finds it by the argument's
// type.
std::ostream& operator<<(std::ostream& out, const LookupCase& c) { return out << c.name; }

// Holds no state; it ties the parameter type to the tests, and each case makes its own temporary
// folder in the test body.
class ModuleLookup : public testing::TestWithParam<LookupCase> {};

// Each case must end as an ordinary refusal: exit code 2 and a message naming what was looked for.
// A file system error that escaped as an exception would abort the process instead and fail the
// exit code check.
TEST_P(ModuleLookup, EndsWithTheLookupsMessageAndExitTwo) {
  test::TempFolder folder;
  // A folder that cannot be searched, even by root: a link to itself.
  std::filesystem::create_symlink("loop", folder.Path() / "loop");
  // Written for the info and view cases too, where the script is empty and the arguments do not
  // mention it.
  folder.Write(kScript, GetParam().script);
  const test::ProcessResult result =
      test::RunPanelhost(GetParam().arguments, folder.Path(), GetParam().environment);
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_THAT(result.err, HasSubstr(GetParam().says));
  // The C++ runtime prints these words when an exception is not caught, so their absence shows
  // that the refusal came from panelhost's own error handling.
  EXPECT_THAT(result.err, Not(HasSubstr("terminate called")));
}

// The long-name cases match just the first letters of the name, which leaves the length of the
// quoted part open. The loop cases use the link made in the test body: once as part of a module
// path and once as the search folder. RunLoadsThroughALoop puts a pass first, so the bad load is
// on the second line.
INSTANTIATE_TEST_SUITE_P(
    Commands, ModuleLookup,
    testing::Values(
        LookupCase{"RunLoadsALongName",
                   {"run", kScript},
                   "load " + kLongName + "\n",
                   {},
                   "input.panel:1: no gauge module AAAA"},
        LookupCase{"RunLoadsThroughALoop",
                   {"run", kScript},
                   "pass\nload loop/x.gau\n",
                   {},
                   "loop/x.gau (Too many levels of symbolic links)"},
        LookupCase{"RunSearchesALoop",
                   {"run", kScript},
                   "load Nowhere_Gauge\n",
                   {"PANEL_GAUGE_PATH=loop"},
                   "input.panel:1: no gauge module Nowhere_Gauge.gau in loop:"},
        LookupCase{"InfoOfALongName", {"info", kLongName}, "", {}, "File name too long"},
        LookupCase{"InfoThroughALoop", {"info", "loop/x.gau"}, "", {}, "no module file loop/x.gau"},
        LookupCase{"ViewOfALongName",
                   {"view", kLongName},
                   "",
                   {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
                   "no gauge module AAAA"}),
    [](const testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

// --- a folder as the script ----------------------------------------------------------------------

TEST(ScriptFile, AFolderIsRefusedByRunAndDemo) {
  test::TempFolder folder;
  std::filesystem::create_directory(folder.Path() / "flight");
  // Both commands take a script but reach it differently, run by position and demo by option, so
  // the same refusal is checked for the two.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"run", "flight"},
        std::vector<std::string>{"demo", "--script", "flight", "--out", "out"}}) {
    const test::ProcessResult result = test::RunPanelhost(arguments, folder.Path());
    EXPECT_EQ(result.exitCode, 2) << arguments[0] << ": " << result.out << result.err;
    EXPECT_THAT(result.err, HasSubstr("flight: cannot read the script: it is a folder"))
        << arguments[0];
    // On Linux a file stream can open a folder and then read nothing from it. That would look like
    // an empty script in which no expectation fails, so a success message here would give such a
    // run away.
    EXPECT_THAT(result.out, Not(HasSubstr("every expectation held"))) << arguments[0];
  }
}

// --- FIFOs where files are expected
// ----------------------------------------------------------------

struct FifoCase {
  const char* name;
  std::vector<std::string> arguments;  // "fifo.*" are FIFOs, kScript a script that loads nothing
  // Starts with the path as it was given on the command line, which shows that the refusal names
  // the right file when several are involved.
  const char* says;
};

std::ostream& operator<<(std::ostream& out, const FifoCase& c) { return out << c.name; }

// Like the other fixtures here it carries just the parameter; the FIFOs are made afresh in the
// test body.
class FifoInput : public testing::TestWithParam<FifoCase> {};

// A FIFO with no writer would keep an open waiting for ever; each is refused at once instead.
TEST_P(FifoInput, IsRefusedAsNotARegularFileWithoutWaiting) {
  test::TempFolder folder;
  // A valid script, so that in the two feed cases the FIFO is the thing to refuse and not the
  // script.
  folder.Write(kScript, "pass\n");
  // All five are made for each case although a case names one of them. The ASSERT stops the test
  // if one cannot be made, since a missing file would bring a different message and hide the real
  // reason.
  for (const char* name : {"fifo.gau", "fifo.cfg", "fifo.panel", "fifo.rec", "fifo.xml"})
    ASSERT_EQ(::mkfifo((folder.Path() / name).c_str(), 0600), 0) << name;
  const test::ProcessResult result = test::RunPanelhost(GetParam().arguments, folder.Path());
  EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
  EXPECT_THAT(result.err, HasSubstr(GetParam().says));
}

// RunFedByAProtocol names a recording that does not exist, yet expects the message about fifo.xml.
// It therefore also fixes the order of the checks: the protocol file is refused before the missing
// recording is reported.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, FifoInput,
    testing::Values(
        FifoCase{"InfoOfAModule",
                 {"info", "./fifo.gau"},
                 "./fifo.gau: cannot open as a library: it is a FIFO, not a regular file"},
        FifoCase{"InfoOfAPanel",
                 {"info", "fifo.cfg"},
                 "fifo.cfg: cannot read the panel file: it is a FIFO, not a regular file"},
        FifoCase{"RunOfAScript",
                 {"run", "fifo.panel"},
                 "fifo.panel: cannot read the script: it is a FIFO, not a regular file"},
        FifoCase{"RunFedFromARecording",
                 {"run", kScript, "--feed", "file:fifo.rec"},
                 "fifo.rec: cannot open the recording: it is a FIFO, not a regular file"},
        FifoCase{"RunFedByAProtocol",
                 {"run", kScript, "--feed", "file:missing.rec", "--protocol", "fifo.xml"},
                 "fifo.xml: cannot open the protocol file: it is a FIFO, not a regular file"}),
    [](const testing::TestParamInfo<FifoCase>& info) { return info.param.name; });

// --- lines of more passes than a line may run ----------------------------------------------------

struct BoundCase {
  const char* name;
  // May hold several lines; the line number in the expected message tells which of them must be
  // refused.
  const char* script;
  const char* says;  // after "input.panel:LINE: "
};

std::ostream& operator<<(std::ostream& out, const BoundCase& c) { return out << c.name; }

class PassBound : public testing::TestWithParam<BoundCase> {};

TEST_P(PassBound, IsRefusedBeforeAnythingRuns) {
  test::TempFolder folder;
  folder.Write(kScript, GetParam().script);
  // With --json a run reports on standard output, which makes an empty output a usable sign that
  // nothing ran.
  const test::ProcessResult result = test::RunPanelhost({"run", kScript, "--json"}, folder.Path());
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_THAT(result.err, HasSubstr(GetParam().says));
  // Holds even where an earlier line is sound, as in WaitOfAnAge, whose load comes before the
  // refused wait.
  EXPECT_EQ(result.out, "");
}

// The number of passes is seconds times rate. At 18 a second, 1e18 seconds make 1.8e19 passes. A
// wait of 1e6 seconds makes 1.8e7 passes at 18 a second and fits, but after "rate 1000" it makes
// 1e9, ten times the bound, so the check has to follow rate changes from line to line.
INSTANTIATE_TEST_SUITE_P(
    Lines, PassBound,
    testing::Values(
        BoundCase{"WaitOfAnAge", "load QM_tharsis.throttles\nwait 1e18\n",
                  "input.panel:2: 1e+18 seconds are 1.8e+19 passes at 18 a second, more than the "
                  "100000000 one line may run"},
        BoundCase{"RampOfAnAge", "ramp 61 0 100 1e300\n", "input.panel:1: 1e+300 seconds are"},
        BoundCase{"HugeRate", "rate 1e300\n",
                  "input.panel:1: a rate must be above 0 and at most 100000000 passes a second"},
        // Each line alone is fine; the wait is too long at the rate the line before set.
        BoundCase{"WaitAtARaisedRate", "rate 1000\nwait 1e6\n",
                  "input.panel:2: 1e+06 seconds are 1e+09 passes at 1000 a second"}),
    [](const testing::TestParamInfo<BoundCase>& info) { return info.param.name; });

// --- writes that fail part-way -------------------------------------------------------------------

// panelhost with a file size limit of `blocks` 512-byte blocks; a write past it fails with EFBIG
// instead of ending the process.
test::ProcessResult RunLimited(int blocks, const std::vector<std::string>& arguments,
                               const std::filesystem::path& folder) {
  // The shell ignores SIGXFSZ, and an ignored signal stays ignored across exec; without the trap
  // the first write past the limit would kill panelhost. The argument after the command text
  // becomes $0, here panelhost's path, and the rest become "$@", so arguments pass through
  // unsplit. Because of exec, the exit code seen is panelhost's own.
  std::vector<std::string> argv = {
      "/bin/sh", "-c", "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; exec \"$0\" \"$@\"",
      test::kPanelhost.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Goes through StartProcess directly because the shell must be the program started, so the gauge
  // search path is given here by hand.
  return test::FinishProcess(
      test::StartProcess(argv, folder, {"PANEL_GAUGE_PATH=" + test::kGaugeDir.string()}), 120);
}

// Files a writer left half-made beside its outputs.
std::vector<std::string> Leftovers(const std::filesystem::path& folder) {
  // Matches ".part" anywhere in a name, not just at its end, and looks at the entries of this one
  // folder without going into subfolders.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().find(".part") != std::string::npos)
      names.push_back(entry.path().filename().string());
  return names;
}

// A failed write must leave the file that was there before, and a write that succeeds must replace
// it. Both runs use the same script and the same folder.
TEST(FailedWrite, APngTooBigForTheDiskLeavesTheOldPicture) {
  test::TempFolder folder;
  folder.Write(kScript, "load QM_tharsis.throttles\npass\npng out/panel.png\n");
  // Plain text stands in for the old picture: any byte written over it shows in the comparison,
  // and ReadPng could not take it for a PNG later.
  const std::filesystem::path picture = folder.Write("out/panel.png", "the picture before");
  // Four blocks are 4 * 512 = 2048 bytes, too few for this picture.
  const test::ProcessResult result = RunLimited(4, {"run", kScript}, folder.Path());
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_THAT(result.err, HasSubstr("out/panel.png: cannot write: File too large"));
  EXPECT_EQ(test::ReadFile(picture), "the picture before");
  // The destination being untouched is not enough: a temporary file left beside it would pile up
  // with repeated failures.
  EXPECT_EQ(Leftovers(folder.Path() / "out"), std::vector<std::string>{});

  // The control run. It shows that the script works without the limit, so the failure above came
  // from the limit, and that the failed attempt does not block a later one.
  const test::ProcessResult unlimited = test::RunPanelhost({"run", kScript}, folder.Path());
  ASSERT_EQ(unlimited.exitCode, 0) << unlimited.err;
  EXPECT_EQ(ReadPng(picture).width, 184);
  EXPECT_EQ(Leftovers(folder.Path() / "out"), std::vector<std::string>{});
}

// The limit depends on the size of the transcript, so a first run without a limit measures both
// outputs. The second run must then keep its transcript, fail on the animation and leave the old
// one in place.
TEST(FailedWrite, AnAnimationTooBigForTheDiskLeavesTheOldOne) {
  test::TempFolder folder;
  folder.Write("short.panel",
               "load QM_tharsis.throttles\nwait 1\ndrag QM_tharsis.throttles 10 80 "
               "10 40\nwait 1\n");
  // The transcript comes first and is small; the limit lets it through and stops the animation.
  const test::ProcessResult free =
      test::RunPanelhost({"demo", "--script", "short.panel", "--out", "free"}, folder.Path());
  ASSERT_EQ(free.exitCode, 0) << free.err;
  // The sizes carry over to the limited run because it plays the same script; the transcripts are
  // compared at the end to confirm it.
  const auto transcriptSize = std::filesystem::file_size(folder.Path() / "free/transcript.txt");
  const auto animationSize = std::filesystem::file_size(folder.Path() / "free/approach.webp");
  // The division rounds down, so one block covers the remainder and one is spare. A transcript of
  // 1000 bytes gives 1000 / 512 + 2 = 3 blocks, or 1536 bytes.
  const int blocks = static_cast<int>(transcriptSize / 512 + 2);
  // A precondition of the test: if the animation fitted under the limit, the second run would
  // succeed and prove nothing.
  ASSERT_GT(animationSize, static_cast<uintmax_t>(blocks) * 512) << "the animation must not fit";

  const std::filesystem::path animation = folder.Write("out/approach.webp", "the old animation");
  const test::ProcessResult limited =
      RunLimited(blocks, {"demo", "--script", "short.panel", "--out", "out"}, folder.Path());
  EXPECT_EQ(limited.exitCode, 2) << limited.err;
  EXPECT_THAT(limited.err, HasSubstr("approach.webp: cannot write: File too large"));
  EXPECT_EQ(test::ReadFile(animation), "the old animation");
  // A full transcript shows that the run got as far as the animation and that an output already
  // finished is kept when a later one fails.
  EXPECT_EQ(test::ReadFile(folder.Path() / "out/transcript.txt"),
            test::ReadFile(folder.Path() / "free/transcript.txt"));
  EXPECT_EQ(Leftovers(folder.Path() / "out"), std::vector<std::string>{});
}

// --- malformed text and command lines ------------------------------------------------------------

TEST(ScriptText, AByteOrderMarkBeforeTheFirstLineIsAccepted) {
  test::TempFolder folder;
  // The three bytes are the UTF-8 byte order mark. If they were kept, the first command would be
  // the mark joined to "load" and would be unknown, and the run would end with exit code 2.
  folder.Write(kScript, "\xEF\xBB\xBFload QM_tharsis.throttles\nexpect var 61 0\n");
  const test::ProcessResult result = test::RunPanelhost({"run", kScript}, folder.Path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

struct QuoteCase {
  const char* name;
  std::string script;
  // For the huge tokens this ends inside the quoted excerpt, or holds just its tail with the byte
  // count, so the case need not spell out the excerpt.
  std::string says;
};

std::ostream& operator<<(std::ostream& out, const QuoteCase& c) { return out << c.name; }

// Repeats by whole pieces, so a multi-byte letter given as the piece is never split in the input
// itself.
std::string Repeated(const std::string& piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Whether every byte sequence is a whole UTF-8 character (lead and continuation bytes only).
bool IsUtf8(const std::string& text) {
  // Walks character by character, not byte by byte: i stands on a lead byte at the start of each
  // turn and moves on by the length that byte announces.
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the length. For the bytes C3 A9, C3 >> 5 is 6, so the
    // length is 2, and A9 & C0 is 80, which makes it a valid second byte. A continuation byte in
    // the lead position matches no pattern and gives 0.
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    // Also catches a character cut off at the end of the text, and keeps the loop below from
    // reading past it.
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

class OffendingToken : public testing::TestWithParam<QuoteCase> {};

// Messages quote what the user wrote, so the input must not decide their length or send control
// sequences to a terminal. The checks cover the whole of standard error, not just the quoted part.
TEST_P(OffendingToken, IsQuotedAsABoundedExcerptWithControlBytesEscaped) {
  test::TempFolder folder;
  folder.Write(kScript, GetParam().script);
  const test::ProcessResult result = test::RunPanelhost({"run", kScript}, folder.Path());
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, HasSubstr(GetParam().says));
  // Leaves room for the excerpt and the text around it while being far below the ten million bytes
  // of the huge tokens. Failures print just the first 300 bytes for the same reason.
  EXPECT_LT(result.err.size(), 1200u) << result.err.substr(0, 300);
  // Newlines are allowed because they end the messages. The cast matters where char is signed: the
  // byte C3 would be -61 there, below 0x20, and would wrongly count as a control byte.
  const bool rawControlByte = std::any_of(result.err.begin(), result.err.end(), [](char c) {
    return c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
  });
  EXPECT_FALSE(rawControlByte) << result.err.substr(0, 300);
  EXPECT_TRUE(IsUtf8(result.err)) << result.err.substr(0, 300);
}

// Ten million bytes; with the "x" put before it in HugeNumber the token is 10000001 bytes long,
// the count its message must give.
const std::string kHuge(10'000'000, '7');

// In CutInsideALetter the "x" and 31 two-byte letters fill 63 bytes, and the next letter would
// take bytes 64 and 65, so it is dropped whole; the full token is 1 + 2 * 100 = 201 bytes.
// DeleteByte splits its literal because a hex escape takes in all hex digits that follow, and "ad"
// would become part of it.
INSTANTIATE_TEST_SUITE_P(
    Lines, OffendingToken,
    testing::Values(
        QuoteCase{"HugeCommand", "x" + kHuge + "\n", "input.panel:1: unknown command \"x777"},
        QuoteCase{"HugeNumber", "set 61 x" + kHuge + "\n", "... (10000001 bytes)\""},
        QuoteCase{"HugeModuleName", "load " + kHuge + "\n", "input.panel:1: no gauge module 777"},
        QuoteCase{"ControlBytes", "lo\x1b[2Jad\x07 x\n", "unknown command \"lo\\x1B[2Jad\\x07\""},
        QuoteCase{"DeleteByte",
                  "lo\x7f"
                  "ad x\n",
                  "unknown command \"lo\\x7Fad\""},
        // Cut at 64 bytes, inside the two bytes of a letter: the excerpt ends before it.
        QuoteCase{"CutInsideALetter", "x" + Repeated("\xc3\xa9", 100) + "\n",
                  "unknown command \"x" + Repeated("\xc3\xa9", 31) + "... (201 bytes)\""},
        QuoteCase{"HugeElementOfALoadedGauge",
                  "load QM_tharsis.throttles\nexpect QM_tharsis.throttles " + kHuge + " shown\n",
                  "input.panel:2: no element named \"777"}),
    [](const testing::TestParamInfo<QuoteCase>& info) { return info.param.name; });

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  // For an unknown option or a missing value this is just the option's name, so the wording around
  // it is free to change.
  const char* says;
};

std::ostream& operator<<(std::ostream& out, const UsageCase& c) { return out << c.name; }

class Usage : public testing::TestWithParam<UsageCase> {};

TEST_P(Usage, IsRefusedWithExitTwoAndWhatWasWrong) {
  test::TempFolder folder;
  // A sound script, so that a case which names it can fail on nothing but its options or
  // environment.
  folder.Write(kScript, "pass\n");
  const test::ProcessResult result =
      test::RunPanelhost(GetParam().arguments, folder.Path(), GetParam().environment);
  EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
  EXPECT_THAT(result.err, HasSubstr(GetParam().says));
}

// SimulatorFolderThatIsAFile passes the script itself as the folder, a path that exists but has
// the wrong kind. The two scope cases differ in the command: one reaches the check through run,
// the other through block.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Usage,
    testing::Values(
        UsageCase{"UnknownSubcommand", {"bogus"}, {}, "unknown subcommand \"bogus\" (run, "},
        UsageCase{"MissingScript", {"run"}, {}, "SCRIPT is required"},
        UsageCase{"UnknownOption", {"run", kScript, "--nope"}, {}, "--nope"},
        UsageCase{"OptionWithoutItsValue", {"demo", "--out"}, {}, "--out"},
        UsageCase{"BlockGetWithAValue",
                  {"block", "get", "fdOn", "5"},
                  {},
                  "\"5\" is one argument too many: block get WORD"},
        UsageCase{"BlockToggleWithAValue",
                  {"block", "toggle", "fdOn", "1"},
                  {},
                  "\"1\" is one argument too many"},
        UsageCase{"BlockShowWithAWord",
                  {"block", "show", "fdOn"},
                  {},
                  "\"fdOn\" is one argument too many"},
        UsageCase{"ScopeWithASlash",
                  {"run", kScript},
                  {"PANEL_SHARED_MEMORY_SCOPE=../x"},
                  "PANEL_SHARED_MEMORY_SCOPE \"../x\" cannot keep this panel's shared block apart"},
        UsageCase{"HiddenScopeForTheBlock",
                  {"block"},
                  {"PANEL_SHARED_MEMORY_SCOPE=.x"},
                  "PANEL_SHARED_MEMORY_SCOPE \".x\" cannot keep"},
        UsageCase{"EmptyBlockName",
                  {"run", "--shared-block=", kScript},
                  {},
                  "--shared-block= names no block: give --shared-block alone for the user's "
                  "block, or --shared-block=NAME"},
        UsageCase{"SimulatorFolderThatIsAFile",
                  {"run", kScript, "--sim-dir", kScript},
                  {},
                  "--sim-dir input.panel: not a folder but a file"},
        UsageCase{"InfoOfNothing",
                  {"info"},
                  {},
                  "panelhost info: name a gauge (searched in PANEL_GAUGE_PATH), a module file or "
                  "a panel file (.cfg)"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

// --- stop signals --------------------------------------------------------------------------------

struct StopCase {
  const char* name;
  int signal;
  const char* command;  // run, demo or view
  // Put in front of the rest of the script, so each load line has to end with a newline.
  const char* gauges;   // load lines
};

std::ostream& operator<<(std::ostream& out, const StopCase& c) { return out << c.name; }

class StopSignal : public testing::TestWithParam<StopCase> {};

// The attitude director opens the audio device when its click sound loads (the sound file is in
// the build's Sound folder), and SDL would then take over SIGINT and SIGTERM where the process has
// not; SDL_NO_SIGNAL_HANDLERS=0 lets it try whatever the platform layer asks of it.
TEST_P(StopSignal, EndsTheRunPromptlyAndReleasesTheBlock) {
  test::TempFolder folder;
  std::filesystem::create_directory(folder.Path() / "Sound");
  // Throws if the build has not made the sound file, which fails the test here and not later with
  // a less clear message.
  std::filesystem::copy_file(std::filesystem::path(PANEL_TEST_BUILD_DIR) / "Sound/Vexo_Click1.wav",
                             folder.Path() / "Sound/Vexo_Click1.wav");
  // Far longer than any test may wait; the signal must end it.
  folder.Write(kScript, std::string(GetParam().gauges) + "pass\npng started.png\nwait 1000000\n");
  // The script is passed by option to demo and view but by position to run, hence the branches
  // below.
  std::vector<std::string> argv = {test::kPanelhost.string(), GetParam().command};
  const std::string command = GetParam().command;
  if (command == "demo")
    argv.insert(argv.end(), {"--script", kScript, "--out", "out"});
  else if (command == "view")
    argv.insert(argv.end(), {"--script", kScript});
  else
    argv.push_back(kScript);
  // Started without waiting for its end, because the signal has to arrive while the long wait is
  // running.
  const test::StartedProcess started =
      test::StartProcess(argv, folder.Path(),
                         {"PANEL_GAUGE_PATH=" + test::kGaugeDir.string(), "SDL_AUDIODRIVER=dummy",
                          "SDL_VIDEODRIVER=dummy", "SDL_NO_SIGNAL_HANDLERS=0"});
  // Polls for at most 60000 * 10 ms, ten minutes. The script writes started.png after loading its
  // gauges and making a pass, so once the file exists the signal cannot hit the process during
  // start-up.
  for (int i = 0; i < 60000 && !std::filesystem::exists(folder.Path() / "started.png"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // If the picture never came, the process is finished off here so that its error output can
  // explain why.
  ASSERT_TRUE(std::filesystem::exists(folder.Path() / "started.png"))
      << test::FinishProcess(started, 0).err;
  ::kill(started.pid, GetParam().signal);
  const test::ProcessResult result = test::FinishProcess(started, 600);
  // The shell's convention for a process ended by a signal: 130 for SIGINT (2) and 143 for SIGTERM
  // (15).
  EXPECT_EQ(result.exitCode, 128 + GetParam().signal) << result.err;
  EXPECT_THAT(result.err, HasSubstr(std::string("panelhost: stopped by ") +
                                    (GetParam().signal == SIGINT ? "SIGINT" : "SIGTERM")));
  // A second panelhost process looks at the shared block after the first has ended. If the stopped
  // run had left without letting go, the block would still count as held.
  const test::ProcessResult block = test::RunPanelhost({"block"}, folder.Path());
  EXPECT_EQ(block.exitCode, 0) << block.err;
  EXPECT_THAT(block.err, HasSubstr("no instrument holds the block"));
}

// The cases cover both signals and all three commands, with the gauge that opens the audio device
// and, in one case, without it.
INSTANTIATE_TEST_SUITE_P(
    Runs, StopSignal,
    testing::Values(
        StopCase{"RunWithTheDirectorEndsOnSigterm", SIGTERM, "run", "load Vexo_EADI\n"},
        StopCase{"RunWithTheDirectorEndsOnSigint", SIGINT, "run",
                 "load Vexo_EADI\nload QM_tharsis.throttles\n"},
        StopCase{"RunWithTheThrottlesEndsOnSigterm", SIGTERM, "run", "load QM_tharsis.throttles\n"},
        StopCase{"DemoEndsOnSigint", SIGINT, "demo", "load Vexo_EADI\nload QM_tharsis.throttles\n"},
        // The viewer plays the script on the gauges it opened.
        StopCase{"ViewEndsOnSigterm", SIGTERM, "view", "load Vexo_EADI\n"}),
    [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

}  // namespace
}  // namespace panel
