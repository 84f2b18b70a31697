// SPDX-License-Identifier: MIT
// Fuzzes the protocol file reader with the feed's mapping: any text is either refused with an
// Error or read into sections whose mapping can be built.
#include <cstdint>
#include <string_view>

#include "host/core/error.h"
#include "host/feed/mapping.h"
#include "host/feed/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  try {
    const panel::feed::GenericProtocol protocol = panel::feed::ParseProtocol(text, "fuzz.xml");
    panel::feed::FeedMapping mapping(protocol.output);
    (void)mapping.FedVariables();
  } catch (const panel::Error&) {
  }
  return 0;
}
