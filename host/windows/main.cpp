// SPDX-License-Identifier: MIT
// panelhost.exe: panelhost's command line on Windows, with the modules as 32-bit DLLs: panel
// scripts headless with the JSON state and pictures, a module's or a panel file's description,
// the host variables, and a module's bitmaps.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "host/cli/commands.h"
#include "host/cli/runtime_options.h"
#include "host/core/error.h"
#include "host/core/named_block.h"
#include "host/core/script.h"
#include "host/core/state_json.h"
#include "host/panels/script_verbs.h"
#include "host/windows/bitmap_dump.h"
#include "host/windows/panel_view.h"
#include "host/windows/script_verbs.h"
#include "panel_version.h"

namespace {

// 0: ran and every expectation held; 1: an expectation failed; 2: the script or a module is bad.
// The folder asked for with --out, made when missing, as an absolute path; empty: none asked.
std::filesystem::path OutputFolder(const std::filesystem::path& asked) {
  if (asked.empty()) return {};
  // The calls that take an error_code do not throw filesystem_error, which Run's catch of
  // panel::Error would let through.
  std::error_code error;
  std::filesystem::create_directories(asked, error);
  // is_directory is asked only when the creation reported no error, and it sets `error` anew. If
  // `error` is still clear inside the branch, the name belongs to something that is not a folder.
  if (error || !std::filesystem::is_directory(asked, error))
    throw panel::Error("panelhost.exe run: --out " + asked.string() + ": cannot make the folder: " +
                       (error ? error.message() : "a file of that name is there"));
  // Fixes the folder against the current directory as it is now, and drops "." and ".." by text
  // alone: "out/../png" in C:/work becomes C:/work/png. If that fails, the path is used as given.
  const std::filesystem::path absolute = std::filesystem::absolute(asked, error);
  return error ? asked : absolute.lexically_normal();
}

// Checks the output folder first, so a bad --out ends the run before a panel is made. This
// function writes only the JSON to stdout; messages, file names and the trace go to stderr, so a
// program can parse stdout as it comes.
int Run(const std::filesystem::path& scriptFile, bool printJson, bool traceServices,
        const std::filesystem::path& asked) {
  try {
    const std::filesystem::path outputs = OutputFolder(asked);
    panel::PanelOptions options;
    // The panel takes its options when it is constructed, so recording has to be chosen before
    // that for the trace to have calls to print.
    options.recordServiceCalls = traceServices;
    panel::Panel panel(options);
    // The host stands in for the sibling instruments: its block words are theirs. A name taken
    // by another object leaves it without one, as the instruments are then, and the script runs
    // on; only its block lines are refused.
    try {
      panel.AttachBlock(panel::NamedBlock::Open());
    } catch (const panel::Error& error) {
      std::cerr << "panelhost.exe run: " << error.what() << "\n";
    }
    panel::ScriptExtensions extensions = panel::windows::RealTimeVerbs();
    // Shared with the panel verbs, so a layout they set while the script is loaded or run can
    // still be read here for the JSON.
    auto panelFile = std::make_shared<panel::panels::PanelScripting>();
    panel::panels::AddPanelVerbs(extensions, panel, panelFile);
    // Load is handed the extensions, so both sets of verbs must be in them by now.
    const panel::Script script = panel::Script::Load(scriptFile, panel, extensions, outputs);
    int failed = 0;
    try {
      failed = script.Run(panel, std::cerr);
    } catch (const panel::Error& error) {
      // An error in the middle of the script leaves at once: no file list, trace or JSON is
      // printed, and LetSoundsEnd is not called.
      std::cerr << error.what() << "\n";
      return 2;
    }
    if (!outputs.empty())
      for (const std::filesystem::path& file : script.Outputs())
        std::cerr << "panelhost.exe run: wrote " << file.string() << "\n";
    if (traceServices)
      for (const panel::ServiceCall& call : panel.ServiceCalls())
        std::cerr << call.Describe() << "\n";
    // Reached after failed expectations too, so the state can be looked at then; `failed` affects
    // only the exit code.
    if (printJson) {
      nlohmann::ordered_json state = panel::PanelState(panel);
      // The "windows" key is there only when the script has a panel file's layout.
      if (panelFile->layout) state["windows"] = panelFile->layout->Json(panel);
      // Flushed before LetSoundsEnd, so a reader gets the whole JSON without waiting for that
      // call.
      std::cout << panel::JsonText(state, 2) << "\n" << std::flush;
    }
    panel.LetSoundsEnd();
    // Passing `failed` on as it is would let a value of 2 be taken for a bad script.
    return failed == 0 ? 0 : 1;
  } catch (const panel::Error& error) {
    std::cerr << error.what() << "\n";
    return 2;
  }
}

// The library is a reference obtained from `panel`, so the panel stays in scope until the dump is
// done. The count is printed only after DumpBitmaps returns; an error from it ends with 2.
int Bitmaps(const std::string& module, const std::filesystem::path& folder) {
  try {
    panel::Panel panel;
    const panel::ModuleLibrary& library = panel.Open(module);
    const int written = panel::windows::DumpBitmaps(library.Bitmaps(), folder);
    std::cout << written << " bitmaps of " << library.FileName() << " in " << folder.string()
              << "\n";
    return 0;
  } catch (const panel::Error& error) {
    std::cerr << error.what() << "\n";
    return 2;
  }
}

// Declares the commands, parses the line, applies the chosen command's runtime options and then
// runs it. CLI11 keeps references to the variables bound to options and fills them while parsing,
// so they must live in this function and be read only after ParseCommandLine.
int Main(int argc, char** argv) {
  CLI::App app{
      "panelhost.exe: runs gauge modules headless (scripts, PNG, JSON), checks panel files and "
      "shows them in windows"};
  // Exactly one command must be given, which the chain of tests at the end relies on.
  app.require_subcommand(1);
  // Arguments are paths such as /work/panel/x.panel under Wine: a leading '/' is no option.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", "panelhost " PANEL_VERSION " (commit " PANEL_COMMIT ")",
                       "print the version and the commit it was built from");

