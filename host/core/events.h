// SPDX-License-Identifier: MIT
// Simulator events the host applies, and the record of every event a gauge sent.
#pragma once

#include <cstdint>
#include <optional>

namespace panel {

struct SentEvent {
  uint32_t id;
  int32_t value;
};

// The variable an event sets to its value: the four engines' throttle events set the four
// throttle lever positions. None for events the host only records.
std::optional<uint32_t> VariableSetBy(uint32_t eventId);

}  // namespace panel
