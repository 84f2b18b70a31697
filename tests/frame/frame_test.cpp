// SPDX-License-Identifier: MIT
// The frame's seven routines against a recording host: what each forwards, in which order, with
// which records, and that the service-table slot is read anew at every call.
#include "frame/frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Calls the frame's routines directly while the import table's slot points at a recording service
// table, then compares the log with the expected calls. The recorded services and the gauge's own
// work functions write to the same log, so their order relative to each other can be checked as
// well. The fixture clears the log and fills the slot before each of its tests and empties the
// slot afterwards, which the linkage test relies on when it expects a null slot. The header, mouse
// areas and work table that the frame is linked with stand at the end, outside the unnamed
// namespace.
std::vector<std::string> Log;
// Recognised by its address as well as its numbers: InstallAreas logs the size only when it is
// handed this very object.
GaugeSize RootImage = {184, 160};
// Set and cleared by the recorded area services and read by the work functions, so their log
// entries tell on which side of the registration they ran. SetUp does not reset it; a test that
// reads it installs first.
bool AreasRegistered = false;

// Starts without an image; Recorder's Install puts one in, as the frame needs it for the size it
// passes on with the areas.
StaticImageElement Root = {{StaticImage,
                            0x1000,
                            {0, 0},
                            {},
                            {},
                            &ModuleGaugeHeader,
                            nullptr,
                            nullptr,
                            nullptr,
                            Transparent,
                            {}},
                           nullptr,
                           {}};
// The list ends at the null pointer. Its first entry is the root that the services are expected to
// receive.
ElementHeader* Elements[] = {&Root.header, nullptr};

void Note(const std::string& entry) { Log.push_back(entry); }

bool IsRoot(ElementHeader* element) { return element == &Root.header; }

// A host that records every call, named after the table it stands for.
template <int Table>
struct Recorder {
  // The table number leads each entry, so "1:Update" and "2:Update" tell which table a call went
  // through.
  static std::string Name(const char* service) { return std::to_string(Table) + ":" + service; }
  // A wrong element does not stop the run; it changes the logged text, and the comparison with the
  // expected entries then fails.
  static void Query(ElementHeader* root) { Note(Name(IsRoot(root) ? "Query" : "Query?")); }
  static void Install(ElementHeader* root, uint32_t handle) {
    // The host loads the root's bitmap here; the frame reads its size right after.
    reinterpret_cast<StaticImageElement*>(root)->image = &RootImage;
    Note(Name("Install ") + std::to_string(handle));
  }
  static void Initialize(ElementHeader* root) { Note(Name(IsRoot(root) ? "Initialize" : "?")); }
  static void Update(ElementHeader* root) { Note(Name(IsRoot(root) ? "Update" : "?")); }
  static void Generate(ElementHeader* root, uint32_t phase) {
    Note(Name(IsRoot(root) ? "Generate " : "? ") + std::to_string(phase));
  }
  static void Draw(ElementHeader* root) { Note(Name(IsRoot(root) ? "Draw" : "?")); }
  static void Kill(ElementHeader* root) { Note(Name(IsRoot(root) ? "Kill" : "?")); }
  // Compares pointers, not contents: a copy of the areas, the header or the size would be logged
  // as wrong even with equal values.
  static void InstallAreas(MouseArea* areas, GaugeHeader* header, GaugeSize* size) {
    const bool records = areas == ModuleMouseAreas && header == &ModuleGaugeHeader;
    Note(Name("InstallMouseAreas") + (records ? "" : " wrong records") +
         (size == &RootImage
              ? " " + std::to_string(size->width) + "x" + std::to_string(size->height)
              : " not the root image"));
  }
  static void RegisterAreas(MouseArea* areas, GaugeHeader* header) {
    AreasRegistered = true;
    Note(Name("RegisterMouseAreas") +
         (areas == ModuleMouseAreas && header == &ModuleGaugeHeader ? "" : " wrong records"));
  }
  static void UnregisterAreas(MouseArea* areas, GaugeHeader* header) {
    AreasRegistered = false;
    Note(Name("UnregisterMouseAreas") +
         (areas == ModuleMouseAreas && header == &ModuleGaugeHeader ? "" : " wrong records"));
  }
  // These three are not expected in any test here. Should the frame call one, the extra entry
  // breaks the exact match of the log.
  static void Send(uint32_t, int32_t) { Note(Name("SendEvent")); }
  static void Register(HostVariable*) { Note(Name("RegisterVariable")); }
  static void Read(HostVariable*) { Note(Name("ReadVariable")); }

  // Filled by position, so the order must follow the fields of HostServiceTable; two services of
  // the same signature swapped here would compile and log the wrong name.
  static inline HostServiceTable table = {
      Query,        Install,       Initialize,      Update, Generate, Draw, Kill,
      InstallAreas, RegisterAreas, UnregisterAreas, Send,   Register, Read};
};

