// SPDX-License-Identifier: MIT
// FlightGear's generic protocol files: the chunks of the output and input sections, their types,
// formats and separators, read from the same file that FlightGear uses.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace panel::feed {

enum class ChunkType { Int, Bool, Float, Double, String };

// The most characters a chunk's format may ask for as its width or its precision; the printed
// field must fit one datagram's field.
inline constexpr size_t kWidestField = 100;

// How a chunk's value is printed: literal text around exactly one conversion.
struct ChunkFormat {
  std::string text;    // as written in the file, e.g. "%.3f"
  std::string prefix;  // literal text before the conversion, %% already turned into %
  std::string suffix;  // literal text after it
};

struct Chunk {
  std::string name;
  std::string node;  // the property path, e.g. /orientation/pitch-deg
  ChunkType type = ChunkType::Int;
  ChunkFormat format;
  double factor = 1.0;  // printed = offset + factor * property
  double offset = 0.0;
  int line = 0;  // of the <chunk> in the protocol file
};

struct ProtocolSection {
  bool present = false;
  std::vector<Chunk> chunks;
  std::string varSeparator;
  std::string lineSeparator;
  std::string preamble;
  std::string postamble;

  // The chunk that carries this property, or null.
  const Chunk* Find(std::string_view node) const;
  int IndexOf(std::string_view node) const;  // -1 when absent
};

struct GenericProtocol {
  std::filesystem::path file;
  ProtocolSection output;  // what FlightGear sends
  ProtocolSection input;   // what FlightGear reads
};

// Reads and checks a protocol file. Throws Error "FILE:LINE: what" for anything FlightGear would
// send garbage for or we could not read back: a binary section, an unknown type, a format that
// does not print its chunk's type, a missing node, fields that cannot be told apart.
GenericProtocol LoadProtocol(const std::filesystem::path& file);
GenericProtocol ParseProtocol(std::string_view xml, const std::string& fileName);

// Our own protocol file: PANEL_FEED_PROTOCOL, else the installed share/flightgear/panelhost.xml,
// else the one in the source tree.
std::filesystem::path DefaultProtocolFile();

std::string_view TypeName(ChunkType type);

}  // namespace panel::feed
