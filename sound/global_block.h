// SPDX-License-Identifier: MIT
// Fixed global memory blocks as the sound code keeps them: allocated, locked, and freed by address.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// The address of a new fixed block, or null when none can be had.
inline void* AllocateGlobalBlock(uint32_t bytes, UINT flags) {
  HGLOBAL handle = GlobalAlloc(flags, bytes);
  return handle ? GlobalLock(handle) : nullptr;
}

// Frees a block by its address; a null address is ignored.
inline void FreeGlobalBlock(void* address) {
  if (!address) return;
  HGLOBAL handle = GlobalHandle(address);
  GlobalUnlock(handle);
  GlobalFree(handle);
}
