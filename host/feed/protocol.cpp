// SPDX-License-Identifier: MIT
// Reading a generic protocol file: sections, chunks, separators and the formats' conversions.
#include "host/feed/protocol.h"

#include <array>
#include <cerrno>
#include <cstdlib>

#include "host/core/error.h"
#include "host/core/install_layout.h"
#include "host/feed/xml_tree.h"

namespace panel::feed {

// Turns the XML of a generic protocol file into a GenericProtocol and refuses one whose records
// could not be read back. LoadProtocol and ParseProtocol differ only in where the XML comes from;
// both end in ProtocolFrom, which passes the output and input elements to SectionFrom. That
// function resolves separators, types, formats and numbers through the small helpers, which raise
// their errors with the file and line held in a Where. The first problem throws, so a caller gets
// a checked protocol or none at all.
const Chunk* ProtocolSection::Find(std::string_view node) const {
  const int index = IndexOf(node);
  // The pointer reaches into the chunks vector, so it is valid only while the section lives and
  // its chunks are not added to or moved.
  return index < 0 ? nullptr : &chunks[static_cast<size_t>(index)];
}

// Paths are compared character by character, without normalising. If two chunks carry the same
// property, the first one wins.
int ProtocolSection::IndexOf(std::string_view node) const {
  for (size_t i = 0; i < chunks.size(); ++i)
    if (chunks[i].node == node) return static_cast<int>(i);
  return -1;
}

std::string_view TypeName(ChunkType type) {
  switch (type) {
    case ChunkType::Int:
      return "int";
    case ChunkType::Bool:
      return "bool";
    case ChunkType::Float:
      return "float";
    case ChunkType::Double:
      return "double";
    case ChunkType::String:
      return "string";
  }
  // Reached only by a value outside the enumeration, because every enumerator returns above.
  return "?";
}

namespace {

// Keeps a reference to the file name, so a Where must not outlive that string. SectionFrom builds
// them on its own parameter, which outlasts them.
struct Where {
  const std::string& file;
  int line;
  std::string At() const { return file + ":" + std::to_string(line) + ": "; }
};

// Text made of blanks alone comes back empty, so callers can treat it like a missing value.
std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  // Without this return, substr would get npos as its start and throw std::out_of_range.
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// FlightGear's escapes in separators, preambles and postambles.
std::string Unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept. The same test keeps the ++i
    // below inside the text.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'f':
        out += '\f';
        break;
      case 'v':
        out += '\v';
        break;
      case '\\':
        out += '\\';
        break;
      // An unknown escape keeps its backslash, so \q stays the same two characters.
      default:
        out += '\\';
        out += text[i];
    }
  }
  return out;
}

// Tries three readings in turn: blanks alone are taken literally, then a named separator, then
// text with escapes. So "tab" and "\t" both give one tab character, and " , " is trimmed to ",". A
// missing element gives an empty string, which SectionFrom accepts as long as no second chunk
// needs separating.
std::string Separator(const XmlElement* element) {
  if (!element) return {};
  std::string value = Trimmed(element->text);
  if (value.empty()) return element->text;  // a blank written as itself
  constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kNamed = {{
      {"newline", "\n"},
      {"tab", "\t"},
      {"space", " "},
      {"formfeed", "\f"},
      {"carriagereturn", "\r"},
      {"verticaltab", "\v"},
  }};
  for (const auto& [name, separator] : kNamed)
    if (value == name) return std::string(separator);
  return Unescaped(value);
}

// A missing or empty <type> means int. Names are matched with their case, so "Int" is refused.
ChunkType TypeFrom(const std::string& name, const Where& where) {
  if (name.empty() || name == "int") return ChunkType::Int;
  if (name == "bool") return ChunkType::Bool;
  if (name == "float") return ChunkType::Float;
  if (name == "double") return ChunkType::Double;
  if (name == "string") return ChunkType::String;
  throw Error(where.At() + "chunk type \"" + name +
              "\" is not one of int, bool, float, double, string");
}