  std::filesystem::path script;
  bool json = false;
  bool trace = false;
  CLI::App* run = app.add_subcommand(
      "run",
      "run a panel script; exit 1 if an expectation fails, 2 if the script or a module is bad");
  run->add_option("SCRIPT", script, "the panel script")->required();
  run->add_flag("--json", json, "print the panel state as JSON after the last line");
  run->add_flag("--trace", trace, "print every host service call to stderr after the run");
  std::filesystem::path runOut;
  run->add_option("--out", runOut,
                  "folder the script's pictures go to (made when missing; a png line's relative "
                  "FILE starts from it); default: beside the script");

  std::string module;
  CLI::App* info =
      app.add_subcommand("info",
                         "list a module's records: header, elements, areas, bitmaps; or a panel "
                         "file's windows, placed gauges and the lines it does not use");
  info->add_option("MODULE", module,
                   "gauge name (searched in PANEL_GAUGE_PATH) or path, or a panel file (.cfg)");

  bool varsJson = false;
  CLI::App* vars = app.add_subcommand(
      "vars",
      "list every host variable the gauges read: id, role, unit, type, the gauge that reads it, "
      "which way it counts, and what the simulator moves with it");
  vars->add_flag("--json", varsJson, "print the list as JSON");

  std::string bitmapModule;
  std::filesystem::path folder;
  CLI::App* bitmaps =
      app.add_subcommand("bitmaps", "write the bitmaps read from a module's resources to a folder");
  bitmaps->add_option("MODULE", bitmapModule, "gauge name (searched in PANEL_GAUGE_PATH) or path")
      ->required();
  bitmaps->add_option("FOLDER", folder, "where the .bitmap files go")->required();

  panel::cli::BlockRequest blockRequest;
  CLI::App* block = app.add_subcommand(
      "block",
      "read, set and toggle the shared instrument block \"KBX57\" like a sibling instrument: "
      "block | block get fdOn | block set 28 1 | block toggle fdHeadingSelect");
  // All three positions are optional and filled in order: "block set 28 1" gives the action "set",
  // the word 28 and the value 1, and "block" alone leaves the defaults.
  block->add_option("ACTION", blockRequest.action, "show (the default), get, set or toggle");
  block->add_option("WORD", blockRequest.word,
                    "fdOn, fdHeadingSelect, altitudeReadoutSelect, or a byte offset 0..32");
  block->add_option("VALUE", blockRequest.value, "for set: a 32-bit integer, decimal or 0x hex");
  block->add_flag("--all", blockRequest.allWords, "show all nine words, not only the named ones");
  block->add_flag("--json", blockRequest.json, "show the words as one JSON object");

  panel::windows::ViewRun viewRun;
  CLI::App* view = app.add_subcommand(
      "view",
      "open a panel file's windows (or gauges) on the screen: the mouse on the placed gauges, a "
      "right click for the menu of every window, live reload of the panel file and its bitmaps");
  panel::windows::DescribeViewOptions(*view, viewRun);

  // The modules share the user's block "KBX57" as in the simulator; sound plays on the system's
  // device through DirectSound.
  const panel::cli::RuntimeDefaults defaults{.audioOption = false, .ownBlock = false};
  struct Runtime {
    CLI::App* command;
    panel::cli::RuntimeOptions options;
  };
  // Each command has its own options, so one command's settings cannot spill into another's. The
  // array has a fixed size, so its elements stay in place between binding and parsing. vars and
  // block are not listed and take no runtime options.
  Runtime runtimes[] = {{run, {}}, {info, {}}, {bitmaps, {}}, {view, {}}};
  for (Runtime& runtime : runtimes)
    panel::cli::AddRuntimeOptions(*runtime.command, runtime.options, defaults);

  // A value means that the program ends here, with it as the exit code.
  if (const std::optional<int> refused = panel::cli::ParseCommandLine(app, argc, argv))
    return *refused;

  for (const Runtime& runtime : runtimes) {
    // A CLI::App tests true when its command was given, so only the chosen command's options are
    // applied. This comes before the command runs, and so before it opens a module.
    if (!*runtime.command) continue;
    try {
      panel::cli::ApplyRuntimeOptions(runtime.options, defaults);
    } catch (const panel::Error& error) {
      std::cerr << "panelhost.exe " << runtime.command->get_name() << ": " << error.what() << "\n";
      return 2;
    }
  }

  if (*run) return Run(script, json, trace, runOut);
  if (*info) return panel::cli::Info(module);
  if (*vars) return panel::cli::Vars(varsJson);
  if (*bitmaps) return Bitmaps(bitmapModule, folder);
  if (*view) return panel::windows::View(viewRun);
  if (*block) return panel::cli::Block(blockRequest);
  // Not reached while every command has its line above, since the parser insists on one; a new
  // command needs a line there too.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Output is read by programs on either system: no "\r\n" for "\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // The stream modes are set before this because Main can already print while it parses the
  // arguments.
  return panel::cli::Stoppable([&] { return Main(argc, argv); });
}
