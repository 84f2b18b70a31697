// SPDX-License-Identifier: MIT
// Edit distance and the nearest names and ids for error messages.
#include "host/core/nearest.h"

#include <algorithm>
#include <cctype>

namespace panel {

namespace {
// No name of a module, command or word runs longer than this.
constexpr size_t kLongestNearName = 256;
}  // namespace

size_t EditDistance(std::string_view a, std::string_view b) {
  auto same = [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  };
  // Three rows of the table: two back for the swap of neighbouring letters.
  std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = same(a[i - 1], b[j - 1]) ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
        current[j] = std::min(current[j], before[j - 2] + 1);
    }
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[b.size()];
}

std::vector<std::string> NearestNames(std::string_view wrong, std::span<const std::string> known,
                                      size_t most) {
  // A third of the word may be wrong, at least two letters (one in a word of three or fewer):
  // enough for a dropped or swapped letter, not so much that every short name matches.
  const size_t allowed = wrong.size() <= 3 ? 1 : std::max<size_t>(2, wrong.size() / 3);
  std::vector<std::pair<size_t, std::string>> near;
  // The distance is at least the difference in length, so a name that much shorter or longer is
  // never near, and a word of a whole line's length (outside input) costs nothing to refuse.
  if (wrong.size() > kLongestNearName) return {};
  for (const std::string& name : known) {
    const size_t longer = std::max(wrong.size(), name.size());
    const size_t shorter = std::min(wrong.size(), name.size());
    if (longer - shorter > allowed) continue;
    const size_t distance = EditDistance(wrong, name);
    if (distance <= allowed && !name.empty()) near.emplace_back(distance, name);
  }
  std::stable_sort(near.begin(), near.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> names;
  for (const auto& [distance, name] : near) {
    if (names.size() == most) break;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::string DidYouMean(std::string_view wrong, std::span<const std::string> known) {
  const std::vector<std::string> names = NearestNames(wrong, known);
  if (names.empty()) return "";
  std::string text = " (did you mean ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text + "?)";
}

std::vector<uint32_t> NeighbourIds(uint32_t wrong, std::span<const uint32_t> known) {
  const uint32_t* below = nullptr;
  const uint32_t* above = nullptr;
  for (const uint32_t& id : known) {
    if (id < wrong && (!below || id > *below)) below = &id;
    if (id > wrong && (!above || id < *above)) above = &id;
  }
  std::vector<uint32_t> ids;
  if (below) ids.push_back(*below);
  if (above) ids.push_back(*above);
  return ids;
}

}  // namespace panel
