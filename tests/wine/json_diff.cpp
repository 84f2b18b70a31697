// SPDX-License-Identifier: MIT
// A walk of two JSON values side by side.
#include "tests/wine/json_diff.h"

#include <algorithm>
#include <cmath>

namespace wine_test {

namespace {

using Json = nlohmann::ordered_json;

// Descends both values together, carrying the path so far, and appends one line per mismatch to a
// list shared by the whole recursion. A mismatch of type or array length ends that branch only,
// and its siblings are still compared.
void Walk(const Json& here, const Json& there, const std::string& path, double tolerance,
          std::vector<std::string>& differences) {
  const std::string where = path.empty() ? "(top)" : path;
  // Comes before the type check because the library keeps integers and floats as different types;
  // 1 and 1.0 must agree.
  if (here.is_number() && there.is_number()) {
    const double a = here.get<double>(), b = there.get<double>();
    // With a tolerance of 1e-9, 1000 and 1000.0000005 agree, as 5e-7 is below 1e-6. The floor of 1
    // keeps values near zero from needing an exact match.
    if (std::abs(a - b) > tolerance * std::max({1.0, std::abs(a), std::abs(b)}))
      differences.push_back(where + ": " + here.dump() + " here, " + there.dump() + " there");
    return;
  }
  if (here.type() != there.type()) {
    differences.push_back(where + ": " + here.dump() + " here, " + there.dump() + " there");
    return;
  }
  if (here.is_object()) {
    for (const auto& [key, value] : here.items()) {
      const std::string inner = path.empty() ? key : path + "." + key;
      if (!there.contains(key))
        differences.push_back(inner + ": " + value.dump() + " here, missing there");
      else
        Walk(value, there.at(key), inner, tolerance, differences);
    }
    // Keys in both objects were walked above, so this pass reports only those missing here.
    for (const auto& [key, value] : there.items())
      if (!here.contains(key))
        differences.push_back((path.empty() ? key : path + "." + key) + ": missing here, " +
                              value.dump() + " there");
    return;
  }
  if (here.is_array()) {
    if (here.size() != there.size()) {
      differences.push_back(where + ": " + std::to_string(here.size()) + " entries here, " +
                            std::to_string(there.size()) + " there");
      return;
    }
    for (size_t i = 0; i < here.size(); ++i)
      Walk(here[i], there[i], path + "[" + std::to_string(i) + "]", tolerance, differences);
    return;
  }
  if (here != there)
    differences.push_back(where + ": " + here.dump() + " here, " + there.dump() + " there");
}

}  // namespace

std::vector<std::string> JsonDifferences(const Json& here, const Json& there, double tolerance) {
  std::vector<std::string> differences;
  Walk(here, there, "", tolerance, differences);
  return differences;
}

}  // namespace wine_test
