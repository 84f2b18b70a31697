// SPDX-License-Identifier: MIT
// Names of the shared block's words.
#include "host/core/shared_block.h"

#include <array>

namespace panel {

namespace {

constexpr std::array kBlockWords = {
    BlockWord{"fdOn", 20},
    BlockWord{"fdHeadingSelect", 24},
    BlockWord{"altitudeReadoutSelect", 28},
};

}  // namespace

std::span<const BlockWord> BlockWords() { return kBlockWords; }

std::optional<size_t> BlockWordOffset(std::string_view name) {
  for (const BlockWord& word : kBlockWords)
    if (word.name == name) return word.offset;
  return std::nullopt;
}

}  // namespace panel
