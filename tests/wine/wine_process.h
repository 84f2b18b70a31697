// SPDX-License-Identifier: MIT
// Windows programs run under Wine from the tests: the environment of the test prefix, output
// kept in files, a time limit.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace wine_test {

struct Finished {
  int exitCode = -1;  // -1: killed at the time limit or ended by a signal
  std::string out;
  std::string err;
  std::string Describe() const;  // exit code and both outputs, for failure messages
};

// A Wine process started in `folder`; its output goes to files there named after `name`.
class WineProcess {
 public:
  WineProcess(const std::string& name, const std::vector<std::string>& arguments,
              const std::filesystem::path& folder);
  ~WineProcess();  // kills a process still running
  WineProcess(const WineProcess&) = delete;
  WineProcess& operator=(const WineProcess&) = delete;

  Finished Wait(double seconds);

 private:
  pid_t pid_ = -1;
  std::filesystem::path outFile_;
  std::filesystem::path errFile_;
};

// Starts and waits in one.
Finished RunWine(const std::string& name, const std::vector<std::string>& arguments,
                 const std::filesystem::path& folder, double seconds = 60);

std::string ReadFile(const std::filesystem::path& file);

}  // namespace wine_test
