// SPDX-License-Identifier: MIT
// A protocol file read into a small element tree that remembers the line of every element.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace panel::feed {

struct XmlElement {
  std::string name;
  std::string text;  // the character data directly inside, untrimmed
  int line = 0;
  std::vector<std::unique_ptr<XmlElement>> children;

  // The first child of that name, or null.
  const XmlElement* Child(std::string_view childName) const;
};

// Parses the file with expat. Throws Error "FILE:LINE: what" for a missing file or bad XML.
std::unique_ptr<XmlElement> ReadXmlFile(const std::filesystem::path& file);
std::unique_ptr<XmlElement> ParseXml(std::string_view text, const std::string& fileName);

}  // namespace panel::feed
