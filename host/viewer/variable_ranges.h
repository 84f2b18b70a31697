// SPDX-License-Identifier: MIT
// The slider range of each host variable the gauges read: the span a panel designer moves it over.
#pragma once

#include <cstdint>
#include <optional>

namespace panel::viewer {

struct SliderRange {
  double lowest;
  double highest;
};

// None for variables that have no natural span (the slider then drags freely).
std::optional<SliderRange> SliderRangeOf(uint32_t id);

}  // namespace panel::viewer
