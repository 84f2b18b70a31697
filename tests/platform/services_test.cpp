// SPDX-License-Identifier: MIT
// Global memory, audio compression metrics, windows, message boxes and the fault control.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "platform/posix/diagnostics.h"
#include "platform/posix/fault_injection.h"
#include "platform/posix/host_hooks.h"
#include "platform/win32.h"

namespace panel::testing {
namespace {

// Checks the smaller Windows services one by one: global memory blocks, the compression metric,
// the active window, message boxes, and the control that makes chosen calls fail. Tests arrange a
// state through the platform hooks, call the Windows function, and compare its result and, for
// memory, the last error. The active window, the message presenter and pending faults outlive the
// call that sets them, so a test that sets one has to use it up or reset it before it ends.
TEST(GlobalMemory, FixedBlocksAreTheirOwnHandles) {
  HGLOBAL zeroed = GlobalAlloc(GPTR, 64);
  ASSERT_NE(zeroed, nullptr);
  auto* bytes = static_cast<unsigned char*>(GlobalLock(zeroed));
  EXPECT_EQ(static_cast<void*>(bytes), zeroed);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  EXPECT_EQ(GlobalHandle(bytes), zeroed);
  EXPECT_EQ(platform::GlobalBlockBytes(bytes), 64);
  EXPECT_FALSE(GlobalUnlock(zeroed));
  EXPECT_EQ(GetLastError(), NO_ERROR) << "a fixed block is simply not locked any more";
  EXPECT_EQ(GlobalFree(zeroed), nullptr);
  EXPECT_EQ(platform::CountLiveObjects().globalBlocks, 0);
}

TEST(GlobalMemory, WhatIsNotABlockIsRefused) {
  int local = 0;
  // The address of a local variable is a valid pointer but was never given out by GlobalAlloc,
  // which is what the calls have to notice.
  EXPECT_EQ(GlobalLock(&local), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GlobalHandle(&local), nullptr);
  EXPECT_EQ(GlobalFree(&local), &local) << "a failed free hands the handle back";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // GlobalFree returns null for success, so freeing null counts as success.
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, 1);
  GlobalFree(block);
  // Only the handle's value is compared; the freed memory is not touched by the test.
  EXPECT_EQ(GlobalFree(block), block) << "freed twice";
}

TEST(GlobalMemory, RefusedRequests) {
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 16), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GlobalAlloc(GMEM_FIXED, SIZE_T{0x80000000}), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  // The same kind of request would otherwise succeed. The fault serves one call only, so the empty
  // allocation below goes through again.
  platform::FailCall("GlobalAlloc", ERROR_OUTOFMEMORY);
  EXPECT_EQ(GlobalAlloc(GPTR, 16), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_OUTOFMEMORY);
  HGLOBAL block = GlobalAlloc(GPTR, 0);
  EXPECT_NE(block, nullptr) << "an empty block is still a block";
  GlobalFree(block);
}

TEST(AudioCompressionManager, LargestFormatRecordIs50Bytes) {
  DWORD largest = 0;
  EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &largest), MMSYSERR_NOERROR);
  EXPECT_EQ(largest, 50u);
  EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, nullptr), MMSYSERR_INVALPARAM);
  EXPECT_EQ(acmMetrics(nullptr, 1, &largest), MMSYSERR_NOTSUPPORTED);
  // acmMetrics returns its error directly, so the fault code appears as the result, whereas for
  // GlobalAlloc it appears in GetLastError.
  platform::FailCall("acmMetrics", MMSYSERR_ERROR);
  EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &largest), MMSYSERR_ERROR);
}

TEST(Windows, ActiveWindowIsTheOneTheHostSet) {
  EXPECT_EQ(GetActiveWindow(), nullptr);
  // Any distinct address will do as a window handle, because only its identity is compared.
  int window = 0;
  platform::SetActiveWindow(&window);
  EXPECT_EQ(static_cast<void*>(GetActiveWindow()), &window);
  // The variable's address must not stay registered once the test has returned.
  platform::SetActiveWindow(nullptr);
}

