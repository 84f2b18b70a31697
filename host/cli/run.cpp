// SPDX-License-Identifier: MIT
// panelhost run: load a script, run it, report failed expectations and the state.
#include <iostream>

#include "host/cli/commands.h"
#include "host/core/error.h"
#include "host/core/named_block.h"
#include "host/core/script.h"
#include "host/core/state_json.h"
#include "host/demo/model_command.h"
#include "host/panels/script_verbs.h"

namespace panel::cli {

int Run(const std::filesystem::path& scriptFile, bool printJson, bool traceServices,
        const feed::FeedSettings& feedSettings) {
  try {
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
    const Script script = Script::Load(scriptFile, panel, extensions);
    int failed = 0;
    try {
      failed = script.Run(panel, std::cerr);
    } catch (const Error& error) {
      std::cerr << error.what() << "\n";
      return 2;
    }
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
