// SPDX-License-Identifier: MIT
// A gauge's element tree flattened into tree order (which is drawing order), with element names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/gauge.h"

namespace panel {

struct TreeEntry {
  ElementHeader* element = nullptr;
  int number = 0;  // 1-based tree number
  int parent = 0;  // tree number of the parent, 0 for the root
  int depth = 0;
  std::string name;  // from the module's name map, else "#N"
};

class ElementTree {
 public:
  // Walks the tree below root; a malformed tree (an element twice, an unknown kind, absurd depth)
  // throws Error.
  ElementTree(ElementHeader* root, const GaugeNameMap* names);

  const std::vector<TreeEntry>& Entries() const { return entries_; }
  const TreeEntry* Find(const ElementHeader* element) const;

  // An element by its name, by tree number "#N" or by position "@x,y"; throws Error saying why no
  // single element matches.
  const TreeEntry& Resolve(std::string_view reference) const;

 private:
  std::vector<TreeEntry> entries_;
};

// The kind's name as people and the JSON state say it: "image", "needle", "text", ...
std::string_view KindName(int32_t kind);
bool IsKnownKind(int32_t kind);

}  // namespace panel
