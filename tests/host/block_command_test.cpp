// SPDX-License-Identifier: MIT
// The instrument block shared across processes: panelhost block as a sibling of a running panel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "host/core/named_block.h"
#include "host/core/panel.h"
#include "platform/posix/diagnostics.h"
#include "tests/host/test_support.h"

namespace panel {
namespace {

// Keeps a panel with a loaded gauge in the test's own process, attached to the named block, and
// runs panelhost block as a child process that opens the same block. A change made by the child
// reaches the gauge's elements at the panel's next pass, while a click in the gauge is visible to
// the next child that reads. The panel holds the block for the whole test, so values last from one
// child to the next. The tests outside the fixture start with no panel in this process, because
// they need the block's name to be free.
class BlockCommandTest : public ::testing::Test {
 protected:
  // Skipping here also keeps the test's body from running, so no test meets a null panel_ or
  // gauge_. The first pass lets the gauge show the fresh block's values before a test looks at
  // them.
  void SetUp() override {
    if (!Panel::HasPlatformLayer() || !std::filesystem::exists(test::kGaugeDir / "Vexo_EADI.gau"))
      GTEST_SKIP() << "the attitude director or the platform layer is not built";
    panel_ = std::make_unique<Panel>(test::TestOptions());
    panel_->AttachBlock(NamedBlock::Open());
    gauge_ = &panel_->Load("Vexo_EADI");
    panel_->Pass();
  }

  // Looks at the element's flag itself and runs no pass, so a test can check the state on both
  // sides of one.
  bool BarsHidden() {
    return gauge_->Library().Tree().Resolve("FdRollBar").element->flags & Hidden;
  }

  // Each call is a new process that is waited for, so nothing is remembered between calls except
  // what stands in the block.
  test::ProcessResult Block(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"block"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return test::RunPanelhost(all, folder_.Path());
  }

  test::TempFolder folder_;
  std::unique_ptr<Panel> panel_;
  // Points into what panel_ owns and is valid only as long as it.
  Gauge* gauge_ = nullptr;
};

TEST_F(BlockCommandTest, AToggleFromAnotherProcessShowsAtTheNextPass) {
  ASSERT_TRUE(BarsHidden()) << "a fresh block starts with the flight director off";
  const test::ProcessResult toggled = Block({"toggle", "fdOn"});
  ASSERT_EQ(toggled.exitCode, 0) << toggled.err;
  EXPECT_EQ(toggled.out, "1\n");
  EXPECT_TRUE(BarsHidden()) << "nothing changes before the next pass";
  panel_->Pass();
  EXPECT_FALSE(BarsHidden());
}

TEST_F(BlockCommandTest, TheGaugesOwnToggleIsSeenByAnotherProcess) {
  ASSERT_TRUE(
      panel_->ClickArea(*gauge_, gauge_->Library().ResolveArea("AltitudeReadoutSwitchArea")));
  const test::ProcessResult read = Block({"get", "altitudeReadoutSelect"});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(read.out, "1\n");
  const test::ProcessResult json = Block({"--json"});
  // Compared as text, so the order of the keys counts too. Only the clicked switch may have
  // changed.
  EXPECT_EQ(json.out, "{\"fdOn\":0,\"fdHeadingSelect\":0,\"altitudeReadoutSelect\":1}\n");
}

// Writes the word by its offset, 28, and toggles it by name, which also shows that both reach the
// same word.
TEST_F(BlockCommandTest, SetByOffsetAndTheToggleRuleOnWordsLeftByOthers) {
  struct Case {
    const char* left;
    const char* toggled;
  };
  // The lowest bit decides, not whether the word is zero: 2 is even and becomes 1, 3 is odd and
  // becomes 0. The result is 0 or 1, whatever was left there.
  for (const Case& c : {Case{"2", "1\n"}, Case{"3", "0\n"}, Case{"0", "1\n"}, Case{"1", "0\n"}}) {
    ASSERT_EQ(Block({"set", "28", c.left}).exitCode, 0);
    EXPECT_EQ(Block({"toggle", "altitudeReadoutSelect"}).out, c.toggled) << "left " << c.left;
  }
}

TEST_F(BlockCommandTest, BadWordsValuesAndActionsAreRefused) {
  // 30 lies inside the word that starts at 28; 36 is a multiple of four but is refused as well.
  // Each case has at least two arguments, as the failure message prints the second.
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"get", "fdOff"},
                                             {"set", "30", "1"},
                                             {"set", "36", "1"},
                                             {"set", "fdOn", "one"},
                                             {"set", "fdOn"},
                                             {"flip", "fdOn"}}) {
    const test::ProcessResult result = Block(bad);
    EXPECT_EQ(result.exitCode, 2) << bad[0] << " " << bad[1];
    EXPECT_NE(result.err.find("panelhost block: "), std::string::npos) << result.err;
  }
}

