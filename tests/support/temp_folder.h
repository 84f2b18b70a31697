// SPDX-License-Identifier: MIT
// A fresh folder for one test under the system's temporary folder, removed with all it holds.
#pragma once

#include <filesystem>
#include <string>

namespace panel::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Writes `text` to the file `name` in the folder (its folders made as needed); returns its path.
  std::filesystem::path Write(const std::string& name, const std::string& text) const;

 private:
  std::filesystem::path path_;
};

// The whole of a file, or "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

}  // namespace panel::test
