// SPDX-License-Identifier: MIT
// Names and numbers close to a mistyped one, for the "did you mean" of error messages.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace panel {

// Edits (insert, delete, change, swap of neighbours) from one word to the other; case counts
// as no difference.
size_t EditDistance(std::string_view a, std::string_view b);

// The known names within a few edits of `wrong`, nearest first (at most `most`).
std::vector<std::string> NearestNames(std::string_view wrong, std::span<const std::string> known,
                                      size_t most = 3);

// " (did you mean X?)" or " (did you mean X or Y?)" for the nearest names, or "" when none is
// near.
std::string DidYouMean(std::string_view wrong, std::span<const std::string> known);

// The known numbers next to `wrong`: the nearest below and the nearest above, as far as they
// exist.
std::vector<uint32_t> NeighbourIds(uint32_t wrong, std::span<const uint32_t> known);

}  // namespace panel
