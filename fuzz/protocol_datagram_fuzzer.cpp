// SPDX-License-Identifier: MIT
// Fuzzes a protocol and a datagram together: the input is a protocol file, then after its closing
// </PropertyList> the datagram, decoded with that protocol if it was accepted.
#include <cstdint>
#include <string_view>

#include "fuzz/datagram_support.h"
#include "host/core/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  constexpr std::string_view kEnd = "</PropertyList>";
  const size_t end = input.find(kEnd);
  if (end == std::string_view::npos) return 0;
  const std::string_view xml = input.substr(0, end + kEnd.size());
  const std::string_view datagram = input.substr(end + kEnd.size());
  try {
    const panel::feed::GenericProtocol protocol = panel::feed::ParseProtocol(xml, "fuzz.xml");
    panel::feed::FeedMapping mapping(protocol.output);
    panel::fuzz::Decode(protocol.output, mapping, datagram, 1.0e9);
    panel::fuzz::Decode(protocol.output, mapping, datagram, 1.0e9 + 0.05);
  } catch (const panel::Error&) {
  }
  return 0;
}
