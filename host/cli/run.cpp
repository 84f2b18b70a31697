// SPDX-License-Identifier: MIT
// panelhost run: play a script through on a session without a window, report failed
// expectations and the state.
#include <algorithm>
#include <iostream>
#include <system_error>

#include "host/cli/commands.h"
#include "host/core/error.h"
#include "host/core/install_layout.h"
#include "host/core/state_json.h"
#include "host/demo/model_command.h"
#include "host/feed/feed.h"
#include "host/viewer/session.h"

namespace panel::cli {

namespace {

bool IsWithin(const std::filesystem::path& file, const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  std::error_code error;
  const std::filesystem::path inside = std::filesystem::weakly_canonical(file, error);
  if (error) return false;
  const std::filesystem::path top = std::filesystem::weakly_canonical(folder, error);
  if (error) return false;
  const auto [end, unused] = std::mismatch(top.begin(), top.end(), inside.begin(), inside.end());
  return end == top.end();
}

// Where the script's pictures go: the folder asked for, made when missing; the current folder for
// a script that ships with panelhost (its own folder belongs to the installation); else empty,
// beside the script.
std::filesystem::path OutputFolder(const std::filesystem::path& script,
                                   const std::filesystem::path& asked) {
  std::error_code error;
  if (!asked.empty()) {
    std::filesystem::create_directories(asked, error);
    if (error || !std::filesystem::is_directory(asked, error))
      throw Error("panelhost run: --out " + asked.string() + ": cannot make the folder: " +
                  (error ? error.message() : "a file of that name is there"));
    const std::filesystem::path absolute = std::filesystem::absolute(asked, error);
    return error ? asked : absolute.lexically_normal();
  }
  if (IsWithin(script, ShareFolder())) return std::filesystem::current_path(error);
  return {};
}

}  // namespace

int Run(const std::filesystem::path& scriptFile, bool printJson, bool traceServices,
        const feed::FeedSettings& feedSettings, const std::filesystem::path& asked) {
  try {
    const std::filesystem::path outputs = OutputFolder(scriptFile, asked);
    // The session every viewer and serve drive, without a window: the script is played through
    // by the same player, at its own times and as fast as the passes go.
    const std::unique_ptr<viewer::Session> session = viewer::Session::Headless(traceServices);
    // The script's block lines and the JSON state see the block the instruments and their
    // siblings share; without one the script may still run, only its block lines are refused.
    if (!session->BlockProblem().empty())
      std::cerr << "panelhost run: " << session->BlockProblem() << "\n";
    if (!feedSettings.source.empty())
      session->AttachFeed(std::make_unique<feed::Feed>(feedSettings),
                          [](const std::string& line) { std::cerr << line << "\n"; });
    int failed = 0;
    try {
      failed = session->RunScript(scriptFile, demo::ModelScriptExtensions(), outputs, std::cerr);
    } catch (const Error& error) {
      std::cerr << error.what() << "\n";
      return 2;
    }
    if (!outputs.empty())
      for (const std::filesystem::path& file : session->Player().Outputs())
        std::cerr << "panelhost run: wrote " << file.string() << "\n";
    Panel& panel = session->Current();
    if (traceServices)
      for (const ServiceCall& call : panel.ServiceCalls()) std::cerr << call.Describe() << "\n";
    if (printJson) std::cout << JsonText(session->State(), 2) << "\n";
    // Only the modules' going cuts a sound short: a click made by the last line is heard whole.
    panel.LetSoundsEnd();
    return failed == 0 ? 0 : 1;
  } catch (const Error& error) {
    std::cerr << error.what() << "\n";
    return 2;
  }
}

}  // namespace panel::cli
