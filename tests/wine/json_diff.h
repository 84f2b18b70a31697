// SPDX-License-Identifier: MIT
// Differences between two JSON states, numbers within a tolerance: one line per difference, with
// its path ("gauges.Vexo_EADI.elements.FdRollBar.x: 7.5 here, 7.4 there").
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace wine_test {

// Numbers agree when they differ by at most `tolerance` times the larger magnitude (or 1).
std::vector<std::string> JsonDifferences(const nlohmann::ordered_json& here,
                                         const nlohmann::ordered_json& there,
                                         double tolerance = 1e-9);

}  // namespace wine_test
