// SPDX-License-Identifier: MIT
// The attitude director on the real host core, driven by panel scripts, read back as JSON state.
#include "host/core/script.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/error.h"
#include "host/core/panel.h"
#include "host/core/state_json.h"
#include "platform/posix/fault_injection.h"
#include "platform/win32.h"
#include "tests/eadi/eadi_fixture.h"

namespace eadi_test {
namespace {

// The host's view of the block "KBX57", opened as any sibling instrument opens it.
class MappedBlock : public panel::SharedBlock {
 public:
  // The byte offset is passed on unchanged, and the casts only switch between signed and unsigned:
  // a word of -1 reads as 0xFFFFFFFF.
  uint32_t ReadWord(size_t byteOffset) const override {
    return static_cast<uint32_t>(block_.Word(static_cast<int>(byteOffset)));
  }
  void WriteWord(size_t byteOffset, uint32_t value) override {
    block_.SetWord(static_cast<int>(byteOffset), static_cast<int32_t>(value));
  }

 private:
  // Held by value, so this view of the block is closed when the host drops the adapter.
  SiblingBlock block_;
};

// Tests feed script text or a script file to a real host, which loads the instrument, and then
// inspect the JSON state, the messages or the rendered picture. A run reports its failed
// expectations as text, so an empty string means success.
class ScriptTest : public EadiTest {
 protected:
  void SetUp() override {
    EadiTest::SetUp();
    // The file is written before any script can load the instrument, because the sound is set up
    // at install. It needs the work folder from the base SetUp.
    WriteClickFile(workFolder_ / "Sound" / "Vexo_Click1.wav");
    FreshHost();
  }
  void TearDown() override {
    // The host goes first, while what the base fixture set up still exists.
    host_.reset();
    EadiTest::TearDown();
  }

  // A new host with the block attached; the host keeps the module's messages in its state.
  void FreshHost() {
    // The old host is released before the new one is built. Assignment alone would construct the
    // second while the first was still alive.
    host_.reset();
    panel::PanelOptions options;
    // The module's own folder is the search path, which lets scripts load the instrument by name.
    options.gaugePath = {std::filesystem::path(EADI_MODULE_PATH).parent_path()};
    host_ = std::make_unique<panel::Panel>(options);
    host_->AttachBlock(std::make_unique<MappedBlock>());
  }

  // Runs the script and returns what its failed expectations reported.
  std::string Run(const std::filesystem::path& script) {
    std::ostringstream failures;
    // Loading and running both need the host, so a script belongs to the one it was loaded with
    // and must not outlive a call to FreshHost.
    const panel::Script loaded = panel::Script::Load(script, *host_);
    loaded.Run(*host_, failures);
    return failures.str();
  }
  std::string RunText(const std::string& text) {
    std::ostringstream failures;
    panel::Script::Parse(text, "inline.panel", *host_).Run(*host_, failures);
    return failures.str();
  }