TEST(MessageBoxes, DefaultIsOneLineOnStandardError) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "Sound-File ungueltig\n", "Soundlib-Fehler", MB_OK | MB_ICONERROR),
            IDOK);
  // The newline inside the text is written as a backslash and an n, which keeps the message on one
  // line; the real newline at the end closes that line.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Soundlib-Fehler: Sound-File ungueltig\\n\n");
}

TEST(MessageBoxes, PresenterGetsEveryPartAndGivesTheAnswer) {
  platform::MessageBoxRequest seen{};
  // The presenter holds a reference to seen, so it has to be removed before seen goes out of
  // scope.
  platform::SetMessagePresenter([&seen](const platform::MessageBoxRequest& request) {
    seen = request;
    // An MB_OK box offers no Cancel, so this answer can have come only from the presenter.
    return IDCANCEL;
  });
  HWND owner = reinterpret_cast<HWND>(0x77);
  EXPECT_EQ(MessageBoxA(owner, "No Sound possible\n-> Check the Sound - File", "SoundInit Fehler",
                        MB_OK | MB_ICONERROR),
            IDCANCEL);
  platform::SetMessagePresenter({});
  EXPECT_EQ(seen.owner, owner);
  EXPECT_EQ(seen.text, "No Sound possible\n-> Check the Sound - File");
  EXPECT_EQ(seen.caption, "SoundInit Fehler");
  EXPECT_EQ(seen.style, MB_OK | MB_ICONERROR);
}

TEST(Faults, WaitTheirTurnAndAreUsedOnce) {
  // Code 8 after 2 calls that pass: the first and second allocations succeed, the third fails, and
  // the fourth succeeds because the fault is spent.
  platform::FailCall("GlobalAlloc", 8, 2);
  HGLOBAL first = GlobalAlloc(GPTR, 4);
  HGLOBAL second = GlobalAlloc(GPTR, 4);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(GlobalAlloc(GPTR, 4), nullptr);
  HGLOBAL fourth = GlobalAlloc(GPTR, 4);
  EXPECT_NE(fourth, nullptr);
  for (HGLOBAL block : {first, second, fourth}) GlobalFree(block);
}

TEST(Faults, ClearingForgetsThem) {
  platform::FailCall("acmMetrics", 1);
  platform::ClearFaults();
  DWORD largest = 0;
  EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &largest), MMSYSERR_NOERROR);
}

TEST(Faults, EveryListedFunctionIsAccepted) {
  for (const std::string& function : platform::FaultableFunctions()) {
    EXPECT_NO_THROW(platform::FailCall(function, 1)) << function;
  }
  // None of the faults accepted above was used, and they would strike later tests in the same
  // process.
  platform::ClearFaults();
}

TEST(Faults, TextsAreParsedOrRefusedWithTheBadEntry) {
  // Covers spaces around names and signs, a hexadecimal code, a count after '@' and a trailing
  // comma. Only the acmMetrics fault is used up; the GlobalAlloc one is dropped by ClearFaults.
  EXPECT_NO_THROW(platform::FailCallsFrom(" acmMetrics = 0x10 , GlobalAlloc=8@1,"));
  DWORD largest = 0;
  EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &largest), 0x10u);
  platform::ClearFaults();
  struct Bad {
    const char* text;
    const char* mentions;
  };
  // In order: a function that cannot be made to fail, a missing code, a code that is no number, a
  // negative count and an empty count.
  for (Bad bad :
       {Bad{"Sleep=1", "Sleep"}, Bad{"acmMetrics", "acmMetrics"}, Bad{"acmMetrics=x", "bad code"},
        Bad{"acmMetrics=1@-2", "after '@'"}, Bad{"GlobalAlloc=1@", "after '@'"}}) {
    try {
      platform::FailCallsFrom(bad.text);
      // Reached only if the bad text was accepted; it records the failure and lets the remaining
      // rows run.
      ADD_FAILURE() << "accepted " << bad.text;
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::strstr(error.what(), bad.mentions), nullptr) << error.what();
    }
  }
  platform::ClearFaults();
}

}  // namespace
}  // namespace panel::testing
