// SPDX-License-Identifier: MIT
// Placing and removing the attitude director over and over leaves nothing behind.
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "host/core/panel.h"
#include "platform/posix/diagnostics.h"
#include "tests/host/test_support.h"

namespace panel {
namespace {

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

bool SharedObjectExists() {
  const std::string object = platform::SharedMemoryObjectName("KBX57");
  return std::filesystem::exists("/dev/shm" + object);
}

// A whole life of the module: load, install, initialize, a pass, a click (the click sound
// plays), kill, deinit, unload.
void OneLife() {
  Panel panel(test::TestOptions());
  Gauge& gauge = panel.Load("Vexo_EADI");
  panel.Pass();
  panel.ClickArea(gauge, gauge.Library().ResolveArea("FdOnSwitchArea"));
  panel.Pass();
}

TEST(ReleaseCycleTest, AThousandLivesLeakNoMemoryDescriptorOrSharedObject) {
  if (!Panel::HasPlatformLayer() || !std::filesystem::exists(test::kGaugeDir / "Vexo_EADI.gau"))
    GTEST_SKIP() << "the attitude director or the platform layer is not built";
  // Each life makes a real click sound: the click file in the working folder, an audio driver
  // that needs no sound card.
  test::TempFolder folder;
  std::filesystem::create_directory(folder.Path() / "Sound");
  std::filesystem::copy_file(PANEL_TEST_BUILD_DIR "/Sound/Vexo_Click1.wav",
                             folder.Path() / "Sound" / "Vexo_Click1.wav");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);

  // The first lives warm the caches that live as long as the process (fonts, the audio driver).
  for (int life = 0; life < 3; ++life) OneLife();
  const int descriptors = OpenDescriptors();
  const size_t heap = HeapInUse();

  constexpr int kLives = 1000;
  const auto start = std::chrono::steady_clock::now();
  for (int life = 0; life < kLives; ++life) OneLife();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const platform::LiveObjects live = platform::CountLiveObjects();
  EXPECT_EQ(live.globalBlocks, 0);
  EXPECT_EQ(live.mmioFiles, 0);
  EXPECT_EQ(live.directSounds, 0);
  EXPECT_EQ(live.soundBuffers, 0);
  EXPECT_EQ(live.mappingHandles, 0);
  EXPECT_EQ(live.mappedViews, 0);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_FALSE(SharedObjectExists()) << "the last closer removes the block";
  // A leak of even one small record per life would show as kilobytes here.
  EXPECT_LT(HeapInUse(), heap + 16 * 1024) << "heap grew from " << heap << " bytes";
  RecordProperty("seconds", std::to_string(seconds));
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace panel
