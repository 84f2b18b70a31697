// SPDX-License-Identifier: MIT
// A program the tests run as a real process: in a folder, with a changed environment, its output
// caught in files, killed by its process id when it overstays.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace panel::test {

struct ProcessResult {
  int exitCode = -1;  // 128 + the signal for a process that a signal ended
  std::string out;
  std::string err;
};

struct StartedProcess {
  pid_t pid = -1;
  std::filesystem::path out, err;  // where its standard output and error go
};

// Starts `argv` (the program first) in `folder`, its output in files there named after
// `outputName` (".out", ".err"). Each entry of `environment` is "NAME=VALUE" to set a variable or
// "NAME" to take it away; with `input`, standard input reads that file. Throws when it cannot
// start.
StartedProcess StartProcess(const std::vector<std::string>& argv,
                            const std::filesystem::path& folder,
                            const std::vector<std::string>& environment = {},
                            const std::filesystem::path& input = {},
                            const std::string& outputName = ".process");

// Waits for it to end, killing it after `timeoutSeconds`, and collects what it wrote.
ProcessResult FinishProcess(const StartedProcess& process, double timeoutSeconds);

}  // namespace panel::test
