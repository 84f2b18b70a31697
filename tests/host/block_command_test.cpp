// The instrument block shared across processes: panelhost block as a sibling of a running panel.
#include <gtest/gtest.h>

#include "host/core/named_block.h"
#include "host/core/panel.h"
#include "tests/host/test_support.h"

namespace panel {
namespace {

class BlockCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Panel::HasPlatformLayer() || !std::filesystem::exists(test::kGaugeDir / "Vexo_EADI.gau"))
      GTEST_SKIP() << "the attitude director or the platform layer is not built";
    panel_ = std::make_unique<Panel>(test::TestOptions());
    panel_->AttachBlock(NamedBlock::Open());
    gauge_ = &panel_->Load("Vexo_EADI");
    panel_->Pass();
  }

  bool BarsHidden() {
    return gauge_->Library().Tree().Resolve("FdRollBar").element->flags & Hidden;
  }

  test::ProcessResult Block(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"block"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return test::RunPanelhost(all, folder_.Path());
  }

  test::TempFolder folder_;
  std::unique_ptr<Panel> panel_;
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
  EXPECT_EQ(json.out, "{\"fdOn\":0,\"fdHeadingSelect\":0,\"altitudeReadoutSelect\":1}\n");
}

TEST_F(BlockCommandTest, SetByOffsetAndTheToggleRuleOnWordsLeftByOthers) {
  struct Case {
    const char* left;
    const char* toggled;
  };
  for (const Case& c : {Case{"2", "1\n"}, Case{"3", "0\n"}, Case{"0", "1\n"}, Case{"1", "0\n"}}) {
    ASSERT_EQ(Block({"set", "28", c.left}).exitCode, 0);
    EXPECT_EQ(Block({"toggle", "altitudeReadoutSelect"}).out, c.toggled) << "left " << c.left;
  }
}

TEST_F(BlockCommandTest, BadWordsValuesAndActionsAreRefused) {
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
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("no instrument holds the block"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace panel
