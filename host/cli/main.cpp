// SPDX-License-Identifier: MIT
// panelhost's entry: parses the command line and hands over to a subcommand.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <iterator>
#include <string>

#include "host/cli/commands.h"
#include "host/cli/runtime_options.h"
#include "host/core/error.h"
#include "host/feed/feed_cli.h"
#include "panel_version.h"
#if PANEL_HAVE_VIEWER
#include "host/cli/view_module.h"
#endif
#if PANEL_HAVE_SERVE
#include "host/serve/serve_command.h"
#endif

// Builds the command line, parses it and runs the one subcommand it names, returning that
// command's exit code. CLI11 is given references to local variables, so the parse fills them and
// the calls at the end read them. The order matters: subcommands and options are declared first,
// then the line is parsed, then the chosen command's runtime options are applied, and only then
// does the command run.
static int Main(int argc, char** argv) {
  // A command line names its subcommand first: only that one's options are described, which
  // spares every command the making of all the others' (a tenth of a headless run's time).
  // Without one (--help, --version, a mistake) every subcommand is described in full.
  const std::string chosen = argc > 1 ? argv[1] : "";
  // True for the chosen subcommand, and for every one when the first word is none of the listed
  // names. "panelhost run x" describes only run; "panelhost --help" describes them all. A
  // subcommand left out of the list would still work, but choosing it would describe all the
  // others too.
  auto described = [&](const char* name) {
    static constexpr const char* kNames[] = {"run",  "record", "info", "vars",
                                             "demo", "block",  "view", "serve"};
    return chosen == name ||
           std::find(std::begin(kNames), std::end(kNames), chosen) == std::end(kNames);
  };
  CLI::App app{"panelhost: runs gauge modules headless (scripts, PNG, JSON)"};
  // Exactly one subcommand must be given, so a bare "panelhost" is a usage error and ends with 2.
  app.require_subcommand(1);
  app.set_version_flag("--version", "panelhost " PANEL_VERSION " (commit " PANEL_COMMIT ")",
                       "print the version and the commit it was built from");

  std::filesystem::path script;
  bool json = false;
  bool trace = false;
  // The subcommand itself is added even when its options are not described: ParseCommandLine lists
  // and checks the names, and the pointer is tested again when the command is chosen.
  CLI::App* run = app.add_subcommand("run",
                                     "run a panel script; exit 1 if an expectation fails, 2 "
                                     "if the script or a module is bad");
  std::filesystem::path runOut;
  panel::feed::FeedSettings feed;
  if (described("run")) {
    run->add_option("SCRIPT", script, "the panel script")->required();
    run->add_flag("--json", json, "print the panel state as JSON after the last line");
    run->add_flag("--trace", trace, "print every host service call to stderr after the run");
    run->add_option("--out", runOut,
                    "folder the script's pictures go to (made when missing; a png line's "
                    "relative FILE starts from it); default: beside the script, or the current "
                    "folder for a script that ships with panelhost; a run that writes elsewhere "
                    "than beside the script says where");
    panel::feed::AddFeedOptions(*run, feed);
  }

  panel::feed::RecordSettings recordSettings;
  CLI::App* record = app.add_subcommand(
      "record",
      "keep FlightGear's stream in a file with arrival times, to replay with --feed file:");
  if (described("record")) panel::feed::AddRecordOptions(*record, recordSettings);

  std::string module;
  CLI::App* info =
      app.add_subcommand("info",
                         "list a module's records: header, elements, areas, bitmaps; or a panel "
                         "file's windows, placed gauges and the lines it does not use");
  // Checked by Info, whose message names both forms.
  if (described("info"))
    info->add_option("MODULE", module,
                     "a gauge module: its gauge name (searched in PANEL_GAUGE_PATH, then the "
                     "shipped gauges) or its path; or a panel file (.cfg)");

  bool varsJson = false;
  CLI::App* vars = app.add_subcommand(
      "vars",
      "list every host variable the gauges read: id, role, unit, type, the gauge that reads it, "
      "which way it counts, and what the simulator moves with it");
  if (described("vars")) vars->add_flag("--json", varsJson, "print the list as JSON");

  // Stays in force when --out is not given, and capture_default_str shows it in the help.
  std::filesystem::path out = "demo-out";
  std::filesystem::path demoScript;
  CLI::App* demo = app.add_subcommand(
      "demo",
      "fly the built-in approach with both gauges and write an animation (approach.webp), a "
      "contact sheet of its key moments (moments.png) and a transcript of every change "
      "(transcript.txt); exit 1 if an expectation of the flight fails, 2 if the script, a module "
      "or an output is bad");
  if (described("demo")) {
    demo->add_option("--out", out, "folder for the outputs")->capture_default_str();
    demo->add_option("--script", demoScript,
                     "fly this panel script instead of the shipped approach: copy the shipped "
                     "one (the demo prints where it is) and change it; its line `model approach` "
                     "attaches the flight model, which then flies whatever the autopilot is set "
                     "to");
  }

  // The words are taken as plain text here, without a check by CLI11; judging the action, word and
  // value is left to Block.
  panel::cli::BlockRequest blockRequest;
  CLI::App* block = app.add_subcommand(
      "block",
      "read, set and toggle the user's shared instrument block \"KBX57\" (or a named one: "
      "--shared-block=NAME) like a sibling instrument: "
      "block | block get fdOn | block set 28 1 | block toggle fdHeadingSelect");
  if (described("block")) {
    block->add_option("ACTION", blockRequest.action, "show (the default), get, set or toggle");
    block->add_option("WORD", blockRequest.word,
                      "fdOn, fdHeadingSelect, altitudeReadoutSelect, or a byte offset 0..32");
    block->add_option("VALUE", blockRequest.value, "for set: a 32-bit integer, decimal or 0x hex");
    block->add_flag("--all", blockRequest.allWords, "show all nine words, not only the named ones");
    block->add_flag("--json", blockRequest.json, "show the words as one JSON object");
  }
  // Added outside the #if, so a build without the viewer still knows the name and answers "not
  // available yet" rather than "unknown subcommand". The same holds for serve below.
  CLI::App* view = app.add_subcommand("view", "open the panel in a window");
#if PANEL_HAVE_VIEWER
  panel::viewer::ViewerOptions viewOptions;
  panel::panels::PanelViewOptions panelViewOptions;
  if (described("view")) {
    panel::viewer::DescribeOptions(*view, viewOptions);
    panel::panels::DescribePanelViewOptions(*view, panelViewOptions);
  }
#endif

  CLI::App* serve = app.add_subcommand("serve", "serve the panel's windows as web pages");
#if PANEL_HAVE_SERVE
  panel::serve::ServeOptions serveOptions;
  if (described("serve")) panel::serve::DescribeServeOptions(*serve, serveOptions);
#endif

  // Headless commands keep a block of their own and a silent sound device unless asked; the
  // window shares the user's block and plays on the system's device; `block` reaches a block.
  struct Runtime {
    CLI::App* command;
    panel::cli::RuntimeDefaults defaults;
    panel::cli::RuntimeOptions options;
  };
  // One row for each command that takes runtime options; record and vars have none. Empty braces
  // keep the defaults of RuntimeDefaults, and a designated field changes just that one.
  Runtime runtimes[] = {
      {run, {}, {}},
      {info, {}, {}},
      {demo, {}, {}},
      {view, {.audioOption = false, .ownBlock = false}, {}},
      {serve, {.ownBlock = false}, {}},
      {block, {.loadsModules = false, .audioOption = false, .ownBlock = false}, {}}};
  // By reference, because the parse later writes into these very options; a copy would be gone by
  // then. The array must therefore stay in place until the options are applied.
  for (Runtime& runtime : runtimes)
    if (described(runtime.command->get_name().c_str()))
      panel::cli::AddRuntimeOptions(*runtime.command, runtime.options, runtime.defaults);

  // Set after the subcommands, which would each repeat it.
  app.footer(
      "Examples ship in PREFIX/share/panelhost (/usr/share/panelhost from the .deb), where PREFIX "
      "holds bin/panelhost: the panel file panels/jet/panel.cfg (panelhost info or view it) and "
      "the scripts in examples/ (panelhost run one: its pictures land in the current folder, or "
      "in --out DIR).\n");
  // A value means the process ends here, with 0 after --help or 2 after a mistake. The variables
  // bound above hold the user's choices only once this has passed.
  if (const std::optional<int> refused = panel::cli::ParseCommandLine(app, argc, argv))
    return *refused;

  for (const Runtime& runtime : runtimes) {
    // A subcommand converts to true when the parse met it, so at most one row gets past this line.
    if (!*runtime.command) continue;
    try {
      // Has to come before the command starts, which then runs under these settings. An Error is
      // caught here to put the subcommand's name before it; Stoppable has no handler of its own
      // for Error.
      panel::cli::ApplyRuntimeOptions(runtime.options, runtime.defaults);
    } catch (const panel::Error& error) {
      std::cerr << "panelhost " << runtime.command->get_name() << ": " << error.what() << "\n";
      return 2;
    }
  }

  // A mirror of the block publishes what the command changed last before the process ends.
  struct MirrorStop {
    // A destructor covers every return below as well as an unwinding by a stop signal. The return
    // expression is evaluated first, so the command has finished when the mirror is stopped.
    ~MirrorStop() { panel::cli::StopBlockMirror(); }
  } mirrorStop;
  if (*run) return panel::cli::Run(script, json, trace, feed, runOut);
  if (*record) return panel::feed::Record(recordSettings, std::cerr, std::cerr);
  if (*info) return panel::cli::Info(module);
  if (*vars) return panel::cli::Vars(varsJson);
  if (*block) return panel::cli::Block(blockRequest);
  if (*demo) return panel::cli::Demo(out, demoScript);
#if PANEL_HAVE_VIEWER
  if (*view) return panel::cli::View({viewOptions, panelViewOptions});
#endif
#if PANEL_HAVE_SERVE
  if (*serve) return panel::serve::Serve(serveOptions);
#endif
  // Reached by view or serve only when its part was not built in; otherwise the command has
  // already returned above.
  for (CLI::App* pending : {view, serve})
    if (*pending) {
      std::cerr << "panelhost " << pending->get_name() << ": not available yet\n";
      return 2;
    }
  return 2;
}

int main(int argc, char** argv) {
  // Main runs inside Stoppable, so a stop signal unwinds its locals, the mirror guard among them,
  // before the exit code is formed: SIGINT, signal 2, gives 130.
  return panel::cli::Stoppable([&] { return Main(argc, argv); });
}
