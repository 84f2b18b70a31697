// Test support: temporary folders and panelhost as a child process.
#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace panel::test {

PanelOptions TestOptions(bool recordServiceCalls) {
  PanelOptions options;
  options.recordServiceCalls = recordServiceCalls;
  options.gaugePath = {kGaugeDir};
  return options;
}

TempFolder::TempFolder() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("panel-host-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::Write(const std::string& name, const std::string& text) const {
  const std::filesystem::path file = path_ / name;
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

namespace {

std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ProcessResult RunPanelhost(const std::vector<std::string>& arguments,
                           const std::filesystem::path& folder,
                           const std::vector<std::string>& changes) {
  const std::filesystem::path outFile = folder / ".stdout";
  const std::filesystem::path errFile = folder / ".stderr";
  std::vector<std::string> argv = {kPanelhost.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> argPointers;
  for (std::string& argument : argv) argPointers.push_back(argument.data());
  argPointers.push_back(nullptr);

  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable) environment.push_back(*variable);
  std::vector<std::string> allChanges = {"PANEL_GAUGE_PATH=" + kGaugeDir.string()};
  allChanges.insert(allChanges.end(), changes.begin(), changes.end());
  for (const std::string& change : allChanges) {
    const std::string name = change.substr(0, change.find('='));
    std::erase_if(environment, [&](const std::string& variable) {
      return variable.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (change.find('=') != std::string::npos) environment.push_back(change);
  }
  std::vector<char*> envPointers;
  for (std::string& variable : environment) envPointers.push_back(variable.data());
  envPointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0].c_str(), &actions, nullptr, argPointers.data(),
                                  envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ProcessResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = Slurp(outFile);
  result.err = Slurp(errFile);
  return result;
}

}  // namespace panel::test
