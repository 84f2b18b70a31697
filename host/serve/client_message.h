// SPDX-License-Identifier: MIT
// What a page sends over its WebSocket: one short text line per message.
//   down ID X Y    pointer ID pressed at window pixel X, Y
//   move ID X Y    pointer ID moved (it drags what it pressed, wherever it goes)
//   up ID          pointer ID released (or cancelled)
//   hover X Y      where the mouse is, for the cursor of the area under it
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace panel::serve {

// No line a page sends is longer.
inline constexpr size_t kMostClientMessageBytes = 64;

struct ClientMessage {
  enum class Kind { Down, Move, Up, Hover };
  Kind kind = Kind::Hover;
  uint32_t pointer = 0;  // 0 .. 2^31 - 1
  int32_t x = 0;         // -65535 .. 65535
  int32_t y = 0;
};

// The message, or why it is not one (a bounded description, no outside bytes in it).
struct DecodedMessage {
  std::optional<ClientMessage> message;
  std::string problem;
};
DecodedMessage DecodeClientMessage(std::string_view text);

}  // namespace panel::serve
