// SPDX-License-Identifier: MIT
// Test programs as real processes, through posix_spawn.
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/support/temp_folder.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace panel::test {

namespace {

std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable) environment.push_back(*variable);
  for (const std::string& change : changes) {
    // The "=" keeps the match to the whole name: "PATH" gives "PATH=", which does not match
    // "PATHEXT=...". Without an "=" in the change, find returns npos and substr takes the whole
    // text.
    const std::string prefix = change.substr(0, change.find('=')) + "=";
    // Old entries go before the new one is added, so the name does not appear twice.
    std::erase_if(environment, [&](const std::string& variable) {
      return variable.compare(0, prefix.size(), prefix) == 0;
    });
    if (change.find('=') != std::string::npos) environment.push_back(change);
  }
  return environment;
}

// The pointers lead into `texts`, which must outlive them unchanged; the null at the end marks
// where the list stops for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

StartedProcess StartProcess(const std::vector<std::string>& argv,
                            const std::filesystem::path& folder,
                            const std::vector<std::string>& environment,
                            const std::filesystem::path& input, const std::string& outputName) {
  StartedProcess process{-1, folder / (outputName + ".out"), folder / (outputName + ".err")};
  // Copies, because posix_spawn wants pointers to non-const characters; they live until the call
  // is done.
  std::vector<std::string> arguments = argv;
  std::vector<std::string> variables = ChangedEnvironment(environment);
  std::vector<char*> argumentPointers = Pointers(arguments);
  std::vector<char*> variablePointers = Pointers(variables);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, process.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, process.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  // File actions run in the order they were added, so relative output and input paths are opened
  // from the caller's folder before the child moves to its own.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  const int spawned = posix_spawn(&process.pid, arguments.front().c_str(), &actions, nullptr,
                                  argumentPointers.data(), variablePointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error and does not set errno; the actions are already destroyed when
  // this throws.
  if (spawned != 0) throw std::runtime_error("cannot start " + arguments.front());
  return process;
}

ProcessResult FinishProcess(const StartedProcess& process, double timeoutSeconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs, so this polls every 2 ms until it
  // returns the child's id.
  while (waitpid(process.pid, &status, WNOHANG) != process.pid) {
    if (std::chrono::steady_clock::now() > end) {
      kill(process.pid, SIGKILL);
      // Waits without WNOHANG to reap the killed child and get its status, which gives exit code
      // 128 + 9 = 137.
      waitpid(process.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ProcessResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Read after the process has ended, so what it wrote itself is complete.
  result.out = ReadFile(process.out);
  result.err = ReadFile(process.err);
  return result;
}

}  // namespace panel::test
