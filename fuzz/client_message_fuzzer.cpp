// SPDX-License-Identifier: MIT
// Fuzzes the decoder of what a served page sends over its WebSocket: any bytes give a message or
// a reason, a message stays in its ranges, and its line decodes to itself again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/serve/client_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using panel::serve::ClientMessage;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const panel::serve::DecodedMessage decoded = panel::serve::DecodeClientMessage(text);
  if (!decoded.message) {
    if (decoded.problem.empty() || decoded.problem.size() > 200) std::abort();
    return 0;
  }
  const ClientMessage& m = *decoded.message;
  if (size > panel::serve::kMostClientMessageBytes || m.pointer > INT32_MAX || m.x < -65535 ||
      m.x > 65535 || m.y < -65535 || m.y > 65535)
    std::abort();
  std::string line;
  switch (m.kind) {
    case ClientMessage::Kind::Down:
      line = "down " + std::to_string(m.pointer) + " " + std::to_string(m.x) + " " +
             std::to_string(m.y);
      break;
    case ClientMessage::Kind::Move:
      line = "move " + std::to_string(m.pointer) + " " + std::to_string(m.x) + " " +
             std::to_string(m.y);
      break;
    case ClientMessage::Kind::Up:
      line = "up " + std::to_string(m.pointer);
      break;
    case ClientMessage::Kind::Hover:
      line = "hover " + std::to_string(m.x) + " " + std::to_string(m.y);
      break;
  }
  const panel::serve::DecodedMessage again = panel::serve::DecodeClientMessage(line);
  if (!again.message || again.message->kind != m.kind || again.message->pointer != m.pointer ||
      again.message->x != m.x || again.message->y != m.y)
    std::abort();
  return 0;
}
