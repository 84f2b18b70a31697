// SPDX-License-Identifier: MIT
// panelhost vars: every host variable the gauges read, with its unit, sign and reader.
#include <iostream>
#include <nlohmann/json.hpp>

#include "host/cli/commands.h"
#include "host/core/variables.h"

namespace panel::cli {

// Both forms walk KnownVariables in its own order and return 0. The JSON form writes every key
// even when its text is empty, so a consumer can count on them; the text form leaves out empty
// parts and does not print movesWith.
int Vars(bool json) {
  if (json) {
    // Starting from array() makes an empty table print as [] rather than null, and ordered_json
    // keeps the keys in the order they are set below.
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const VariableInfo& info : KnownVariables()) {
      nlohmann::ordered_json row;
      row["id"] = info.id;
      row["role"] = info.role;
      row["unit"] = info.unit;
      row["type"] = info.type == VariableType::Flags ? "flags" : "number";
      row["readBy"] = info.readBy;
      row["positive"] = info.positive;
      // Copied into a vector so that it serialises as a JSON array of ids, [] when there are none.
      row["movesWith"] = std::vector<uint32_t>(info.movesWith.begin(), info.movesWith.end());
      row["together"] = info.together;
      rows.push_back(std::move(row));
    }
    std::cout << rows.dump(2) << "\n";
    return 0;
  }
  std::cout << "Host variables: set ID VALUE in a script, expect var ID VALUE. The gauges read "
               "them as given; nothing moves one with another, so a script sets together what "
               "the simulator moves together.\n";
  for (const VariableInfo& info : KnownVariables()) {
    std::cout << "\n" << info.id << "  " << info.role;
    if (!info.unit.empty()) std::cout << "  [" << info.unit << "]";
    if (info.type == VariableType::Flags) std::cout << "  flag word (hex allowed: 0x48)";
    std::cout << "\n";
    if (!info.readBy.empty()) std::cout << "    read by    " << info.readBy << "\n";
    if (!info.positive.empty()) std::cout << "    positive   " << info.positive << "\n";
    if (!info.together.empty()) std::cout << "    together   " << info.together << "\n";
  }
  return 0;
}

}  // namespace panel::cli
