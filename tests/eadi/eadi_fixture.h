// SPDX-License-Identifier: MIT
// The attitude director placed on a fake panel, with a click file, a message recorder and a view
// of the shared switch block as a sibling instrument sees it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/eadi/fake_panel.h"

namespace eadi_test {

// Byte offsets of the switch words in the block "KBX57".
constexpr int FdOnWord = 20;
constexpr int FdHeadingSelectWord = 24;
constexpr int AltitudeReadoutSelectWord = 28;

struct RecordedMessage {
  std::string text;
  std::string caption;
  uint32_t style;
  void* owner;
};

// The block as another instrument of the panel opens it.
class SiblingBlock {
 public:
  SiblingBlock();
  ~SiblingBlock();
  SiblingBlock(const SiblingBlock&) = delete;
  SiblingBlock& operator=(const SiblingBlock&) = delete;
  int32_t Word(int offset) const;
  void SetWord(int offset, int32_t value);

 private:
  HANDLE mapping_ = nullptr;
  volatile int32_t* words_ = nullptr;
};

// A short PCM click, 16-bit mono.
void WriteClickFile(const std::filesystem::path& path);

class EadiTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads the module and places the gauge (install, initialize) unless told not to.
  void Place(bool withClickFile = true);

  FakePanel& Panel() { return *panel_; }
  SiblingBlock& Block() { return *block_; }
  const std::vector<RecordedMessage>& Messages() const { return messages_; }

  std::unique_ptr<FakePanel> panel_;
  std::unique_ptr<SiblingBlock> block_;
  std::vector<RecordedMessage> messages_;
  std::filesystem::path workFolder_;
  std::filesystem::path previousFolder_;
};

// Places the gauge in SetUp: for tests that only drive the instrument.
class PlacedEadiTest : public EadiTest {
 protected:
  void SetUp() override {
    EadiTest::SetUp();
    Place();
  }
};

}  // namespace eadi_test
