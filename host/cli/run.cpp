// SPDX-License-Identifier: MIT
// panelhost run: load a script, run it, report failed expectations and the state.
#include <algorithm>
#include <iostream>
#include <system_error>

#include "host/cli/commands.h"
#include "host/core/error.h"
#include "host/core/install_layout.h"
#include "host/core/named_block.h"
#include "host/core/script.h"
#include "host/core/state_json.h"
#include "host/demo/model_command.h"
#include "host/feed/feed.h"
#include "host/panels/script_verbs.h"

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
    PanelOptions options;
    options.recordServiceCalls = traceServices;
    Panel panel(options);
    // The script's block lines and the JSON state see the block the instruments and their
    // siblings share; without one the script may still run, only its block lines are refused.
    try {
      panel.AttachBlock(NamedBlock::Open());
    } catch (const Error& error) {
      std::cerr << "panelhost run: " << error.what() << "\n";
    }
    std::unique_ptr<feed::Feed> feed;
    if (!feedSettings.source.empty()) {
      feed = std::make_unique<feed::Feed>(feedSettings);
      feed->ReportRefusalsTo([](const std::string& line) { std::cerr << line << "\n"; });
      feed->Attach(panel, feed->RealTime());
    }
    ScriptExtensions extensions = demo::ModelScriptExtensions();
    auto panelFile = std::make_shared<panels::PanelScripting>();
    panels::AddPanelVerbs(extensions, panel, panelFile);
    const Script script = Script::Load(scriptFile, panel, extensions, outputs);
    int failed = 0;
    try {
      failed = script.Run(panel, std::cerr);
    } catch (const Error& error) {
      std::cerr << error.what() << "\n";
      return 2;
    }
    if (!outputs.empty())
      for (const std::filesystem::path& file : script.Outputs())
        std::cerr << "panelhost run: wrote " << file.string() << "\n";
    if (traceServices)
      for (const ServiceCall& call : panel.ServiceCalls()) std::cerr << call.Describe() << "\n";
    if (printJson) {
      nlohmann::ordered_json state = PanelState(panel);
      if (feed) state["feed"] = feed::StatusJson(feed->Status());
      if (panelFile->layout) state["windows"] = panelFile->layout->Json(panel);
      std::cout << JsonText(state, 2) << "\n";
    }
    // Only the modules' going cuts a sound short: a click made by the last line is heard whole.
    panel.LetSoundsEnd();
    return failed == 0 ? 0 : 1;
  } catch (const Error& error) {
    std::cerr << error.what() << "\n";
    return 2;
  }
}

}  // namespace panel::cli
