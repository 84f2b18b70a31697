// SPDX-License-Identifier: MIT
// panelhost view: checks that a display is there, opens the window and runs the viewer.
#include "host/viewer/viewer.h"

#include <SDL.h>

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "host/core/error.h"
#include "host/core/stop_signal.h"
#include "host/viewer/app.h"
#include "platform/posix/host_hooks.h"

namespace panel::viewer {

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

std::optional<std::string> MissingDisplay() {
  if (Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("SDL_VIDEODRIVER")) return std::nullopt;
  return "panelhost view: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset; "
         "SDL_VIDEODRIVER=dummy runs without one)";
}

void ChooseSoundOutput(bool realAudio) {
  if (realAudio) return;
  const std::string problem = platform::SoundDeviceProblem();
  if (problem.empty()) return;
  std::cerr << "panelhost view: no sound device opens here (" << Excerpt(problem, 200)
            << "): the sounds play on a silent output (--audio tries the device anyway)\n";
  // The driver it names is the one that failed: the silent output takes its place.
  ::unsetenv("SDL_AUDIODRIVER");
  platform::SetSilentAudio(true);
}

void ChooseRenderer() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::string_view(driver) != "x11") return;
  // At the hints' default priority: the environment's settings win.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  // The window's surface is an image of its own that X shows, not a texture of an OpenGL
  // renderer that SDL would draw whole at every update.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
}

int Run(const ViewerOptions& options) {
  if (auto missing = MissingDisplay()) {
    std::cerr << *missing << "\n";
    return 2;
  }
  ChooseSoundOutput(options.realAudio);
  // Before SDL starts, so that a stop signal reaches the loop and SDL installs no handler of its
  // own over ours.
  CatchStopSignals();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  try {
    Window window("panelhost view", 800, 640);
    // The attitude director notes the active window at install as the owner of its message boxes.
    platform::SetActiveWindow(window.Handle());
    struct ActiveWindowReset {
      ~ActiveWindowReset() { platform::SetActiveWindow(nullptr); }
    } activeWindowReset;
    {
      App app(options, window);
      app.Loop();
    }
    // Ended by a signal: the command's entry says so, once, as for every command, and exits
    // with the code a shell gives a process the signal ended.
    return 0;
  } catch (const Error& error) {
    std::cerr << error.what() << "\n";
    return 2;
  }
}

}  // namespace panel::viewer
