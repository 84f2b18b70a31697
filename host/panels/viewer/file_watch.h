// SPDX-License-Identifier: MIT
// Files the panel viewer reloads when they change: their last change times, looked at on demand.
#pragma once

#include <filesystem>
#include <map>
#include <vector>

namespace panel::panels {

class FileWatch {
 public:
  // Watches exactly these files from now on; a file missing now counts as changed when it appears.
  void Watch(const std::vector<std::filesystem::path>& files);
  // The watched files whose change time differs from the last look; remembers the new times.
  std::vector<std::filesystem::path> Changed();

 private:
  std::map<std::filesystem::path, std::filesystem::file_time_type> times_;
};

}  // namespace panel::panels
