// SPDX-License-Identifier: MIT
// Fuzzes the UDP record decoder: one datagram, decoded with each shipped protocol file as the
// feed decodes what arrives on its socket.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "fuzz/datagram_support.h"

namespace {

struct Decoder {
  panel::feed::GenericProtocol protocol;
  panel::feed::FeedMapping mapping;
};

std::vector<std::unique_ptr<Decoder>>& Decoders() {
  static std::vector<std::unique_ptr<Decoder>> decoders = [] {
    std::vector<std::unique_ptr<Decoder>> made;
    for (const char* file : {PANEL_FUZZ_OUR_PROTOCOL, PANEL_FUZZ_FIXTURE_PROTOCOL}) {
      panel::feed::GenericProtocol protocol = panel::feed::LoadProtocol(file);
      panel::feed::FeedMapping mapping(protocol.output);
      made.push_back(std::make_unique<Decoder>(Decoder{std::move(protocol), std::move(mapping)}));
    }
    return made;
  }();
  return decoders;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view datagram(reinterpret_cast<const char*>(bytes), size);
  for (const auto& decoder : Decoders())
    panel::fuzz::Decode(decoder->protocol.output, decoder->mapping, datagram, 1.0e9);
  return 0;
}
