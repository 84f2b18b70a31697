// SPDX-License-Identifier: MIT
// Slider ranges of the host variables, one row per variable.
#include "host/viewer/variable_ranges.h"

#include <algorithm>
#include <array>

namespace panel::viewer {

namespace {

struct RangeRow {
  uint32_t id;
  SliderRange range;
};

constexpr std::array kRanges = {
    RangeRow{2, {0, 2000 * 256.0}},           // ground elevation, 1/256 m
    RangeRow{40, {-127, 127}},                // lateral deviation, full scale
    RangeRow{41, {-127, 127}},                // glide-slope deviation
    RangeRow{45, {0, 360}},                   // selected course
    RangeRow{61, {0, 400}},                   // indicated airspeed, kt
    RangeRow{65, {-20 * 256.0, 20 * 256.0}},  // vertical speed, 1/256 m/s
    RangeRow{69, {-255, 255}},                // sideslip
    RangeRow{70, {-255, 255}},                // rate of turn
    RangeRow{73, {-100, 13000}},              // altitude, m
    RangeRow{74, {-300, 42000}},              // altitude, ft
    RangeRow{77, {-90, 90}},                  // pitch for the flight director
    RangeRow{78, {-90, 90}},                  // pitch for the sphere
    RangeRow{79, {0, 360}},                   // bank, 0..360 form
    RangeRow{80, {-180, 180}},                // bank
    RangeRow{81, {0, 360}},                   // heading
    RangeRow{103, {0, 1}},                    // autopilot master
    RangeRow{105, {0, 1}},
    RangeRow{106, {0, 1}},
    RangeRow{107, {0, 360}},  // selected heading
    RangeRow{108, {0, 1}},
    RangeRow{109, {0, 42000}},  // selected altitude, ft
    RangeRow{112, {0, 1}},
    RangeRow{113, {0, 1}},
    RangeRow{115, {0, 1}},
    RangeRow{116, {0, 400}},        // selected airspeed, kt
    RangeRow{120, {-6000, 6000}},   // selected vertical speed, ft/min
    RangeRow{128, {-4096, 16383}},  // throttle levers
    RangeRow{163, {-4096, 16383}},
    RangeRow{198, {-4096, 16383}},
    RangeRow{233, {-4096, 16383}},
    RangeRow{354, {0, 3}},  // marker beacon
};

constexpr bool SortedAndUnique() {
  for (size_t i = 1; i < kRanges.size(); ++i)
    if (kRanges[i - 1].id >= kRanges[i].id) return false;
  return true;
}
static_assert(SortedAndUnique(), "one range row per variable, by id");

}  // namespace

std::optional<SliderRange> SliderRangeOf(uint32_t id) {
  auto found = std::lower_bound(kRanges.begin(), kRanges.end(), id,
                                [](const RangeRow& row, uint32_t key) { return row.id < key; });
  if (found == kRanges.end() || found->id != id) return std::nullopt;
  return found->range;
}

}  // namespace panel::viewer
