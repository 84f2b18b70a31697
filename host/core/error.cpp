// SPDX-License-Identifier: MIT
// Quoting outside text in messages without flooding or garbling the terminal.
#include "host/core/error.h"

#include <cstdio>

namespace panel {

std::string Excerpt(std::string_view text, size_t longest) {
  size_t kept = text.size();
  if (kept > longest) {
    kept = longest;
    while (kept > 0 && (static_cast<unsigned char>(text[kept]) & 0xC0) == 0x80) --kept;
  }
  std::string excerpt;
  for (const char c : text.substr(0, kept)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      excerpt += escaped;
    } else {
      excerpt += c;
    }
  }
  if (kept < text.size()) excerpt += "... (" + std::to_string(text.size()) + " bytes)";
  return excerpt;
}

}  // namespace panel
