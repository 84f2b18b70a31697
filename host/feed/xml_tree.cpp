// SPDX-License-Identifier: MIT
// Reading XML into the element tree with expat.
#include "host/feed/xml_tree.h"

#include <expat.h>

#include <fstream>
#include <sstream>

#include "host/core/error.h"
#include "host/core/library_on_demand.h"
#include "host/core/regular_file.h"

namespace panel::feed {

// Turns XML text into a tree of elements that own their children and know their lines, and looks
// up children by name. ReadXmlFile loads the bytes and hands them to ParseXml, which runs expat
// with one Builder shared by the callbacks. OnStart attaches an element and pushes it on the open
// stack, OnText appends to the innermost open element, and OnEnd pops it. A refusal inside a
// callback is noted in the Builder and thrown only after expat has returned. Attributes are not
// kept.
const XmlElement* XmlElement::Child(std::string_view childName) const {
  for (const auto& child : children)
    if (child->name == childName) return child.get();
  return nullptr;
}

namespace {

// expat is opened the first time a protocol file is read: no other command maps it.
// clang-format off
#define PANEL_EXPAT_CALLS(X) \
  X(XML_ErrorString) \
  X(XML_GetCurrentLineNumber) \
  X(XML_GetErrorCode) \
  X(XML_Parse) \
  X(XML_ParserCreate) \
  X(XML_ParserFree) \
  X(XML_SetCharacterDataHandler) \
  X(XML_SetElementHandler) \
  X(XML_SetUserData) \
  X(XML_StopParser)
// clang-format on

struct ExpatCalls {
  PANEL_EXPAT_CALLS(PANEL_CALL_POINTER)
};

LibraryOnDemand expatLibrary("libexpat.so.1", "cannot read protocol files");

PANEL_CALLS_LOADER(ExpatCalls, Expat, expatLibrary, PANEL_EXPAT_CALLS)

// Far deeper than any protocol needs, and shallow enough that the tree, whose elements own their
// children, is destroyed without exhausting the stack.
constexpr size_t kDeepestNesting = 256;

struct Builder {
  XML_Parser parser;
  std::unique_ptr<XmlElement> root;
  // Path from the root to the innermost open element. The raw pointers stay valid while the
  // children vectors grow, because the elements sit on the heap behind unique_ptr.
  std::vector<XmlElement*> open;
  std::string problem;  // why the builder stopped the parser
  int problemLine = 0;
};

void OnStart(void* data, const XML_Char* name, const XML_Char**) {
  auto& builder = *static_cast<Builder*>(data);
  if (builder.open.size() >= kDeepestNesting) {
    builder.problem = "elements nested deeper than " + std::to_string(kDeepestNesting);
    builder.problemLine = static_cast<int>(Expat().XML_GetCurrentLineNumber(builder.parser));
    Expat().XML_StopParser(builder.parser, XML_FALSE);
    return;
  }
  auto element = std::make_unique<XmlElement>();
  element->name = name;
  element->line = static_cast<int>(Expat().XML_GetCurrentLineNumber(builder.parser));
  XmlElement* raw = element.get();
  if (builder.open.empty())
    builder.root = std::move(element);
  else
    builder.open.back()->children.push_back(std::move(element));
  builder.open.push_back(raw);
}

void OnEnd(void* data, const XML_Char*) {
  auto& builder = *static_cast<Builder*>(data);
  if (!builder.open.empty()) builder.open.pop_back();
}

// expat may deliver one run of text in several calls, so the pieces are appended. Text before and
// after a child element ends up joined in the parent.
void OnText(void* data, const XML_Char* text, int length) {
  auto& builder = *static_cast<Builder*>(data);
  if (!builder.open.empty()) builder.open.back()->text.append(text, static_cast<size_t>(length));
}

}  // namespace

std::unique_ptr<XmlElement> ParseXml(std::string_view text, const std::string& fileName) {
  if (text.size() > (1u << 24)) throw Error(fileName + ": too large for a protocol file");
  try {
    Expat();
  } catch (const Error& error) {
    throw Error(fileName + ": " + error.what());
  }
  Builder builder{Expat().XML_ParserCreate(nullptr), nullptr, {}, {}, 0};
  if (!builder.parser) throw Error(fileName + ": out of memory for the XML parser");
  Expat().XML_SetUserData(builder.parser, &builder);
  Expat().XML_SetElementHandler(builder.parser, OnStart, OnEnd);
  Expat().XML_SetCharacterDataHandler(builder.parser, OnText);
  const bool parsed = Expat().XML_Parse(builder.parser, text.data(), static_cast<int>(text.size()),
                                        XML_TRUE) == XML_STATUS_OK;
  std::string problem;
  if (!parsed && !builder.problem.empty())
    problem = fileName + ":" + std::to_string(builder.problemLine) + ": " + builder.problem;
  else if (!parsed)
    problem = fileName + ":" + std::to_string(Expat().XML_GetCurrentLineNumber(builder.parser)) +
              ": " + Expat().XML_ErrorString(Expat().XML_GetErrorCode(builder.parser));
  Expat().XML_ParserFree(builder.parser);
  if (!parsed) throw Error(problem);
  if (!builder.root) throw Error(fileName + ": no XML element");
  return std::move(builder.root);
}

std::unique_ptr<XmlElement> ReadXmlFile(const std::filesystem::path& file) {
  // A missing file is said as it always was; a FIFO or a folder is named for what it is.
  std::string problem;
  const std::optional<std::string> text = TryReadRegularFile(file, problem);
  if (!text)
    throw Error(file.string() + ": cannot open the protocol file" +
                (problem.starts_with("it is ") ? ": " + problem : ""));
  return ParseXml(*text, file.string());
}

}  // namespace panel::feed
