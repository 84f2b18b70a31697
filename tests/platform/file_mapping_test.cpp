// SPDX-License-Identifier: MIT
// Named file mapping between real processes: one block per name, alive while anyone holds it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/posix/diagnostics.h"
#include "platform/posix/fault_injection.h"
#include "platform/win32.h"
#include "tests/platform/helper_process.h"

namespace panel::testing {
namespace {

// Nine 32-bit words. The tests index words while the helper process takes byte offsets, so word 5
// is the helper's offset 20 and word 8, at offset 32, is the last.
constexpr DWORD kBlockBytes = 36;

// A name no other test process uses.
std::string UniqueName(const std::string& what) {
  // The process id keeps test processes running side by side apart; the suffix keeps apart the
  // tests within one process.
  return "PanelTest-" + std::to_string(::getpid()) + "-" + what;
}

// Looks for the object where Linux shows POSIX shared memory, without opening it and so without
// becoming a holder. Use it with valid names only: a refused name maps to an empty object name,
// and the path would then be the directory itself.
bool ObjectExists(const std::string& name) {
  std::string object = "/dev/shm" + platform::SharedMemoryObjectName(name);
  struct stat status;
  return ::stat(object.c_str(), &status) == 0;
}

// One opening as a handle and a view, each of which keeps the block alive by itself. The error is
// the one CreateFileMappingA left, even when it was the view that failed.
struct Opened {
  HANDLE mapping = nullptr;
  uint32_t* words = nullptr;
  bool existed = false;
  DWORD error = 0;
};

Opened OpenBlock(const std::string& name, DWORD protection = PAGE_READWRITE) {
  Opened block;
  block.mapping =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, protection, 0, kBlockBytes, name.c_str());
  // Read before MapViewOfFile can change it. A successful call tells only through this value
  // whether the block was new or already there.
  block.error = GetLastError();
  block.existed = block.error == ERROR_ALREADY_EXISTS;
  if (block.mapping) {
    // A read-only mapping refuses a write view, so the access has to follow the protection. The
    // zero length asks for the whole block.
    DWORD access = protection == PAGE_READONLY ? FILE_MAP_READ : FILE_MAP_WRITE;
    block.words = static_cast<uint32_t*>(MapViewOfFile(block.mapping, access, 0, 0, 0));
  }
  return block;
}

// Gives up both holds, view and handle. The fields keep their old values, so call it once per
// opening.
void CloseBlock(Opened& block) {
  EXPECT_TRUE(UnmapViewOfFile(block.words));
  EXPECT_TRUE(CloseHandle(block.mapping));
}

// Starts the helper program, which answers each command with one line. The number after "opened"
// says whether the block already existed, 1 for yes.
HelperProcess Sibling() { return HelperProcess({PANEL_MAPPING_HELPER}); }

TEST(SharedBlock, TwoProcessesSeeOneBlockAndTheLastCloserRemovesIt) {
  std::string name = UniqueName("share");
  Opened mine = OpenBlock(name);
  ASSERT_NE(mine.words, nullptr);
  EXPECT_FALSE(mine.existed);
  // A new block must read as zeros, since its openers take that as the starting state.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(mine.words[i], 0u) << "word " << i;
  mine.words[5] = 1;

  HelperProcess sibling = Sibling();
  EXPECT_EQ(sibling.Ask("open " + name), "opened 1");
  EXPECT_EQ(sibling.Ask("read 20"), "1");
  // Byte offset 24 is word 6, which the next line reads through this process's own view.
  EXPECT_EQ(sibling.Ask("write 24 5"), "written");
  EXPECT_EQ(mine.words[6], 5u);

  // The creator leaves first, which shows that the block belongs to whoever still holds it and not
  // to its maker.
  CloseBlock(mine);
  EXPECT_TRUE(ObjectExists(name)) << "the sibling still holds it";
  EXPECT_EQ(sibling.Ask("read 24"), "5");
  EXPECT_EQ(sibling.Ask("close"), "closed");
  EXPECT_FALSE(ObjectExists(name)) << "the last closer removes it";
  sibling.Ask("exit");
  EXPECT_EQ(sibling.Wait(), 0);
}

TEST(SharedBlock, KilledOpenerNeitherKeepsItAliveNorLosesOthersContents) {
  std::string name = UniqueName("killed");
  HelperProcess sibling = Sibling();
  ASSERT_EQ(sibling.Ask("open " + name), "opened 0");
  ASSERT_EQ(sibling.Ask("write 28 7"), "written");
  Opened mine = OpenBlock(name);
  ASSERT_NE(mine.words, nullptr);
  EXPECT_TRUE(mine.existed);
  // The sibling dies without closing anything, so its hold can only end with the process.
  sibling.KillHard();
  EXPECT_EQ(mine.words[7], 7u);
  // This is now the last closer. If the dead process still counted as a holder, the object would
  // stay behind.
  CloseBlock(mine);
  EXPECT_FALSE(ObjectExists(name)) << "the dead sibling's hold went with it";
}

TEST(SharedBlock, BlockOfADeadSoleOpenerStartsAfreshWhenOpenedAgain) {
  std::string name = UniqueName("orphan");
  HelperProcess sibling = Sibling();
  ASSERT_EQ(sibling.Ask("open " + name), "opened 0");
  ASSERT_EQ(sibling.Ask("write 20 3"), "written");
  // With its only holder killed, nobody is left to remove the object or its contents.
  sibling.KillHard();
  Opened mine = OpenBlock(name);
  ASSERT_NE(mine.words, nullptr);
  // With no living holder the block counts as new, and the 3 written at offset 20 (word 5) must be
  // gone.
  EXPECT_FALSE(mine.existed);
  EXPECT_EQ(mine.words[5], 0u);
  CloseBlock(mine);
  EXPECT_FALSE(ObjectExists(name));
}

// Without the gate between opens and closes, a last closer's unlink can come between another
// opener's open and its hold: that opener then keeps a block nobody else can find.
TEST(SharedBlock, StormOfOpensAndClosesNeverSplitsTheBlock) {
  std::string name = UniqueName("storm");
  std::vector<std::unique_ptr<HelperProcess>> siblings;
  // All six are started before the first one is waited for, so that their opens and closes
  // overlap.
  for (int slot = 1; slot <= 6; ++slot) {
    siblings.push_back(std::make_unique<HelperProcess>(std::vector<std::string>{
        PANEL_MAPPING_HELPER, "storm", name, std::to_string(slot), "400"}));
  }
  for (auto& sibling : siblings) {
    // Read before the wait, so that a failing helper's own report appears in the message.
    std::string report = sibling->ReadLine();
    EXPECT_EQ(sibling->Wait(), 0) << report;
    EXPECT_EQ(report, "storm ok");
  }
  EXPECT_FALSE(ObjectExists(name));
}

// A child made by fork shares its parent's descriptors, and with them their locks: whatever the
// child opens and closes, the parent's hold on the block must stay.
TEST(SharedBlock, ForkedChildLeavesItsParentsHoldAlone) {
  std::string name = UniqueName("forked");
  Opened mine = OpenBlock(name);
  mine.words[5] = 11;
  pid_t child = ::fork();
  // The child makes no test assertions, as their failures would be recorded only in its own copy
  // of the test program. It reports through its exit status, and leaves by _exit so that it does
  // not run the parent's cleanup or go on with the tests.
  if (child == 0) {
    Opened own = OpenBlock(name);
    bool shared = own.existed && own.words && own.words[5] == 11;
    UnmapViewOfFile(own.words);
    CloseHandle(own.mapping);
    // The child also gives up the view and handle it inherited, the step most likely to disturb
    // the parent's hold.
    UnmapViewOfFile(mine.words);
    CloseHandle(mine.mapping);
    ::_exit(shared ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child saw another block";
  // A fresh process is the real check: had the child's closing dropped the parent's hold, this
  // open would answer "opened 0" and word 5 would no longer read 11.
  HelperProcess sibling = Sibling();
  EXPECT_EQ(sibling.Ask("open " + name), "opened 1");
  EXPECT_EQ(sibling.Ask("read 20"), "11");
  EXPECT_EQ(sibling.Ask("close"), "closed");
  CloseBlock(mine);
  EXPECT_FALSE(ObjectExists(name));
}

TEST(SharedBlock, SecondOpeningInOneProcessSharesTheBlock) {
  std::string name = UniqueName("twice");
  Opened first = OpenBlock(name);
  Opened second = OpenBlock(name);
  ASSERT_NE(second.words, nullptr);
  EXPECT_FALSE(first.existed);
  EXPECT_TRUE(second.existed);
  // Two views at different addresses, so the value read below has to come through the shared
  // memory.
  EXPECT_NE(first.words, second.words);
  first.words[8] = 42;
  EXPECT_EQ(second.words[8], 42u);
  CloseBlock(first);
  CloseBlock(second);
  EXPECT_FALSE(ObjectExists(name));
}

TEST(SharedBlock, ViewKeepsTheBlockAfterItsHandleIsClosed) {
  std::string name = UniqueName("view");
  Opened block = OpenBlock(name);
  // From here on only the view holds the block, and another opener must still find it.
  ASSERT_TRUE(CloseHandle(block.mapping));
  block.words[1] = 9;
  EXPECT_TRUE(ObjectExists(name));
  Opened other = OpenBlock(name);
  EXPECT_TRUE(other.existed);
  EXPECT_EQ(other.words[1], 9u);
  CloseBlock(other);
  EXPECT_TRUE(UnmapViewOfFile(block.words));
  EXPECT_FALSE(ObjectExists(name));
  // These counts cover the whole process, so a leak in an earlier test of the same run would show
  // here too.
  platform::LiveObjects live = platform::CountLiveObjects();
  EXPECT_EQ(live.mappingHandles, 0);
  EXPECT_EQ(live.mappedViews, 0);
}

TEST(SharedBlock, OnlyItsUserMayOpenIt) {
  std::string name = UniqueName("private");
  Opened block = OpenBlock(name);
  std::string object = "/dev/shm" + platform::SharedMemoryObjectName(name);
  struct stat status;
  ASSERT_EQ(::stat(object.c_str(), &status), 0);
  // The mask drops the file type and leaves the permission bits: read and write for the owner,
  // nothing for anyone else.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(status.st_uid, ::geteuid());
  CloseBlock(block);
}

// An object under our name that others may open is not ours to share or to remove.
TEST(SharedBlock, ObjectOpenToOthersIsRefused) {
  std::string name = UniqueName("squatted");
  std::string object = platform::SharedMemoryObjectName(name);
  // O_EXCL makes sure the object is the test's own. The mode is set again by fchmod because the
  // umask takes bits away at creation: with 022, 0666 would become 0644.
  int squatter = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(squatter, 0);
  ::fchmod(squatter, 0666);
  Opened block = OpenBlock(name);
  EXPECT_EQ(block.mapping, nullptr);
  EXPECT_EQ(block.error, ERROR_ACCESS_DENIED);
  // The refusal must leave the object in place, so the test has to unlink it itself.
  EXPECT_TRUE(ObjectExists(name));
  ::close(squatter);
  ::shm_unlink(object.c_str());
}

TEST(SharedBlock, ReadOnlyMappingRefusesWriteViews) {
  std::string name = UniqueName("readonly");
  // Called directly because OpenBlock picks a view access that suits the protection, and this test
  // needs the one that does not.
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, kBlockBytes,
                                      name.c_str());
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  EXPECT_NE(view, nullptr);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
}

// A name to be refused, with a label that becomes part of the test's name and so may hold only
// letters and digits.
struct BadName {
  const char* what;
  std::string name;
};

class SharedBlockNames : public ::testing::TestWithParam<BadName> {};

TEST_P(SharedBlockNames, UnsafeNamesAreRefused) {
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBlockBytes,
                                      GetParam().name.c_str());
  EXPECT_EQ(mapping, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  // The mapping from names to objects refuses by an empty result, so the same rule holds for code
  // that asks it directly.
  EXPECT_EQ(platform::SharedMemoryObjectName(GetParam().name), "");
}

INSTANTIATE_TEST_SUITE_P(Names, SharedBlockNames,
                         ::testing::Values(BadName{"Empty", ""}, BadName{"Slash", "a/b"},
                                           BadName{"Parent", "../KBX57"},
                                           BadName{"Hidden", ".KBX57"}, BadName{"Blank", "KBX 57"},
                                           BadName{"Backslash", "Local\\KBX57"},
                                           BadName{"TooLong", std::string(201, 'K')}),
                         [](const auto& info) { return std::string(info.param.what); });

// Arguments for one refused call. The block's size is split into two halves, as the Windows call
// takes it.
struct BadCall {
  const char* what;
  HANDLE file;
  DWORD protection;
  DWORD sizeHigh;
  DWORD sizeLow;
  DWORD error;
};

class SharedBlockArguments : public ::testing::TestWithParam<BadCall> {};

TEST_P(SharedBlockArguments, AreRefusedWithTheirError) {
  const BadCall& row = GetParam();
  std::string name = UniqueName("arguments");
  EXPECT_EQ(CreateFileMappingA(row.file, nullptr, row.protection, row.sizeHigh, row.sizeLow,
                               name.c_str()),
            nullptr);
  EXPECT_EQ(GetLastError(), row.error);
  // A refused call must not leave an object behind, which also lets all rows use the same name.
  EXPECT_FALSE(ObjectExists(name));
}

// INVALID_HANDLE_VALUE asks for memory without a file, so any other handle is refused. In the last
// row a high half of 1 with a low half of 0 means 4 GiB.
INSTANTIATE_TEST_SUITE_P(Calls, SharedBlockArguments,
                         ::testing::Values(BadCall{"FileBacked", reinterpret_cast<HANDLE>(3),
                                                   PAGE_READWRITE, 0, 36, ERROR_INVALID_HANDLE},
                                           BadCall{"ExecutePages", INVALID_HANDLE_VALUE, 0x40, 0,
                                                   36, ERROR_INVALID_PARAMETER},
                                           BadCall{"NoSize", INVALID_HANDLE_VALUE, PAGE_READWRITE,
                                                   0, 0, ERROR_INVALID_PARAMETER},
                                           BadCall{"Enormous", INVALID_HANDLE_VALUE, PAGE_READWRITE,
                                                   1, 0, ERROR_NOT_ENOUGH_MEMORY}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(SharedBlock, UnknownHandlesAndAddressesAreRefused) {
  // Its address is valid memory that no mapping call handed out, so it must be refused both as a
  // handle and as a view, each with its own error code.
  int local = 0;
  EXPECT_EQ(MapViewOfFile(&local, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(UnmapViewOfFile(&local));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  EXPECT_FALSE(CloseHandle(&local));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(SharedBlock, InjectedFailuresReportTheirCode) {
  std::string name = UniqueName("faults");
  platform::FailCall("CreateFileMappingA", ERROR_ACCESS_DENIED);
  // OpenBlock skips the view when there is no mapping, so the injected code is still the last
  // error on the next line.
  EXPECT_EQ(OpenBlock(name).mapping, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(ObjectExists(name));

  platform::FailCall("MapViewOfFile", ERROR_NOT_ENOUGH_MEMORY);
  // The earlier fault is used up by now, so the mapping succeeds and only the view fails.
  Opened block = OpenBlock(name);
  EXPECT_EQ(block.words, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  // The handle is closed directly because CloseBlock expects a view to unmap. It was the only
  // hold, so the object goes with it.
  EXPECT_TRUE(CloseHandle(block.mapping));
  EXPECT_FALSE(ObjectExists(name));
}

// The environment drives faults in a whole process, as a host under test is run.
TEST(SharedBlock, FaultsFromTheEnvironmentReachAChildProcess) {
  // In this setting 5 is the error code, and @1 lets one call pass first: the first open succeeds
  // and the second reports "failed 5".
  HelperProcess sibling({PANEL_MAPPING_HELPER}, {"PANEL_PLATFORM_FAULTS=CreateFileMappingA=5@1"});
  std::string name = UniqueName("environment");
  EXPECT_EQ(sibling.Ask("open " + name), "opened 0");
  EXPECT_EQ(sibling.Ask("open " + name), "failed 5");
  // The failed second open must not have cost the helper its first block, which it can still
  // close.
  EXPECT_EQ(sibling.Ask("close"), "closed");
  sibling.Ask("exit");
  EXPECT_EQ(sibling.Wait(), 0);
}

}  // namespace
}  // namespace panel::testing
