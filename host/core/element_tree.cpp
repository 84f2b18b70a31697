// SPDX-License-Identifier: MIT
// Flattening and name resolution of a gauge's element tree.
#include "host/core/element_tree.h"

#include <charconv>
#include <set>
#include <unordered_map>

#include "host/core/error.h"
#include "host/core/nearest.h"

namespace panel {

namespace {

// Deeper than any panel a person draws, shallow enough to stop a child list that loops.
constexpr int kDeepestTree = 64;
// A child list ends with a null pointer. This stops the walk through one that lacks it: 4096
// children pass, a further one throws.
constexpr int kWidestChildList = 4096;

// The whole text must be the number: "-3" passes, while "3x", "+3", " 3" and an empty text fail.
bool ParseInt(std::string_view text, int& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// The constructor refuses a kind that is not listed here, so a new kind needs a case both here and
// in KindName.
bool IsKnownKind(int32_t kind) {
  switch (kind) {
    case StaticImage:
    case Needle:
    case Text:
    case Slider:
    case Icon:
    case Sprite:
      return true;
  }
  return false;
}

std::string_view KindName(int32_t kind) {
  switch (kind) {
    case StaticImage:
      return "image";
    case Needle:
      return "needle";
    case Text:
      return "text";
    case Slider:
      return "slider";
    case Icon:
      return "icon";
    case Sprite:
      return "sprite";
  }
  return "unknown";
}

// Walks the tree first, numbering each element and naming it "#N", then lays the map's names over
// those. Any fault throws, so a tree that exists has passed all the checks.
ElementTree::ElementTree(ElementHeader* root, const GaugeNameMap* names) {
  if (!root) throw Error("the gauge's element list holds no root element");
  std::set<const ElementHeader*> seen;
  // The lambda receives itself as `self`, since it cannot call itself by its own name.
  auto visit = [&](auto& self, ElementHeader* element, int parent, int depth) -> void {
    // Numbers run from 1, parent before children: a root with children A and B, where A has a
    // child C, gives root 1, A 2, C 3, B 4. entries_[number - 1] is thus the element, which
    // Resolve relies on.
    const int number = static_cast<int>(entries_.size()) + 1;
    if (depth > kDeepestTree)
      throw Error("element tree is deeper than " + std::to_string(kDeepestTree) + " at element #" +
                  std::to_string(number));
    // Catches both an element shared by two parents and a loop, before its children are walked
    // again.
    if (!seen.insert(element).second)
      throw Error("element #" + std::to_string(number) + " stands in the tree more than once");
    if (!IsKnownKind(element->kind))
      throw Error("element #" + std::to_string(number) + " has unknown kind " +
                  std::to_string(element->kind));
    // Appended rather than "#" + text: GCC 12 at -O3 takes the insert that operator+ makes for
    // an overlapping copy (-Wrestrict).
    std::string name = "#";
    name += std::to_string(number);
    entries_.push_back({element, number, parent, depth, std::move(name)});
    if (!element->children) return;
    for (int i = 0; element->children[i]; ++i) {
      if (i >= kWidestChildList)
        throw Error("child list of element #" + std::to_string(number) + " has no end");
      self(self, element->children[i], number, depth + 1);
    }
  };
  // The root's parent is 0, which is no element's number.
  visit(visit, root, 0, 0);

  if (!names || !names->elements) return;
  if (names->elementCount < 0) throw Error("name map has a negative element count");
  std::set<std::string_view> used;
  for (int32_t i = 0; i < names->elementCount; ++i) {
    const ElementName& row = names->elements[i];
    TreeEntry* entry = nullptr;
    // At most one entry can match, as the walk refused repeated elements.
    for (TreeEntry& candidate : entries_)
      if (candidate.element == row.element) entry = &candidate;
    const std::string_view name = row.name ? row.name : "";
    if (!entry)
      throw Error("name map names \"" + std::string(name) + "\", which is not in the tree");
    // A leading '#' or '@' is reserved: Resolve would read such a name as a number or a position
    // and never reach it.
    if (name.empty() || name.front() == '#' || name.front() == '@')
      throw Error("name map gives element #" + std::to_string(entry->number) + " the name \"" +
                  std::string(name) + "\"");
    if (!used.insert(name).second)
      throw Error("name map gives the name \"" + std::string(name) + "\" twice");
    entry->name = name;
  }
}

// Null for an element outside this tree; otherwise a pointer into the tree's own entries, valid no
// longer than they are.
const TreeEntry* ElementTree::Find(const ElementHeader* element) const {
  for (const TreeEntry& entry : entries_)
    if (entry.element == element) return &entry;
  return nullptr;
}

// The first character picks the form: '#' a tree number, '@' a position, anything else an exact
// name. A number still works for an element the map has named.
const TreeEntry& ElementTree::Resolve(std::string_view reference) const {
  if (reference.starts_with('#')) {
    int number = 0;
    if (!ParseInt(reference.substr(1), number))
      throw Error("\"" + Excerpt(reference) + "\" is not a tree number like #3");
    if (number < 1 || number > static_cast<int>(entries_.size()))
      throw Error("no element " + Excerpt(reference) + ": the tree has " +
                  std::to_string(entries_.size()) + " elements");
    return entries_[number - 1];
  }
  if (reference.starts_with('@')) {
    const std::string_view position = reference.substr(1);
    const size_t comma = position.find(',');
    int x = 0, y = 0;
    if (comma == std::string_view::npos || !ParseInt(position.substr(0, comma), x) ||
        !ParseInt(position.substr(comma + 1), y))
      throw Error("\"" + Excerpt(reference) + "\" is not a position like @135,16");
    const TreeEntry* match = nullptr;
    std::string all;
    for (const TreeEntry& entry : entries_) {
      // Compares the position stored in the element itself, with no parent's offset added.
      if (entry.element->position.x != x || entry.element->position.y != y) continue;
      // Goes on after the first match so that the error can list every candidate.
      all += (all.empty() ? "" : ", ") + entry.name;
      if (match) {
        continue;
      }
      match = &entry;
    }
    if (!match) throw Error("no element at " + Excerpt(reference));
    // With a single match the list is just its name; a second one adds a comma and makes them
    // differ.
    if (all != match->name) throw Error("several elements at " + Excerpt(reference) + ": " + all);
    return *match;
  }
  std::vector<std::string> names;
  for (const TreeEntry& entry : entries_) {
    if (entry.name == reference) return entry;
    // Collected only to suggest a near match should none be equal.
    names.push_back(entry.name);
  }
  throw Error("no element named \"" + Excerpt(reference) + "\"" + DidYouMean(reference, names));
}

}  // namespace panel
