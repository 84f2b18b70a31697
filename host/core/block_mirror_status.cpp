// SPDX-License-Identifier: MIT
#include "host/core/block_mirror_status.h"

#include <atomic>

namespace panel {

namespace {

// Keeps one process-wide status function, loaded once per query so that a switch to null cannot
// fall between test and call.
std::atomic<BlockMirrorStatusSource> source{nullptr};

}  // namespace

std::optional<BlockMirrorStatus> CurrentBlockMirrorStatus() {
  const BlockMirrorStatusSource current = source.load();
  return current ? current() : std::nullopt;
}

void SetBlockMirrorStatusSource(BlockMirrorStatusSource current) { source.store(current); }

}  // namespace panel
