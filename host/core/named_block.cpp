// SPDX-License-Identifier: MIT
// The named instrument block through the platform's file-mapping services.
#include "host/core/named_block.h"

#include <atomic>

#include "host/core/error.h"
#include "platform/win32.h"

namespace panel {

namespace {

// Each word is one aligned 32-bit access, as the instruments make theirs; no lock is shared with
// them, so none is taken here.
std::atomic_ref<uint32_t> WordAt(void* view, size_t byteOffset) {
  return std::atomic_ref<uint32_t>(static_cast<uint32_t*>(view)[byteOffset / 4]);
}

}  // namespace

std::unique_ptr<NamedBlock> NamedBlock::Open(const std::string& name) {
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(kSharedBlockSize), name.c_str());
  if (mapping == nullptr)
    throw Error("cannot open the shared block \"" + name + "\" (error " +
                std::to_string(GetLastError()) + ")");
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
  if (view == nullptr) {
    const DWORD error = GetLastError();
    CloseHandle(mapping);
    throw Error("cannot map the shared block \"" + name + "\" (error " + std::to_string(error) +
                ")");
  }
  return std::unique_ptr<NamedBlock>(new NamedBlock(name, mapping, view, existed));
}

NamedBlock::NamedBlock(std::string name, void* mapping, void* view, bool existedBefore)
    : name_(std::move(name)), mapping_(mapping), view_(view), existedBefore_(existedBefore) {}

NamedBlock::~NamedBlock() {
  UnmapViewOfFile(view_);
  CloseHandle(static_cast<HANDLE>(mapping_));
}

uint32_t NamedBlock::ReadWord(size_t byteOffset) const { return WordAt(view_, byteOffset).load(); }

void NamedBlock::WriteWord(size_t byteOffset, uint32_t value) {
  WordAt(view_, byteOffset).store(value);
}

}  // namespace panel