double NumberFrom(const XmlElement* element, double fallback, const char* what,
                  const Where& where) {
  if (!element) return fallback;
  const std::string text = Trimmed(element->text);
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old value would be
  // mistaken for a new failure.
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  // The number must use up the whole text, so "1.5x" is refused. Empty text needs its own test:
  // strtod converts nothing there and leaves end on the terminator, which looks like success.
  if (text.empty() || *end != '\0' || errno == ERANGE)
    throw Error(where.At() + what + " \"" + text + "\" is not a number");
  return value;
}

// Splits a printf format into literal text and its one conversion, and checks that the
// conversion prints the chunk's type: FlightGear passes the value as that type, so a "%d" on a
// float sends garbage.
ChunkFormat FormatFrom(const std::string& text, ChunkType type, const std::string& chunkName,
                       const Where& where) {
  ChunkFormat format{text, {}, {}};
  bool converted = false;
  auto problem = [&](const std::string& what) {
    return Error(where.At() + "chunk \"" + chunkName + "\": format \"" + text + "\" " + what);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    // Literal text goes to the prefix until the conversion has been seen and to the suffix
    // afterwards: "alt=%.1f ft" gives "alt=" and " ft".
    std::string& literal = converted ? format.suffix : format.prefix;
    if (text[i] != '%') {
      literal += text[i];
      continue;
    }
    // Handled before the check for a second conversion, so "%d%%" is accepted and gets the suffix
    // "%".
    if (i + 1 < text.size() && text[i + 1] == '%') {
      literal += '%';
      ++i;
      continue;
    }
    if (converted) throw problem("has more than one conversion");
    size_t j = i + 1;
    while (j < text.size() && std::string_view("-+ #0").find(text[j]) != std::string_view::npos)
      ++j;
    // A width or precision is read without overflow: beyond the widest field it is refused.
    auto count = [&](const char* what) {
      // The limit is tested after each digit. The value is at most 100 before the next one is
      // added, so it never passes 1009 and cannot overflow, however many digits follow.
      size_t value = 0;
      for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
        value = value * 10 + static_cast<size_t>(text[j] - '0');
        if (value > kWidestField)
          throw problem("asks for a " + std::string(what) + " over " +
                        std::to_string(kWidestField) + " characters, more than a field holds");
      }
    };
    count("width");
    if (j < text.size() && text[j] == '.') {
      ++j;
      count("precision");
    }
    // printf ignores an l before a floating conversion, so "%lf" passes for float and double.
    // Before d or s it changes the argument type expected, so the cases below refuse it.
    const bool longModifier = j < text.size() && text[j] == 'l';
    if (longModifier) ++j;
    // Catches formats such as "%", "%5." and "%l", which stop before their conversion letter.
    if (j >= text.size()) throw problem("ends inside a conversion");
    const char conversion = text[j];
    const bool floating = std::string_view("fFeEgGaA").find(conversion) != std::string_view::npos;
    const bool integral = conversion == 'd' || conversion == 'i';
    switch (type) {
      case ChunkType::Float:
      case ChunkType::Double:
        if (!floating)
          throw problem("does not print a " + std::string(TypeName(type)) +
                        ": FlightGear would send garbage; use a %f, %e or %g conversion");
        break;
      case ChunkType::Int:
      case ChunkType::Bool:
        if (!integral || longModifier)
          throw problem("does not print an " + std::string(TypeName(type)) +
                        "; use a %d conversion");
        break;
      case ChunkType::String:
        if (conversion != 's' || longModifier) throw problem("does not print a string; use %s");
        break;
    }
    converted = true;
    // j stands on the conversion letter; the loop's own ++i then steps past it, and what follows
    // becomes the suffix.
    i = j;
  }
  if (!converted) throw problem("has no conversion, so the value is never sent");
  return format;
}

