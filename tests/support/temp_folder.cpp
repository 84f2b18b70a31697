// SPDX-License-Identifier: MIT
// Temporary folders of the tests.
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace panel::test {

// Makes a uniquely named directory through mkdtemp, keeps its path as the root for files that
// tests write, and deletes the whole tree on destruction.
TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "panel-test-XXXXXX").string();
  // mkdtemp replaces the X's inside the string's own buffer, so pattern holds the real name only
  // after this call.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder like " + pattern);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // Passing an error_code selects the overload that reports a failed removal there instead of
  // throwing from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::Write(const std::string& name, const std::string& text) const {
  const std::filesystem::path file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace panel::test
