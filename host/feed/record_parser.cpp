// SPDX-License-Identifier: MIT
// Splitting records into fields and parsing each by its chunk's type and format.
#include "host/feed/record_parser.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace panel::feed {

namespace {

// Cuts received text into records and each record into one value per chunk, as a ProtocolSection
// lays them out. SplitRecords returns views into the caller's text, which must outlive them, and
// ParseRecord takes one such record at a time. Each field loses its format's literal text, is
// parsed by its chunk's type and then has offset and factor undone. The values gather in a local
// vector that is moved into the result only after the last field passes, so a refused record
// carries a problem and no fields.
std::string_view WithoutBlanks(std::string_view text) {
  while (!text.empty() && std::string_view(" \t\r\n").find(text.front()) != std::string_view::npos)
    text.remove_prefix(1);
  while (!text.empty() && std::string_view(" \t\r\n").find(text.back()) != std::string_view::npos)
    text.remove_suffix(1);
  return text;
}

bool ParseDouble(std::string_view text, double& value) {
  // The copy supplies the terminating NUL that strtod needs and a string_view does not promise.
  const std::string copy(WithoutBlanks(text));
  if (copy.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(copy.c_str(), &end);
  // strtod also reads "nan" and "inf", which isfinite turns away. On failure value may already
  // have been overwritten.
  return *end == '\0' && errno != ERANGE && std::isfinite(value);
}

bool ParseInteger(std::string_view text, double& value) {
  const std::string copy(WithoutBlanks(text));
  if (copy.empty()) return false;
  char* end = nullptr;
  errno = 0;
  // Base 10 is fixed, so a zero-padded "010" is ten and not octal eight.
  const long long whole = std::strtoll(copy.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE) return false;
  value = static_cast<double>(whole);
  return true;
}

std::string Quoted(std::string_view text) {
  constexpr size_t kShown = 40;
  std::string shown(text.substr(0, kShown));
  // Control characters would break up a one-line message. The cast keeps bytes from 0x80 up, which
  // are negative where char is signed, from being replaced too.
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return "\"" + shown + (text.size() > kShown ? "...\"" : "\"");
}

}  // namespace

std::vector<std::string_view> SplitRecords(const ProtocolSection& section, std::string_view text) {
  if (!section.preamble.empty() && text.starts_with(section.preamble))
    text.remove_prefix(section.preamble.size());
  if (!section.postamble.empty() && text.ends_with(section.postamble))
    text.remove_suffix(section.postamble.size());
  std::vector<std::string_view> records;
  // An empty separator would be found at position 0 and remove nothing, so the loop below would
  // never end; a newline stands in for it.
  const std::string_view separator =
      section.lineSeparator.empty() ? std::string_view("\n") : section.lineSeparator;
  while (!text.empty()) {
    const size_t end = text.find(separator);
    const std::string_view piece = text.substr(0, end);
    // Blanks are ignored only for this test. The piece is kept untrimmed because spaces may belong
    // to a string field.
    if (!WithoutBlanks(piece).empty()) records.push_back(piece);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + separator.size());
  }
  return records;
}

ParsedRecord ParseRecord(const ProtocolSection& section, std::string_view record) {
  ParsedRecord parsed;
  // Splitting at "\n" leaves the "\r" of a "\r\n" ending behind. Only line ends go, so a last
  // string field keeps its trailing spaces.
  while (!record.empty() && (record.back() == '\n' || record.back() == '\r'))
    record.remove_suffix(1);
  if (section.chunks.empty()) {
    parsed.problem = "the protocol's section has no chunks to read it by";
    return parsed;
  }
  // The C library's number readers stop at a NUL, so "4\0junk" would pass as 4.
  if (record.find('\0') != std::string_view::npos) {
    parsed.problem = "holds a NUL byte";
    return parsed;
  }
  std::vector<std::string_view> pieces;
  // With one chunk the whole record is the field, even if the separator's text occurs in it.
  if (section.chunks.size() == 1 || section.varSeparator.empty()) {
    pieces.push_back(record);
  } else {
    std::string_view rest = record;
    for (;;) {
      const size_t end = rest.find(section.varSeparator);
      // Empty fields count: with a comma as separator, "1,2," gives three pieces, the last one
      // empty, and fails against two chunks.
      pieces.push_back(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + section.varSeparator.size());
    }
  }
  if (pieces.size() != section.chunks.size()) {
    parsed.problem = std::to_string(pieces.size()) + " fields where the protocol has " +
                     std::to_string(section.chunks.size()) + " chunks";
    return parsed;
  }
  std::vector<FieldValue> fields(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Chunk& chunk = section.chunks[i];
    std::string_view piece = pieces[i];
    auto refuse = [&](const std::string& why) {
      parsed.problem = "field " + std::to_string(i + 1) + " (" + chunk.name + ") " +
                       Quoted(pieces[i]) + " " + why;
    };
    // A width such as "%8.2f" pads numbers with blanks, which must go before the prefix is
    // compared. In strings they are part of the value.
    if (chunk.type != ChunkType::String) piece = WithoutBlanks(piece);
    // The length test stops prefix and suffix from sharing characters: with "x" as both, the piece
    // "x" passes the first two tests but is shorter than 2, and the removals below would overrun
    // it.
    if (!piece.starts_with(chunk.format.prefix) || !piece.ends_with(chunk.format.suffix) ||
        piece.size() < chunk.format.prefix.size() + chunk.format.suffix.size()) {
      refuse("does not match the format \"" + chunk.format.text + "\"");
      return parsed;
    }
    piece.remove_prefix(chunk.format.prefix.size());
    piece.remove_suffix(chunk.format.suffix.size());
    FieldValue& field = fields[i];
    double printed = 0.0;
    switch (chunk.type) {
      case ChunkType::String:
        field.text = std::string(piece);
        continue;
      case ChunkType::Bool:
        // Bool fields may hold the words or a whole number; anything else falls through to the
        // integer reading.
        if (WithoutBlanks(piece) == "true") {
          field.number = 1.0;
          continue;
        }
        if (WithoutBlanks(piece) == "false") {
          field.number = 0.0;
          continue;
        }
        [[fallthrough]];
      case ChunkType::Int:
        if (!ParseInteger(piece, printed)) {
          refuse("is not a whole number");
          return parsed;
        }
        break;
      case ChunkType::Float:
      case ChunkType::Double:
        if (!ParseDouble(piece, printed)) {
          refuse("is not a finite number");
          return parsed;
        }
        break;
    }
    // Undoes printed = offset + factor * property: with offset 10 and factor 2, a printed 30 gives
    // (30 - 10) / 2 = 10. Bools skip this, so their chunk's factor and offset have no effect.
    field.number =
        chunk.type == ChunkType::Bool ? printed : (printed - chunk.offset) / chunk.factor;
    // A finite number can still overflow here, for example 1e300 divided by a factor of 1e-10.
    if (!std::isfinite(field.number)) {
      refuse("is out of range after the chunk's factor and offset");
      return parsed;
    }
  }
  parsed.fields = std::move(fields);
  return parsed;
}

}  // namespace panel::feed
