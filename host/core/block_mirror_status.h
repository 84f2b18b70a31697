// SPDX-License-Identifier: MIT
// How the shared block's mirror through a broker stands, for the JSON state and the viewer: the
// mirror (host/mirror) publishes it, the front ends read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace panel {

struct BlockMirrorStatus {
  std::string broker;  // mqtt://HOST:PORT/NAME
  // "connecting" (not yet reached), "online", "offline" (lost; reconnecting with back-off)
  std::string state;
  uint64_t published = 0;  // words this host changed, sent to the broker
  uint64_t received = 0;   // words from the broker written into this host's block
  uint64_t refused = 0;    // messages that were not a valid word value, never written
  std::string lastRefused;
  std::string problem;  // why the broker was last not reached, if it was not
};

// The mirror's status, if this process mirrors its block.
std::optional<BlockMirrorStatus> CurrentBlockMirrorStatus();
// Where the status comes from: set by the mirror while it runs (a function safe to call from any
// thread), null when none runs.
using BlockMirrorStatusSource = std::optional<BlockMirrorStatus> (*)();
void SetBlockMirrorStatusSource(BlockMirrorStatusSource source);

}  // namespace panel
