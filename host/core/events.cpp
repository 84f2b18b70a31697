// SPDX-License-Identifier: MIT
// The events that move host variables.
#include "host/core/events.h"

#include <array>

namespace panel {

namespace {

struct EventTarget {
  uint32_t event;
  uint32_t variable;
};

constexpr std::array kEventTargets = {
    EventTarget{0x1011C, 128},  // engine 1 throttle
    EventTarget{0x1011D, 163},  // engine 2
    EventTarget{0x1011E, 198},  // engine 3
    EventTarget{0x1011F, 233},  // engine 4
};

}  // namespace

std::optional<uint32_t> VariableSetBy(uint32_t eventId) {
  for (const EventTarget& target : kEventTargets)
    if (target.event == eventId) return target.variable;
  return std::nullopt;
}

}  // namespace panel
