// SPDX-License-Identifier: MIT
// Starting Wine with posix_spawn in the test prefix's environment.
#include "tests/wine/wine_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Starts a program under Wine with its output sent to two files, waits for it up to a time limit,
// and returns the exit code with the files' text. RunWine does this in one call through a
// WineProcess, whose constructor spawns the child and whose Wait polls it and reads the files.
// pid_ is the shared state: it is positive only while a child is still to be reaped, and the
// destructor relies on that to decide whether to kill.
extern char** environ;

namespace wine_test {

namespace {

// Copies this process's environment except for the names set here, so none appears twice, and
// leaves out both display variables so that the child is not pointed at the user's screen.
std::vector<std::string> WineEnvironment() {
  const std::vector<std::pair<std::string, std::string>> settings = {
      {"WINEPREFIX", WINE_PREFIX_DIR},
      {"HOME", WINE_HOME_DIR},
      {"WINEDEBUG", "-all"},
      {"WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"},
      {"PANEL_GAUGE_PATH", WINDOWS_GAUGE_DIR},
  };
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string line = *entry;
    const std::string key = line.substr(0, line.find('='));
    bool replaced = key == "DISPLAY" || key == "WAYLAND_DISPLAY";
    for (const auto& [name, value] : settings) replaced = replaced || key == name;
    if (!replaced) environment.push_back(line);
  }
  for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
  return environment;
}

}  // namespace

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Finished::Describe() const {
  return "exit code " + std::to_string(exitCode) + "\n--- stdout:\n" + out.substr(0, 4000) +
         "\n--- stderr:\n" + err.substr(0, 4000);
}

WineProcess::WineProcess(const std::string& name, const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder)
    : outFile_(folder / (name + ".out")), errFile_(folder / (name + ".err")) {
  std::vector<std::string> command = {WINE_PROGRAM};
  command.insert(command.end(), arguments.begin(), arguments.end());
  // argv and envp hold pointers into the strings of command and environment, so those vectors must
  // stay unchanged until posix_spawn returns. Each list ends with a null pointer.
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = WineEnvironment();
  std::vector<char*> envp;
  for (std::string& line : environment) envp.push_back(line.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child performs these actions in the order added. The output files are opened before the
  // change of folder, because a relative folder path would no longer lead to them afterwards.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  const int failed = posix_spawn(&pid_, WINE_PROGRAM, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so strerror takes that and not errno.
  if (failed != 0) {
    pid_ = -1;
    throw std::runtime_error(std::string("cannot start " WINE_PROGRAM ": ") +
                             std::strerror(failed));
  }
}

// Waiting after the kill reaps the child, so no zombie remains.
WineProcess::~WineProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Returns when the child ends or the limit passes. A second call finds pid_ at -1, skips the loop
// and returns exit code -1 with the files' text.
Finished WineProcess::Wait(double seconds) {
  Finished finished;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (pid_ > 0) {
    // WNOHANG makes this return 0 while the child runs, so the time limit below can be checked.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      if (WIFEXITED(status)) finished.exitCode = WEXITSTATUS(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      finished.err = "(killed after " + std::to_string(seconds) + " s)\n";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  finished.out = ReadFile(outFile_);
  // Appended, so that the note about a kill stays in front of the program's own errors.
  finished.err += ReadFile(errFile_);
  return finished;
}

Finished RunWine(const std::string& name, const std::vector<std::string>& arguments,
                 const std::filesystem::path& folder, double seconds) {
  WineProcess process(name, arguments, folder);
  return process.Wait(seconds);
}

}  // namespace wine_test
