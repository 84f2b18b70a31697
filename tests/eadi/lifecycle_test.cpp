// SPDX-License-Identifier: MIT
// The instrument's install, initialize and kill work, its shared switch block and switch areas.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/posix/diagnostics.h"
#include "platform/posix/fault_injection.h"
#include "platform/posix/host_hooks.h"
#include "tests/eadi/eadi_fixture.h"

namespace eadi_test {
namespace {

using panel::platform::CountLiveObjects;
using panel::platform::FailCall;
using panel::platform::ReadSoundCounters;

const char* const SoundFailureText = "No Sound possible\n-> Check the Sound - File";
const char* const SoundFailureCaption = "SoundInit Fehler";
const char* const BlockFailureText =
    "No Switch-Sharing possible\n-> Switches work in this instrument only";
const char* const BlockFailureCaption = "SharedMemInit Fehler";

// A click can be counted as a play or as a rewind, so the two are added. Tests compare the sum
// before and after an action, not its absolute value.
uint64_t Clicks() {
  const panel::platform::SoundCounters counters = ReadSoundCounters();
  return counters.plays + counters.rewinds;
}

int CountMessages(const std::vector<RecordedMessage>& messages, const char* caption) {
  int count = 0;
  for (const RecordedMessage& message : messages) count += message.caption == caption;
  return count;
}

// These tests start from the bare fixture instead of a panel that is already placed, because each
// one must arrange the click file, the active window or an injected failure before the install
// runs.
class LifecycleTest : public EadiTest {};

TEST_F(LifecycleTest, RoutinesCallTheHostInOrderAndKillLetsGoFirst) {
  // The click file has to exist before Start: without it the install reports a sound failure, and
  // the check for no messages at the end would fail.
  WriteClickFile(workFolder_ / "Sound" / "Vexo_Click1.wav");
  {
    // The inner scope destroys the panel before the live objects are counted below.
    FakePanel panel(EADI_MODULE_PATH);
    panel.Start();
    panel.Pass();
    panel.Kill();

    std::vector<std::string> expected = {"InstallElements 7", "InstallMouseAreas 430x411",
                                         "RegisterMouseAreas", "InitializeElements"};
    // The whole vector is compared, so the order of registrations counts as much as the ids.
    // Moving or adding one in the instrument means changing this list.
    for (uint32_t id : {109, 107, 45, 106, 120, 77,  79,  63,  61,  73,  65,  2,   46, 41, 40, 116,
                        108, 105, 74, 112, 115, 117, 113, 116, 118, 103, 123, 124, 81, 1,  60})
      expected.push_back("RegisterVariable " + std::to_string(id));
    // The counts in the unregister entry are those at the moment of that call. Zeros there show
    // that the view, mapping and buffer went before the mouse areas did, which a count taken after
    // the kill could not tell.
    expected.insert(expected.end(),
                    {"UpdateElements", "GenerateElements 0", "DrawElements",
                     "UnregisterMouseAreas views=0 mappings=0 buffers=0", "KillElements"});
    EXPECT_EQ(panel.Calls(), expected);

    // Each registration is a record of its own: the two for 116 too.
    std::vector<const HostVariable*> records(panel.Registered().begin(), panel.Registered().end());
    // adjacent_find compares neighbours only, so the pointers are sorted first to bring equal ones
    // together.
    std::sort(records.begin(), records.end());
    EXPECT_EQ(std::adjacent_find(records.begin(), records.end()), records.end());
  }
  EXPECT_TRUE(Messages().empty());
  const panel::platform::LiveObjects live = CountLiveObjects();
  EXPECT_EQ(live.mappingHandles + live.mappedViews + live.soundBuffers + live.globalBlocks, 0);
}

TEST_F(LifecycleTest, MissingClickFileIsReportedOnceAndSwitchesWorkSilently) {
  // The made-up window is active during the install only. Finding it as the message's owner
  // therefore shows that the owner was read at that time.
  panel::platform::SetActiveWindow(reinterpret_cast<void*>(0x4711));
  Place(/*withClickFile=*/false);
  panel::platform::SetActiveWindow(nullptr);
  // This has to be an ASSERT: the next line takes the last message, and calling back() on an empty
  // list is undefined.
  ASSERT_EQ(CountMessages(Messages(), SoundFailureCaption), 1);
  const RecordedMessage& message = Messages().back();
  EXPECT_EQ(message.text, SoundFailureText);
  EXPECT_EQ(message.style, static_cast<uint32_t>(MB_ICONERROR | MB_OK));
  EXPECT_EQ(message.owner, reinterpret_cast<void*>(0x4711))
      << "owned by the window active at install";

  const uint64_t clicksBefore = Clicks();
  Panel().Click("FdOnSwitchArea");
  Panel().Click("UpClickArea");
  EXPECT_EQ(Block().Word(FdOnWord), 1);
  EXPECT_EQ(Clicks(), clicksBefore);
  // The count is still 1 after two clicks, so the missing sound is not reported again when a
  // switch is used.
  EXPECT_EQ(CountMessages(Messages(), SoundFailureCaption), 1);
}

TEST_F(LifecycleTest, WithoutASharedBlockTheSwitchesWorkForThisInstrumentAlone) {
  const struct {
    const char* function;
    uint32_t code;
  } failures[] = {{"CreateFileMappingA", ERROR_ACCESS_DENIED},
                  {"MapViewOfFile", ERROR_NOT_ENOUGH_MEMORY}};
  // The two rows break opening the block at different depths. When CreateFileMappingA fails there
  // is no handle yet; when MapViewOfFile fails the mapping already exists and has to be closed
  // again.
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.function);
    // Without this, the second row would still hold the first row's message and the size check for
    // 1 would fail.
    messages_.clear();
    WriteClickFile(workFolder_ / "Sound" / "Vexo_Click1.wav");
    // The failure is armed before Start because the install is what opens the block.
    FailCall(failure.function, failure.code);
    panel::platform::SetActiveWindow(reinterpret_cast<void*>(0x4712));
    {
      FakePanel panel(EADI_MODULE_PATH);
      panel.Start();
      panel::platform::SetActiveWindow(nullptr);
      ASSERT_EQ(Messages().size(), 1u);
      EXPECT_EQ(Messages()[0].text, BlockFailureText);
      EXPECT_EQ(Messages()[0].caption, BlockFailureCaption);
      EXPECT_EQ(Messages()[0].style, static_cast<uint32_t>(MB_ICONERROR | MB_OK));
      EXPECT_EQ(Messages()[0].owner, reinterpret_cast<void*>(0x4712));
      EXPECT_EQ(CountLiveObjects().mappingHandles, 0) << "nothing half-open is kept";

      // The sibling is opened after the handle count above, so that a handle of its own cannot
      // disturb the expected zero. It then watches the real block while the instrument toggles its
      // private one.
      SiblingBlock sibling;
      panel.Pass();
      EXPECT_TRUE(panel.Hidden("FdRollBar")) << "the private block starts with every switch off";
      panel.Click("FdOnSwitchArea");
      panel.Pass();
      EXPECT_FALSE(panel.Hidden("FdRollBar"));
      EXPECT_EQ(sibling.Word(FdOnWord), 0) << "the toggle stays with this instrument";
      panel.Click("FdOnSwitchArea");
      panel.Pass();
      EXPECT_TRUE(panel.Hidden("FdRollBar"));
      EXPECT_EQ(Messages().size(), 1u) << "said once";
    }
    // Panel and sibling have both gone out of scope here, so anything left over would be a leak
    // from this row.
    const panel::platform::LiveObjects live = CountLiveObjects();
    EXPECT_EQ(live.mappingHandles + live.mappedViews + live.soundBuffers, 0);
  }
}

