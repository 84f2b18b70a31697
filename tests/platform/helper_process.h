// SPDX-License-Identifier: MIT
// A helper binary run as a real child process, talked to line by line through pipes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace panel::testing {

class HelperProcess {
 public:
  explicit HelperProcess(std::vector<std::string> arguments,
                         std::vector<std::string> environment = {}) {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(toChild[0], 0);
      ::dup2(fromChild[1], 1);
      for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
      std::vector<char*> argv;
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    output_ = ::fdopen(fromChild[0], "r");
  }
  ~HelperProcess() {
    if (input_ >= 0) ::close(input_);
    if (output_) std::fclose(output_);
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Sends one command and returns the helper's one-line answer ("" if it has gone).
  std::string Ask(const std::string& command) {
    std::string line = command + "\n";
    if (::write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    return ReadLine();
  }

  std::string ReadLine() {
    char buffer[512];
    if (!output_ || !std::fgets(buffer, sizeof buffer, output_)) return "";
    std::string answer(buffer);
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
  }

  void KillHard() {
    ::kill(pid_, SIGKILL);
    Wait();
  }

  // The exit code, or -1 when the helper did not exit normally.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  FILE* output_ = nullptr;
  bool waited_ = false;
};

}  // namespace panel::testing
