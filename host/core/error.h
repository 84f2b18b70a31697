// SPDX-License-Identifier: MIT
// The one exception type of the host core: a message a person can act on, naming what and where.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace panel {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Formats an id the way people write module ids and events: 0x1011C.
std::string Hex(uint32_t value);

// Outside text as a message may quote it: control bytes written as \xNN, and a long text cut to
// its first `longest` bytes (never inside a UTF-8 character), followed by "... (N bytes)".
std::string Excerpt(std::string_view text, size_t longest = 64);

}  // namespace panel
