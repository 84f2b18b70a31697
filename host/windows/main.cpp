// SPDX-License-Identifier: MIT
// panelhost.exe: the Windows host runs panel scripts headless and prints the JSON state, as the
// Linux panelhost does, with the modules as 32-bit DLLs; it also dumps a module's bitmaps.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "host/core/error.h"
#include "host/core/named_block.h"
#include "host/core/script.h"
#include "host/core/state_json.h"
#include "host/windows/bitmap_dump.h"
#include "host/windows/script_verbs.h"

namespace {

// Gauges are looked for in PANEL_GAUGE_PATH (folders separated by ';'), else in the "gauges"
// folder beside panelhost.exe, where the build puts them.
panel::PanelOptions HostOptions() {
  panel::PanelOptions options;
  if (std::getenv("PANEL_GAUGE_PATH")) return options;
  char program[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
  if (length > 0 && length < sizeof program)
    options.gaugePath = {std::filesystem::path(program).parent_path() / "gauges"};
  return options;
}

// 0: ran and every expectation held; 1: an expectation failed; 2: the script or a module is bad.
int Run(const std::filesystem::path& scriptFile, bool printJson) {
  try {
    panel::Panel panel(HostOptions());
    // The host stands in for the sibling instruments: its block words are theirs. A name taken
    // by another object leaves it without one, as the instruments are then, and the script runs
    // on; only its block lines are refused.
    try {
      panel.AttachBlock(panel::NamedBlock::Open());
    } catch (const panel::Error& error) {
      std::cerr << "panelhost.exe run: " << error.what() << "\n";
    }
    const panel::Script script =
        panel::Script::Load(scriptFile, panel, panel::windows::RealTimeVerbs());
    int failed = 0;
    try {
      failed = script.Run(panel, std::cerr);
    } catch (const panel::Error& error) {
      std::cerr << error.what() << "\n";
      return 2;
    }
    if (printJson) std::cout << panel::JsonText(panel::PanelState(panel), 2) << "\n" << std::flush;
    return failed == 0 ? 0 : 1;
  } catch (const panel::Error& error) {
    std::cerr << error.what() << "\n";
    return 2;
  }
}

int Bitmaps(const std::string& module, const std::filesystem::path& folder) {
  try {
    panel::Panel panel(HostOptions());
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

}  // namespace

int main(int argc, char** argv) {
  // Output is read by programs on either system: no "\r\n" for "\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);

  CLI::App app{"panelhost.exe: runs gauge modules headless (scripts, JSON state)"};
  app.require_subcommand(1);
  // Arguments are paths such as /work/panel/x.panel under Wine: a leading '/' is no option.
  app.allow_windows_style_options(false);

  std::filesystem::path script;
  bool json = false;
  CLI::App* run = app.add_subcommand(
      "run",
      "run a panel script; exit 1 if an expectation fails, 2 if the script or a module is bad");
  run->add_option("SCRIPT", script, "the panel script")->required();
  run->add_flag("--json", json, "print the panel state as JSON after the last line");

  std::string module;
  std::filesystem::path folder;
  CLI::App* bitmaps =
      app.add_subcommand("bitmaps", "write the bitmaps read from a module's resources to a folder");
  bitmaps->add_option("MODULE", module, "gauge name (searched in PANEL_GAUGE_PATH) or path")
      ->required();
  bitmaps->add_option("FOLDER", folder, "where the .bitmap files go")->required();

  CLI11_PARSE(app, argc, argv);
  if (*run) return Run(script, json);
  if (*bitmaps) return Bitmaps(module, folder);
  return 2;
}
