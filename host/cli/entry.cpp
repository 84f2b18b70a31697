// SPDX-License-Identifier: MIT
// What every subcommand shares at its entry: the command line checked, the environment checked,
// and a stop by signal turned into its exit code.
#include <filesystem>
#include <iostream>
#include <new>

#include "host/cli/commands.h"
#include "host/core/error.h"
#include "host/core/platform_link.h"
#include "host/core/stop_signal.h"

namespace panel::cli {

std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
  // CLI11 reports an unknown first word as a missing subcommand.
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.starts_with('-')) continue;
    std::string names;
    bool known = false;
    for (const CLI::App* subcommand : app.get_subcommands([](CLI::App*) { return true; })) {
      known = known || subcommand->check_name(word);
      names += (names.empty() ? "" : ", ") + subcommand->get_name();
    }
    if (!known) {
      std::cerr << "panelhost: unknown subcommand \"" << Excerpt(word) << "\" (" << names
                << "); panelhost --help says what each does\n";
      return 2;
    }
    break;
  }
  // CLI11 would take the word after an empty "--shared-block=" as the block's name.
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--shared-block=") {
      std::cerr << "panelhost: --shared-block= names no block: give --shared-block alone for the "
                   "user's block, or --shared-block=NAME\n";
      return 2;
    }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version end well; every usage error is the documented 2.
    return app.exit(error) == 0 ? 0 : 2;
  }
  if (const std::string problem = SharedMemoryScopeProblem(); !problem.empty()) {
    const char* scope = std::getenv("PANEL_SHARED_MEMORY_SCOPE");
    std::cerr << "panelhost: PANEL_SHARED_MEMORY_SCOPE \"" << Excerpt(scope ? scope : "")
              << "\" cannot keep this panel's shared block apart: " << problem << "\n";
    return 2;
  }
  return std::nullopt;
}

int Stoppable(const std::function<int()>& command) {
  CatchStopSignals();
  int code = 0;
  try {
    code = command();
  } catch (const Interrupted&) {
    // The objects of the command are gone: gauges killed, block released.
  } catch (const std::filesystem::filesystem_error& error) {
    // Lookups take error codes; one that a library makes for us must not abort the process.
    std::cerr << "panelhost: " << Excerpt(error.what(), 1024) << "\n";
    return 2;
  } catch (const std::bad_alloc&) {
    // Sizes from outside are bounded where they are read; what still does not fit ends here,
    // unwound (gauges killed, block released), rather than aborting.
    std::cerr << "panelhost: out of memory\n";
    return 2;
  }
  if (const int signal = StopSignal()) {
    std::cerr << "\npanelhost: stopped by " << SignalName(signal) << "\n";
    return 128 + signal;
  }
  return code;
}

}  // namespace panel::cli
