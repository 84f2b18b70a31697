// SPDX-License-Identifier: MIT
// panelhost view: the panel in a window, with the mouse on the gauges and an inspector of every
// host variable, the shared block and the element tree.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/feed/feed.h"

namespace CLI {
class App;
}

namespace panel::viewer {

struct ViewerOptions {
  std::vector<std::string> modules = {"Vexo_EADI", "QM_tharsis.throttles"};
  std::filesystem::path script;  // played at start when set
  int scale = 1;                 // initial window size: the panel at this multiple
  bool smooth = false;
  double passesPerSecond = 18.0;
  bool paused = false;
  bool control = false;    // commands on standard input, answers on standard output
  bool realAudio = false;  // --audio: the system's sound device even where it does not open
  std::filesystem::path shots = ".";
  feed::FeedSettings feed;  // --feed: FlightGear live or a recorded flight; empty source: none
};

// Declares the view subcommand's arguments and options on `view`, filling `options`.
void DescribeOptions(CLI::App& view, ViewerOptions& options);

// Why no window can open here, or nothing when one can: without DISPLAY, WAYLAND_DISPLAY and
// SDL_VIDEODRIVER there is no display to open.
std::optional<std::string> MissingDisplay();

// Before any module loads: where the system's sound device does not open, the sounds play on
// the silent output the headless commands use, and one line on stderr says so; `realAudio`
// (--audio) keeps the device, and the modules' own box about its failure.
void ChooseSoundOutput(bool realAudio);

// Once SDL's video is up, before any window opens: on X the windows draw with SDL's software
// renderer straight into the window's shared-memory image, and send only what changed to the
// screen; without a graphics card (Mesa's llvmpipe, Xvfb) that costs a fraction of an OpenGL
// renderer's whole frames. SDL_RENDER_DRIVER (opengl, opengles2, software) and
// SDL_FRAMEBUFFER_ACCELERATION in the environment choose otherwise.
void ChooseRenderer();

// Opens the window and runs until it is closed, its control input ends or SIGTERM or SIGINT
// comes. Returns the exit code: 0 after a normal close or a stop signal (the command's entry
// then says so and exits 128 + the signal), 2 when there is no display or a module or the
// script is bad (one line on stderr says why).
int Run(const ViewerOptions& options);

}  // namespace panel::viewer
