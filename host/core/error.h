// The one exception type of the host core: a message a person can act on, naming what and where.
#pragma once

#include <stdexcept>
#include <string>

namespace panel {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Formats an id the way people write module ids and events: 0x1011C.
std::string Hex(uint32_t value);

}  // namespace panel