// A null element gives a section with present false, which is how ProtocolFrom tells a missing
// section from one without chunks.
ProtocolSection SectionFrom(const XmlElement* element, const std::string& file) {
  ProtocolSection section;
  if (!element) return section;
  section.present = true;
  const Where where{file, element->line};
  if (const XmlElement* binary = element->Child("binary_mode");
      binary && Trimmed(binary->text) == "true")
    throw Error(Where{file, binary->line}.At() +
                "binary mode is not supported; set <binary_mode>false</binary_mode>");
  section.varSeparator = Separator(element->Child("var_separator"));
  section.lineSeparator = Separator(element->Child("line_separator"));
  if (const XmlElement* preamble = element->Child("preamble"))
    section.preamble = Unescaped(preamble->text);
  if (const XmlElement* postamble = element->Child("postamble"))
    section.postamble = Unescaped(postamble->text);

  for (const auto& child : element->children) {
    if (child->name != "chunk") continue;
    const Where at{file, child->line};
    Chunk chunk;
    chunk.line = child->line;
    if (const XmlElement* name = child->Child("name")) chunk.name = Trimmed(name->text);
    // The chunk is not in the vector yet, hence the + 1: an unnamed third chunk becomes "#3". The
    // name is settled first because the errors below quote it.
    if (chunk.name.empty()) chunk.name = "#" + std::to_string(section.chunks.size() + 1);
    const XmlElement* node = child->Child("node");
    if (node) chunk.node = Trimmed(node->text);
    if (chunk.node.empty())
      throw Error(at.At() + "chunk \"" + chunk.name + "\" names no <node> property");
    const XmlElement* type = child->Child("type");
    // The type must be known before the format is read, since FormatFrom checks the conversion
    // against it.
    chunk.type = TypeFrom(type ? Trimmed(type->text) : std::string(), at);
    const XmlElement* format = child->Child("format");
    // A missing <format> means "%d", so a float, double or string chunk has to bring its own or be
    // refused. The error points at the <format> line when there is one, else at the chunk.
    chunk.format = FormatFrom(format ? Trimmed(format->text) : std::string("%d"), chunk.type,
                              chunk.name, format ? Where{file, format->line} : at);
    chunk.factor = NumberFrom(child->Child("factor"), 1.0, "factor", at);
    chunk.offset = NumberFrom(child->Child("offset"), 0.0, "offset", at);
    // ParseRecord divides by the factor to recover the property. With 0 every property value would
    // print as the offset alone.
    if (chunk.factor == 0.0)
      throw Error(at.At() + "chunk \"" + chunk.name + "\": factor 0 sends no value");
    section.chunks.push_back(std::move(chunk));
  }
  // A single chunk needs no separator, because ParseRecord then takes the whole record as its
  // field.
  if (section.chunks.size() > 1 && section.varSeparator.empty())
    throw Error(where.At() + "no <var_separator>: the fields of a record cannot be told apart");
  return section;
}

GenericProtocol ProtocolFrom(const XmlElement& root, const std::string& fileName) {
  const XmlElement* generic = root.Child("generic");
  if (root.name != "PropertyList" || !generic)
    throw Error(fileName + ":" + std::to_string(root.line) +
                ": not a generic protocol file (expected <PropertyList><generic>)");
  GenericProtocol protocol;
  protocol.file = fileName;
  protocol.output = SectionFrom(generic->Child("output"), fileName);
  protocol.input = SectionFrom(generic->Child("input"), fileName);
  // One section is enough, so users of the result must look at present before relying on either.
  if (!protocol.output.present && !protocol.input.present)
    throw Error(fileName + ":" + std::to_string(generic->line) +
                ": neither an <output> nor an <input> section");
  return protocol;
}

}  // namespace

// The tree is needed only during this expression; the protocol holds its own strings and nothing
// in it points back into the XML.
GenericProtocol ParseProtocol(std::string_view xml, const std::string& fileName) {
  return ProtocolFrom(*ParseXml(xml, fileName), fileName);
}

GenericProtocol LoadProtocol(const std::filesystem::path& file) {
  return ProtocolFrom(*ReadXmlFile(file), file.string());
}

// The environment variable wins over the installed file. Neither path is checked for existence
// here.
std::filesystem::path DefaultProtocolFile() {
  if (const char* fromEnvironment = std::getenv("PANEL_FEED_PROTOCOL")) return fromEnvironment;
  return ShareFolder() / "flightgear/panelhost.xml";
}

}  // namespace panel::feed
