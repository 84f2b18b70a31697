// SPDX-License-Identifier: MIT
// The shared instrument block as the host sees it: 32-bit words by byte offset, behind an interface
// so the backend (a named shared-memory block, or a test double) can be chosen by the front end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace panel {

constexpr size_t kSharedBlockSize = 36;

class SharedBlock {
 public:
  virtual ~SharedBlock() = default;
  // Offsets are multiples of 4 below kSharedBlockSize; callers check them.
  virtual uint32_t ReadWord(size_t byteOffset) const = 0;
  virtual void WriteWord(size_t byteOffset, uint32_t value) = 0;
};

// A block of the host's own memory: for a panel without sibling instruments, and for tests.
class MemoryBlock : public SharedBlock {
 public:
  uint32_t ReadWord(size_t byteOffset) const override { return words_.at(byteOffset / 4); }
  void WriteWord(size_t byteOffset, uint32_t value) override { words_.at(byteOffset / 4) = value; }

 private:
  std::array<uint32_t, kSharedBlockSize / 4> words_{};
};

struct BlockWord {
  std::string_view name;
  size_t offset;
};

// The words the attitude director uses, by name.
std::span<const BlockWord> BlockWords();
std::optional<size_t> BlockWordOffset(std::string_view name);

}  // namespace panel