TEST(BlockCommandAlone, AChangeWithNoInstrumentHoldingTheBlockIsReportedAsLost) {
  if (!Panel::HasPlatformLayer()) GTEST_SKIP() << "no platform layer";
  test::TempFolder folder;
  const test::ProcessResult result =
      test::RunPanelhost({"block", "set", "fdOn", "1"}, folder.Path());
  // Exit code 1 keeps this apart from the 2 of refused arguments: the command was well formed, but
  // its change had nowhere to last.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("no instrument holds the block"), std::string::npos) << result.err;
}

// Another process of the user holds an object under the block's name that is too small for the
// instrument's words: the host and the instrument go on without a block, the instrument with its
// private block and its box, and the object keeps its size and its bytes.
TEST(BlockCommandAlone, UndersizedObjectUnderTheNameIsNoBlockAtAll) {
  if (!Panel::HasPlatformLayer() || !std::filesystem::exists(test::kGaugeDir / "Vexo_EADI.gau"))
    GTEST_SKIP() << "needs the attitude director and the platform layer";
  const std::string object = platform::SharedMemoryObjectName(kInstrumentBlockName);
  // 4 bytes hold a single word; 31 is one byte short of the 32 that the word at offset 28 needs.
  // Memory is mapped in whole pages, so the mapping alone would not show that either is too small.
  for (const off_t size : {off_t{4}, off_t{31}}) {
    SCOPED_TRACE("an object of " + std::to_string(size) + " bytes");
    // O_EXCL makes this fail if the name exists, so the test never resizes, fills or unlinks a
    // block that a running panel uses.
    const int held = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(held, 0) << "the name is already taken";
    ::fchmod(held, 0600);
    ASSERT_EQ(::ftruncate(held, size), 0);
    ASSERT_EQ(::flock(held, LOCK_SH), 0) << "the holder's reference, as every opener takes it";
    // Bytes other than zero, so that clearing or initialising the object would show in the
    // comparison at the end.
    const std::string pattern(static_cast<size_t>(size), '\x5a');
    ASSERT_EQ(::pwrite(held, pattern.data(), pattern.size(), 0), size);

    test::TempFolder folder;
    // The run is given this folder, so the click sound is put there under the relative path it has
    // in the build.
    std::filesystem::create_directory(folder.Path() / "Sound");
    std::filesystem::copy_file(PANEL_TEST_BUILD_DIR "/Sound/Vexo_Click1.wav",
                               folder.Path() / "Sound" / "Vexo_Click1.wav");
    // The bar going from hidden to shown proves that the switch still works on the instrument's
    // private block.
    const auto script = folder.Write("small.panel",
                                     "load Vexo_EADI\n"
                                     "pass\n"
                                     "expect Vexo_EADI FdRollBar hidden\n"
                                     "click Vexo_EADI FdOnSwitchArea\n"
                                     "expect Vexo_EADI FdRollBar shown\n");
    // The user's block, which the held object stands in for; a run has one of its own otherwise.
    const test::ProcessResult run =
        test::RunPanelhost({"run", script.string(), "--json", "--shared-block"}, folder.Path(),
                           {"SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("cannot open the shared block \"KBX57\""), std::string::npos) << run.err;
    // With exceptions turned off, bad JSON gives a discarded value that is not an object, so the
    // next check fails and prints the output.
    const auto state = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(state.is_object()) << run.out;
    EXPECT_FALSE(state.contains("block"));
    const auto box = nlohmann::json{
        {"caption", "SharedMemInit Fehler"},
        {"text", "No Switch-Sharing possible\n-> Switches work in this instrument only"},
        {"style", 0x10}};
    // An array of exactly this one box: a second message, or none, fails too.
    EXPECT_EQ(state["messages"], nlohmann::json::array({box}));

    struct stat status;
    // Asks through the descriptor held since the start, so it is the same object even if the name
    // were given to another meanwhile.
    ASSERT_EQ(::fstat(held, &status), 0);
    EXPECT_EQ(status.st_size, size);
    std::string bytes(static_cast<size_t>(size), '\0');
    ASSERT_EQ(::pread(held, bytes.data(), bytes.size(), 0), size);
    EXPECT_EQ(bytes, pattern);
    ::close(held);
    ::shm_unlink(object.c_str());
  }
}

}  // namespace
}  // namespace panel
