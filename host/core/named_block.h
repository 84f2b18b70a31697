// SPDX-License-Identifier: MIT
// The shared instrument block opened by name, as a sibling instrument opens it.
#pragma once

#include <memory>
#include <string>

#include "host/core/shared_block.h"

namespace panel {

constexpr const char* kInstrumentBlockName = "KBX57";

// A view of the named mapping through the same platform services the modules use, so the host,
// the modules and other processes of the user see one block. Closing the last view removes it.
class NamedBlock : public SharedBlock {
 public:
  // Throws Error naming the block when it cannot be created or mapped.
  static std::unique_ptr<NamedBlock> Open(const std::string& name = kInstrumentBlockName);
  ~NamedBlock() override;
  NamedBlock(const NamedBlock&) = delete;
  NamedBlock& operator=(const NamedBlock&) = delete;

  uint32_t ReadWord(size_t byteOffset) const override;
  void WriteWord(size_t byteOffset, uint32_t value) override;

  // False when this opening created the block: no other opener held it, and what is written here
  // lasts only while someone keeps it open.
  bool ExistedBefore() const { return existedBefore_; }
  const std::string& Name() const { return name_; }

 private:
  NamedBlock(std::string name, void* mapping, void* view, bool existedBefore);

  std::string name_;
  void* mapping_;
  void* view_;
  bool existedBefore_;
};

// The toggle rule of the instrument's switches: the complement of the word, masked with 1.
constexpr uint32_t ToggledSwitchWord(uint32_t word) { return ~word & 1u; }

}  // namespace panel
