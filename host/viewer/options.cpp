// SPDX-License-Identifier: MIT
// The view subcommand's command line.
#include <CLI/CLI.hpp>

#include "host/feed/feed_cli.h"
#include "host/viewer/control_channel.h"
#include "host/viewer/viewer.h"

namespace panel::viewer {

// Binds the view subcommand's command line to a ViewerOptions: parsing leaves its results there,
// and this code acts on none of them. The list of control commands is a constant of its own,
// joined to the help text of --control. Limits hang on the options as checks, so a value outside
// them ends the parse with an error. The feed's options are added last, by the feed's own
// function, into options.feed.
const char* const kControlCommands =
    "set ID VALUE | bit ID BIT 0|1 | block WORD-OR-OFFSET VALUE | get ID | pause | run | step | "
    "rate N | speed FACTOR | where WINDOW-OR-GAUGE X Y | windows | state | sync | "
    "screenshot [WINDOW] FILE | window [WINDOW] FILE | "
    "script FILE | demo | ok (closes an open message box) | "
    "quit";

// CLI11 keeps references to the fields of `options` and fills them when the command line is
// parsed, after this has returned, so `options` must outlive the parse. Its defaults must be in
// place before the call, because capture_default_str copies the values of that moment into the
// help.
void DescribeOptions(CLI::App& view, ViewerOptions& options) {
  view.description(
      "open the panel in a window: the gauges at their natural size (or scaled), the mouse on "
      "them as in the simulator, and an inspector of every host variable, the shared block and "
      "the element tree. Keys: space pause, . step, s screenshot, i inspector, F1/h help, q/Esc "
      "quit. On X the windows draw with SDL's software renderer and a frame only when something "
      "changed, a panel file's windows sending only the rectangles that changed to the screen; "
      "SDL_RENDER_DRIVER=opengl (or opengles2) in the environment draws through OpenGL instead");
  view.add_option("MODULE", options.modules,
                  "gauge modules by gauge name (searched in PANEL_GAUGE_PATH) or path, placed left "
                  "to right; or one panel file (PANEL.cfg), whose windows open as the simulator "
                  "lays them out")
      ->capture_default_str();
  view.add_option("--script", options.script,
                  "a panel script to play at the panel's pace (checked first: a bad line exits 2)");
  view.add_option("--scale", options.scale, "open the window with the panel at N times its size")
      ->check(CLI::Range(1, 16))
      ->capture_default_str();
  view.add_flag("--smooth", options.smooth,
                "scale smoothly (filtered) instead of in crisp whole pixels");
  // The ends belong to the range: 0.1 and 1000 are accepted, 0.05 and 2000 are refused.
  // Session::SetRate names the same limits when the rate is changed later.
  view.add_option("--rate", options.passesPerSecond, "panel passes per second, 0.1 to 1000")
      ->check(CLI::Range(0.1, 1000.0))
      ->capture_default_str();
  view.add_flag("--paused", options.paused, "start with the panel paused");
  view.add_flag("--audio", options.realAudio,
                "play on the system's sound device even where it does not open (the modules then "
                "show their box about it); by default a system without one plays on a silent "
                "output, and says so once");
  view.add_option("--shots", options.shots, "folder for the screenshots of the s key")
      ->capture_default_str();
  view.add_flag("--control", options.control,
                std::string("read commands from standard input and answer each on standard "
                            "output (for driving the viewer from another program): ") +
                    kControlCommands);
  feed::AddFeedOptions(view, options.feed);
}

}  // namespace panel::viewer
