// SPDX-License-Identifier: MIT
// Fixed global memory blocks: the handle of a block is its address, as for fixed blocks on Windows.
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/posix/diagnostics.h"
#include "platform/posix/internal.h"
#include "platform/win32.h"

namespace panel::platform {
namespace {

// Largest block a 32-bit process could ever hold; anything above is refused as out of memory.
constexpr SIZE_T kLargestBlock = 0x7FFFFFFF;

struct BlockTable {
  std::mutex mutex;
  std::unordered_map<const void*, SIZE_T> sizes;
};

BlockTable& Blocks() {
  static BlockTable table;
  return table;
}

bool IsBlock(const void* address) {
  BlockTable& table = Blocks();
  std::lock_guard lock(table.mutex);
  return table.sizes.contains(address);
}

}  // namespace

int LiveGlobalBlocks() {
  BlockTable& table = Blocks();
  std::lock_guard lock(table.mutex);
  return static_cast<int>(table.sizes.size());
}

int64_t GlobalBlockBytes(const void* address) {
  BlockTable& table = Blocks();
  std::lock_guard lock(table.mutex);
  auto found = table.sizes.find(address);
  return found == table.sizes.end() ? -1 : static_cast<int64_t>(found->second);
}

}  // namespace panel::platform

using panel::platform::Blocks;
using panel::platform::IsBlock;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (auto fault = panel::platform::TakeFault("GlobalAlloc")) {
    SetLastError(*fault);
    return nullptr;
  }
  if ((flags & ~GMEM_ZEROINIT) != GMEM_FIXED) {
    SetLastError(ERROR_INVALID_PARAMETER);  // only fixed blocks are provided
    return nullptr;
  }
  if (bytes > panel::platform::kLargestBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A block of 0 bytes is a valid, distinct block.
  SIZE_T allocated = bytes == 0 ? 1 : bytes;
  void* block = (flags & GMEM_ZEROINIT) ? std::calloc(1, allocated) : std::malloc(allocated);
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto& table = Blocks();
  std::lock_guard lock(table.mutex);
  table.sizes[block] = bytes;
  return block;
}

LPVOID GlobalLock(HGLOBAL memory) {
  if (!IsBlock(memory)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return memory;
}

HGLOBAL GlobalHandle(LPCVOID address) {
  if (!IsBlock(address)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return const_cast<void*>(address);
}

BOOL GlobalUnlock(HGLOBAL memory) {
  // A fixed block has no lock count: it is never left locked.
  SetLastError(IsBlock(memory) ? NO_ERROR : ERROR_INVALID_HANDLE);
  return FALSE;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  if (!memory) return nullptr;
  auto& table = Blocks();
  {
    std::lock_guard lock(table.mutex);
    if (table.sizes.erase(memory) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return memory;
    }
  }
  std::free(memory);
  return nullptr;
}
