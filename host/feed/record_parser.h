// SPDX-License-Identifier: MIT
// Reading one record of a generic protocol's output back into its chunks' property values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/feed/protocol.h"

namespace panel::feed {

// A chunk's property value: numbers undone from the chunk's factor and offset; strings as sent.
struct FieldValue {
  double number = 0.0;
  std::string text;
};

struct ParsedRecord {
  std::vector<FieldValue> fields;  // one per chunk, in chunk order; empty when refused
  std::string problem;             // why the record was refused; empty when it parsed
  bool Ok() const { return problem.empty(); }
};

// The records in one datagram or recorded line: a preamble or postamble (which FlightGear writes
// once, at the start and end of a stream) taken off, split at the
// line separator, empty pieces dropped.
std::vector<std::string_view> SplitRecords(const ProtocolSection& section, std::string_view text);

// Every field must parse whole as its chunk's type, and there must be exactly one per chunk: a
// record is taken entirely or not at all.
ParsedRecord ParseRecord(const ProtocolSection& section, std::string_view record);

}  // namespace panel::feed