  std::unique_ptr<panel::Panel> host_;
};

std::vector<std::filesystem::path> InstrumentScripts() {
  // A directory iterator yields entries in no particular order; sorting keeps the order of the
  // generated tests stable. Subfolders are not searched, and a missing folder throws.
  std::vector<std::filesystem::path> scripts;
  for (const auto& entry : std::filesystem::directory_iterator(EADI_SCRIPT_DIR))
    if (entry.path().extension() == ".panel") scripts.push_back(entry.path());
  std::sort(scripts.begin(), scripts.end());
  return scripts;
}

// ScriptTest already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class InstrumentScriptTest : public ScriptTest,
                             public testing::WithParamInterface<std::filesystem::path> {};

TEST_P(InstrumentScriptTest, RunsWithoutAFailedExpectationOrMessage) {
  EXPECT_EQ(Run(GetParam()), "");
  EXPECT_TRUE(host_->Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Scripts, InstrumentScriptTest, testing::ValuesIn(InstrumentScripts()),
                         [](const testing::TestParamInfo<std::filesystem::path>& info) {
                           // The file name becomes part of the test name, so scripts may use only
                           // letters, digits and underscores, and no two may share a stem.
                           return info.param.stem().string();
                         });

TEST_F(ScriptTest, JsonStateShowsTheSwitchesTextsAndDrawnValues) {
  ASSERT_EQ(RunText("load Vexo_EADI\n"
                    "set 103 1\n"
                    "set 106 1\n"
                    "set 107 345\n"
                    "set 81 331\n"
                    "set 80 30\n"
                    "click Vexo_EADI FdOnSwitchArea\n"),
            "");
  const nlohmann::ordered_json state = panel::PanelState(*host_);
  // The state is const, and indexing a const JSON object with a key it lacks is not allowed. The
  // element names here must match the instrument's exactly.
  const auto& elements = state["gauges"]["Vexo_EADI"]["elements"];
  EXPECT_EQ(state["gauges"]["Vexo_EADI"]["size"], nlohmann::json::array({430, 411}));
  EXPECT_EQ(elements["FmaLateralActive"]["text"], "HDG*");
  EXPECT_EQ(elements["FdModeText"]["text"], "NAV");
  EXPECT_EQ(elements["FdRollBar"]["hidden"], false);
  EXPECT_EQ(elements["BankPointer"]["angle"], -60.0);
  EXPECT_EQ(elements["AttitudeSphere"]["rotation"], 30.0);
  // An element added to or removed from the instrument has to be counted here too.
  EXPECT_EQ(elements.size(), 27u);
  EXPECT_EQ(state["block"]["fdOn"], 1);
  EXPECT_EQ(state["sound"]["plays"].get<int>() + state["sound"]["rewinds"].get<int>(), 1)
      << "the switch clicked once";
}

// Pixels of one colour (0xRRGGBB) within a box of the gauge's rendered frame.
int CountColour(const panel::Framebuffer& frame, GaugeBox box, uint32_t rgb) {
  // The right and bottom edges are excluded, so a box of 54 by 50 covers 2700 pixels. The mask
  // drops the top byte, leaving just the colour to compare.
  int count = 0;
  for (int32_t y = box.y; y < box.y + box.height; ++y)
    for (int32_t x = box.x; x < box.x + box.width; ++x) count += (frame.At(x, y) & 0xFFFFFF) == rgb;
  return count;
}

TEST_F(ScriptTest, RenderedFrameShowsWhatTheCallbacksDecided) {
  // Both halves look at the same three boxes with opposite expectations, so a colour that is
  // simply missing or present everywhere cannot pass. The heights come from metres: 32.3 × 3.28083
  // - 6 is about 99.97 ft, below the alert's 250, and 306.8 m gives about 1000.6 ft.
  constexpr uint32_t LegendYellow = 0xFFFF00, BarOrange = 0xFF8000, PointerGreen = 0x40FF40;
  constexpr GaugeBox AlertBox = {240, 130, 54, 50};
  constexpr GaugeBox RollBarColumn = {212, 118, 8, 140};
  constexpr GaugeBox GlideSlopeColumn = {353, 150, 31, 70};

  // 100 ft, director off, no localizer: the alert legend stands, bars and pointer do not.
  ASSERT_EQ(RunText("load Vexo_EADI\nset 73 32.3\nset 46 0\npass\n"), "");
  panel::Gauge& gauge = *host_->FindGauge("Vexo_EADI");
  panel::Framebuffer frame = host_->Picture(gauge);
  EXPECT_GT(CountColour(frame, AlertBox, LegendYellow), 20);
  EXPECT_EQ(CountColour(frame, RollBarColumn, BarOrange), 0);
  EXPECT_EQ(CountColour(frame, GlideSlopeColumn, PointerGreen), 0);

  // 1000 ft, director on, glide slope received: the other way round.
  host_->Variables().Set(73, 306.8);
  host_->Variables().Set(46, 0x40);
  host_->Variables().Set(41, 10);
  // The click comes before the pass, so that the pass evaluates the new switch state before the
  // second picture is taken.
  host_->ClickArea(gauge, gauge.Library().ResolveArea("FdOnSwitchArea"));
  host_->Pass();
  frame = host_->Picture(gauge);
  EXPECT_EQ(CountColour(frame, AlertBox, LegendYellow), 0);
  // The column is 8 pixels wide and 140 high, 1120 in all; more than 800 orange ones means the bar
  // fills most of it.
  EXPECT_GT(CountColour(frame, RollBarColumn, BarOrange), 8 * 100);
  EXPECT_GT(CountColour(frame, GlideSlopeColumn, PointerGreen), 50);
}

TEST_F(ScriptTest, MissingClickFileShowsItsMessageInTheState) {
  // SetUp has already created the host, but the instrument installs only when the script loads it,
  // so removing the file here is early enough.
  std::filesystem::remove(workFolder_ / "Sound" / "Vexo_Click1.wav");
  ASSERT_EQ(RunText("load Vexo_EADI\nclick Vexo_EADI FdOnSwitchArea\nexpect block fdOn 1\n"), "");
  const nlohmann::ordered_json state = panel::PanelState(*host_);
  ASSERT_FALSE(state["messages"].empty());
  const auto& last = state["messages"].back();
  EXPECT_EQ(last["caption"], "SoundInit Fehler");
  EXPECT_EQ(last["text"], "No Sound possible\n-> Check the Sound - File");
  // MB_OK is 0, so the icon flag MB_ICONERROR alone makes up the 0x10.
  EXPECT_EQ(last["style"], 0x10) << "an error box with OK";
}

TEST_F(ScriptTest, FailedClickShowsAPlainBoxInTheState) {
  ASSERT_EQ(RunText("load Vexo_EADI\npass\n"), "");
  // Armed after the script has loaded the instrument, so the failure meets the click and not the
  // install.
  panel::platform::FailCall("IDirectSoundBuffer::Play", static_cast<uint32_t>(DSERR_BUFFERLOST));
  panel::Gauge& gauge = *host_->FindGauge("Vexo_EADI");
  host_->ClickArea(gauge, gauge.Library().ResolveArea("FdOnSwitchArea"));
  const nlohmann::ordered_json state = panel::PanelState(*host_);
  const auto expected = nlohmann::ordered_json::array(
      {{{"caption", "Direct Sound Error"}, {"text", "Cannot start playing"}, {"style", 0}}});
  // The whole array is compared, which also rules out a second message from the same click.
  EXPECT_EQ(state["messages"], expected) << "OK only, no icon";
  EXPECT_EQ(state["block"]["fdOn"], 1) << "the switch works without its click";
}

}  // namespace
}  // namespace eadi_test
