// SPDX-License-Identifier: MIT
#include "host/serve/client_message.h"

#include <charconv>
#include <vector>

namespace panel::serve {

namespace {

// Turns one text line from a page into a ClientMessage, or into the reason it was refused.
// DecodeClientMessage bounds the length, splits the line at spaces, lets the first word decide how
// many numbers must follow, and hands each number with its range to Number. Number accepts a word
// only when from_chars consumes all of it, so "12a", "+5" and a value too big for int64_t all give
// nullopt.
std::optional<int64_t> Number(std::string_view word, int64_t least, int64_t most) {
  int64_t value = 0;
  const char* end = word.data() + word.size();
  const auto [stop, error] = std::from_chars(word.data(), end, value);
  if (error != std::errc() || stop != end || value < least || value > most) return std::nullopt;
  return value;
}

}  // namespace

DecodedMessage DecodeClientMessage(std::string_view text) {
  if (text.size() > kMostClientMessageBytes)
    return {std::nullopt, "a message of " + std::to_string(text.size()) + " bytes (at most " +
                              std::to_string(kMostClientMessageBytes) + ")"};
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    // After the last word find returns npos; the min turns that into the end of the text.
    const size_t end = std::min(text.find(' ', at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  if (words.empty()) return {std::nullopt, "an empty message"};
  ClientMessage message;
  size_t numbers = 0;
  if (words[0] == "down") {
    message.kind = ClientMessage::Kind::Down;
    numbers = 3;
  } else if (words[0] == "move") {
    message.kind = ClientMessage::Kind::Move;
    numbers = 3;
  } else if (words[0] == "up") {
    message.kind = ClientMessage::Kind::Up;
    numbers = 1;
  } else if (words[0] == "hover") {
    message.kind = ClientMessage::Kind::Hover;
    numbers = 2;
  } else {
    return {std::nullopt, "an unknown message (down, move, up, hover)"};
  }
  // The exact count lets values be indexed below without further checks: "down 1 5" stops here
  // with 2 numbers, not 3.
  if (words.size() != numbers + 1)
    return {std::nullopt, "a message with " + std::to_string(words.size() - 1) + " numbers, not " +
                              std::to_string(numbers)};
  std::vector<int64_t> values;
  for (size_t i = 1; i < words.size(); ++i) {
    // Two numbers means hover, which has no pointer, so "hover -3 7" passes while "up -3" is
    // refused.
    const bool pointer = numbers != 2 && i == 1;
    const auto value = pointer ? Number(words[i], 0, INT32_MAX) : Number(words[i], -65535, 65535);
    if (!value) return {std::nullopt, "a number out of range or not a number"};
    values.push_back(*value);
  }
  if (numbers == 2) {
    message.x = static_cast<int32_t>(values[0]);
    message.y = static_cast<int32_t>(values[1]);
  } else {
    message.pointer = static_cast<uint32_t>(values[0]);
    if (numbers == 3) {
      message.x = static_cast<int32_t>(values[1]);
      message.y = static_cast<int32_t>(values[2]);
    }
  }
  return {message, ""};
}

}  // namespace panel::serve