void AfterInstall() {
  Note(std::string("afterInstall, areas ") + (AreasRegistered ? "live" : "gone"));
}
void AfterInitialize() { Note("afterInitialize"); }
void BeforeKill() { Note(std::string("beforeKill, areas ") + (AreasRegistered ? "live" : "gone")); }

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    Log.clear();
    ImportTable.entries[0].serviceTable = &Recorder<1>::table;
  }
  // Leaves no recorder behind, whichever test runs next.
  void TearDown() override { ImportTable.entries[0].serviceTable = nullptr; }
};

using ::testing::ElementsAre;

// The handle is logged in decimal: 0x6A10 is 27152. The size 184x160 can only appear if the frame
// reads the root's image after Install has set it, not before.
TEST_F(Frame, InstallForwardsThenHandsOverTheRootImageSizeWithTheAreas) {
  FrameInstall(0x6A10);
  EXPECT_THAT(Log, ElementsAre("1:Install 27152", "1:InstallMouseAreas 184x160",
                               "1:RegisterMouseAreas", "afterInstall, areas live"));
}

TEST_F(Frame, InitializeRegistersTheGaugesOwnRecordsAfterTheElements) {
  FrameInitialize();
  EXPECT_THAT(Log, ElementsAre("1:Initialize", "afterInitialize"));
}

// Installing first makes the areas live, and clearing the log leaves just the entries of the kill.
// The gauge's work must still find the areas registered.
TEST_F(Frame, KillRunsTheGaugesWorkFirstThenUnregistersTheAreasBeforeTheElements) {
  FrameInstall(1);
  Log.clear();
  FrameKill();
  EXPECT_THAT(Log, ElementsAre("beforeKill, areas live", "1:UnregisterMouseAreas", "1:Kill"));
}

TEST_F(Frame, EveryRoutineForwardsToItsServiceOnTheRoot) {
  FrameQuery();
  FrameUpdate();
  FrameGenerate(7);
  FrameDraw();
  EXPECT_THAT(Log, ElementsAre("1:Query", "1:Update", "1:Generate 7", "1:Draw"));
}

// The slot changes between two calls with no new install. A frame that kept the first table's
// address would log "1:Update" twice.
TEST_F(Frame, TheServiceTableSlotIsReadAnewAtEveryCall) {
  FrameUpdate();
  ImportTable.entries[0].serviceTable = &Recorder<2>::table;
  FrameUpdate();
  FrameDraw();
  EXPECT_THAT(Log, ElementsAre("1:Update", "2:Update", "2:Draw"));
}

// Runs without the fixture, so the slot is seen as the frame leaves it, not filled with a
// recorder.
TEST(FrameRecords, LinkageAndImportTableAreWhatAHostLooksFor) {
  EXPECT_EQ(Linkage.moduleId, 0x13);
  EXPECT_NE(Linkage.init, nullptr);
  EXPECT_NE(Linkage.deinit, nullptr);
  EXPECT_EQ(Linkage.gauges[0], &ModuleGaugeHeader);
  EXPECT_EQ(Linkage.gauges[1], nullptr);
  EXPECT_EQ(ImportTable.entries[0].id, 0x0Fu);
  EXPECT_EQ(ImportTable.entries[0].serviceTable, nullptr) << "the host fills the slot";
  EXPECT_EQ(ImportTable.entries[1].id, 0u);
  EXPECT_EQ(ImportTable.entries[1].serviceTable, nullptr);
  EXPECT_EQ(ModuleGaugeHeader.query, FrameQuery);
  EXPECT_EQ(ModuleGaugeHeader.kill, FrameKill);
}

TEST(FrameRecords, TheLibraryEntrySucceedsForEveryReason) {
  // Process detach 0, attach 1, thread attach 2, thread detach 3, and anything else.
  for (uint32_t reason : {0u, 1u, 2u, 3u, 99u})
    EXPECT_EQ(LibraryEntry(nullptr, reason, nullptr), 1);
}

}  // namespace

// Needs external linkage, since the frame refers to it by name; inside the unnamed namespace it
// would be a different object.
GaugeHeader ModuleGaugeHeader = {
    GaugeVersion, "FrameTest", Elements, GAUGE_HEADER_ROUTINES, 0, 1, {}};
// An empty group, opened and closed, then the end of the list: enough to have an address to hand
// over, with no area to click.
MouseArea ModuleMouseAreas[] = {
    {Parent, {0, 0, 0, 0}, CursorNone, 0, 0, 0, nullptr, 0},
    {EndParent, {0, 0, 0, 0}, CursorNone, 0, 0, 0, nullptr, 0},
    {EndOfList, {0, 0, 0, 0}, CursorNone, 0, 0, 0, nullptr, 0},
};
// The order is that of the hooks: after the install, after the initialize, before the kill.
const GaugeWork ModuleGaugeWork = {AfterInstall, AfterInitialize, BeforeKill};
