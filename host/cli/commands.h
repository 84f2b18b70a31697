// SPDX-License-Identifier: MIT
// The subcommands of panelhost; each returns the process exit code.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace panel::feed {
struct FeedSettings;
}  // namespace panel::feed

namespace panel::cli {

// Parses the command line; an exit code when the process ends here: 0 after --help, 2 for an
// unknown subcommand, a usage error or an environment the panel cannot run in.
std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv);

// Runs a subcommand with SIGINT and SIGTERM caught: a run they stop unwinds (gauges killed, the
// block released) and ends with 128 + the signal.
int Stoppable(const std::function<int()>& command);

// 0: ran and every expectation held; 1: an expectation failed; 2: the script or a module is bad.
// With a feed source, its records set the host variables before every pass. The pictures go to
// `outputs` when given (made when missing), else beside the script, except those of a script that
// ships with panelhost, which go to the current folder; a run that writes them elsewhere than
// beside the script says where.
int Run(const std::filesystem::path& script, bool printJson, bool traceServices,
        const feed::FeedSettings& feed, const std::filesystem::path& outputs = {});
int Info(const std::string& module);
// panelhost vars [--json]: the host variables, their units, signs and readers.
int Vars(bool json);
// panelhost block [show|get|set|toggle] [WORD] [VALUE]: the instrument block "KBX57" as a sibling
// instrument sees it. 0: done; 1: a change made while no instrument held the block (so it is
// gone again); 2: a bad word, value or action, or no block.
struct BlockRequest {
  std::string action;
  std::string word;
  std::string value;
  bool allWords = false;
  bool json = false;
};
int Block(const BlockRequest& request);
int Demo(const std::filesystem::path& outputFolder, const std::filesystem::path& script);

}  // namespace panel::cli
