// SPDX-License-Identifier: MIT
// panelhost block: read, set and toggle the shared instrument block like a sibling instrument.
#include <charconv>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "host/cli/commands.h"
#include "host/core/error.h"
#include "host/core/named_block.h"
#include "host/core/nearest.h"
#include "host/core/state_json.h"

namespace panel::cli {

namespace {

// A word by its name or its byte offset (a multiple of 4 inside the block).
size_t WordOffset(const std::string& word) {
  // A known name is tried first; otherwise the whole text must be a decimal offset. "28" is
  // accepted as 28, while "30" is refused because it is not a multiple of 4, "28x" because text is
  // left over, and "-4" because an unsigned parse takes no sign.
  if (auto offset = BlockWordOffset(word)) return *offset;
  size_t offset = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), offset);
  if (error == std::errc() && end == word.data() + word.size() && offset % 4 == 0 &&
      offset < kSharedBlockSize)
    return offset;
  // Reached only when both readings failed: the names are gathered here for the error alone, once
  // as a printed list and once as candidates for a suggestion.
  std::string names;
  std::vector<std::string> known;
  for (const BlockWord& row : BlockWords()) {
    names += std::string(row.name) + ", ";
    known.emplace_back(row.name);
  }
  throw Error("unknown block word \"" + word + "\"" + DidYouMean(word, known) + " (" + names +
              "or a byte offset 0, 4, ... 32)");
}

// Takes both the signed and the unsigned way of writing a word: -1, 4294967295 and 0xFFFFFFFF give
// the same 32 bits. The 64-bit intermediate holds both ranges until the check has passed.
uint32_t WordValue(const std::string& text) {
  int64_t value = 0;
  // A bare "0x" is too short to count as hex; it is then read as decimal, stops at the x and is
  // refused.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.data() + (hex ? 2 : 0);
  auto [end, error] = std::from_chars(begin, text.data() + text.size(), value, hex ? 16 : 10);
  if (error != std::errc() || end != text.data() + text.size() || value < INT32_MIN ||
      value > UINT32_MAX)
    throw Error("block value \"" + text + "\" is not a 32-bit integer");
  return static_cast<uint32_t>(value);
}

// An empty result means the word has no name; Print relies on that to skip the word or to label it
// another way.
std::string NameAt(size_t offset) {
  for (const BlockWord& word : BlockWords())
    if (word.offset == offset) return std::string(word.name);
  return "";
}

void Print(const NamedBlock& block, bool allWords, bool json) {
  if (json) {
    // The ordered object keeps the words in the order of their offsets instead of sorting them by
    // key.
    nlohmann::ordered_json words;
    for (size_t offset = 0; offset < kSharedBlockSize; offset += 4) {
      std::string name = NameAt(offset);
      if (name.empty() && !allWords) continue;
      words[name.empty() ? std::to_string(offset) : name] = block.ReadWord(offset);
    }
    std::cout << JsonText(words) << "\n";
    return;
  }
  for (size_t offset = 0; offset < kSharedBlockSize; offset += 4) {
    std::string name = NameAt(offset);
    if (name.empty() && !allWords) continue;
    // The cast shows the word as signed, so 0xFFFFFFFF prints as -1.
    std::cout << std::left << std::setw(22) << (name.empty() ? "-" : name) << std::right
              << std::setw(3) << offset << "  " << static_cast<int32_t>(block.ReadWord(offset))
              << "\n";
  }
}

}  // namespace

int Block(const BlockRequest& request) {
  try {
    std::unique_ptr<NamedBlock> block = NamedBlock::Open();
    // Decides at the end whether a block that nobody else holds is a failure or just a note.
    const bool changes = request.action == "set" || request.action == "toggle";
    // A word or value the action does not take is a mistake, never silently dropped.
    auto takesNo = [&](const std::string& extra, const char* usage) {
      if (!extra.empty())
        throw Error("\"" + Excerpt(extra) + "\" is one argument too many: " + usage);
    };
    // "set" is absent here because it takes both arguments; an unknown action passes through to
    // the error that closes the next chain.
    if (request.action.empty() || request.action == "show") {
      takesNo(request.word, "block [show] [--all] [--json]");
    } else if (request.action == "get" || request.action == "toggle") {
      takesNo(request.value, request.action == "get" ? "block get WORD" : "block toggle WORD");
    }
    if (request.action.empty() || request.action == "show") {
      Print(*block, request.allWords, request.json);
    } else if (request.action == "get") {
      if (request.word.empty()) throw Error("block get needs a WORD");
      std::cout << static_cast<int32_t>(block->ReadWord(WordOffset(request.word))) << "\n";
    } else if (request.action == "set") {
      if (request.word.empty() || request.value.empty()) throw Error("block set needs WORD VALUE");
      const size_t offset = WordOffset(request.word);
      // Word and value are both parsed before the write, so a bad one leaves the block unchanged.
      block->WriteWord(offset, WordValue(request.value));
    } else if (request.action == "toggle") {
      if (request.word.empty()) throw Error("block toggle needs a WORD");
      const size_t offset = WordOffset(request.word);
      block->WriteWord(offset, ToggledSwitchWord(block->ReadWord(offset)));
      // Reads the word again, so the output is what the block holds after the toggle.
      std::cout << static_cast<int32_t>(block->ReadWord(offset)) << "\n";
    } else {
      throw Error(
          "unknown block action \"" + request.action + "\"" +
          DidYouMean(request.action, std::vector<std::string>{"show", "get", "set", "toggle"}) +
          " (show, get, set, toggle)");
    }
    // The note goes to stderr, which keeps it out of a value or JSON that a caller reads from
    // stdout.
    if (!block->ExistedBefore()) {
      std::cerr << "panelhost block: no instrument holds the block \"" << block->Name() << "\""
                << (changes ? "; the change ended with this command" : "; it reads all zero")
                << "\n";
      return changes ? 1 : 0;
    }
    return 0;
  } catch (const Error& error) {
    std::cerr << "panelhost block: " << error.what() << "\n";
    return 2;
  }
}

}  // namespace panel::cli