TEST_F(LifecycleTest, ReinstalledInstrumentOpensTheBlockAgainWithAFreshPrivateFallback) {
  WriteClickFile(workFolder_ / "Sound" / "Vexo_Click1.wav");
  // One panel object goes through both installs, so state the instrument keeps across a kill would
  // show up in the second.
  FakePanel panel(EADI_MODULE_PATH);
  FailCall("CreateFileMappingA", ERROR_ACCESS_DENIED);
  panel.Start();
  // This turns the switch on in the private block. If that block survived the kill, the roll bar
  // would be visible after the second install and the Hidden check below would fail.
  panel.Click("FdOnSwitchArea");
  panel.Kill();

  // The second install gets the real block: a sibling's switch shows, nothing private is left.
  SiblingBlock sibling;
  panel.Start();
  panel.Pass();
  EXPECT_TRUE(panel.Hidden("FdRollBar"));
  // Hidden alone could also come from a new private block. Setting the word through the sibling
  // and seeing the bar appear proves that the second install reads the shared one.
  sibling.SetWord(FdOnWord, 1);
  panel.Pass();
  EXPECT_FALSE(panel.Hidden("FdRollBar"));
  panel.Kill();
  // The single message belongs to the first install; the second opened the block and had nothing
  // to report.
  EXPECT_EQ(CountMessages(Messages(), BlockFailureCaption), 1);
}

}  // namespace
}  // namespace eadi_test
