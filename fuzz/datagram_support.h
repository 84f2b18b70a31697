// SPDX-License-Identifier: MIT
// What the datagram fuzzers share: one datagram decoded as the feed decodes it, record by record,
// into host values, with the checks every decoded record must pass.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/feed/mapping.h"
#include "host/feed/protocol.h"
#include "host/feed/record_parser.h"

namespace panel::fuzz {

inline void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "feed decoder fault: %s\n", what);
    std::abort();
  }
}

inline void Decode(const feed::ProtocolSection& section, feed::FeedMapping& mapping,
                   std::string_view datagram, double time) {
  for (std::string_view text : feed::SplitRecords(section, datagram)) {
    const feed::ParsedRecord parsed = feed::ParseRecord(section, text);
    if (!parsed.Ok()) {
      Require(parsed.fields.empty(), "a refused record kept fields");
      continue;
    }
    Require(parsed.fields.size() == section.chunks.size(), "not one field per chunk");
    Require(text.find('\0') == std::string_view::npos, "a record holding a NUL was taken");
    // The feed refuses a record whose conversion overflows, as it does here.
    (void)feed::FirstNotFinite(mapping.Convert(parsed, time));
  }
}

}  // namespace panel::fuzz
