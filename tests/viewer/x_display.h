// SPDX-License-Identifier: MIT
// What the window tests need of X: a private Xvfb display, the viewer as a real process on it
// with its control channel, real pointer and key events through xdotool, and screenshots of the
// display through ImageMagick's import.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/render/scene.h"
#include "tests/support/temp_folder.h"

namespace panel::test {

inline const std::filesystem::path kPanelhost = PANEL_TEST_PANELHOST;
inline const std::filesystem::path kGaugeDir = PANEL_TEST_GAUGE_DIR;
inline const std::filesystem::path kBuildDir = PANEL_TEST_BUILD_DIR;  // holds Sound/

// Why the window tests cannot run here (a tool missing), or nothing.
std::optional<std::string> MissingXTools();

struct ToolResult {
  int exitCode = -1;
  std::string out;
};

// Xvfb on a free display number (it picks one and tells it through -displayfd). Stopped, by its
// process id, at destruction.
class XDisplay {
 public:
  // A screen of WIDTHxHEIGHTxDEPTH, as Xvfb's -screen takes it.
  explicit XDisplay(const std::string& screen = "1920x1080x24");
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  std::string Name() const { return ":" + std::to_string(number_); }
  // Runs a tool (xdotool, xprop, import) on this display and waits for it.
  ToolResult Tool(const std::vector<std::string>& argv) const;
  // The whole display, as import -window root sees it.
  Framebuffer Screenshot(const std::filesystem::path& folder) const;

 private:
  pid_t pid_ = -1;
  int number_ = -1;
};

// panelhost view running on the display with --control, in `folder`, its standard error in
// `errors`. Quit through the channel at destruction, else ended by its process id.
class ViewerProcess {
 public:
  // Without `control` it takes no commands: end it with Terminate.
  ViewerProcess(const XDisplay& display, const std::vector<std::string>& arguments,
                const std::filesystem::path& folder, const std::filesystem::path& errors,
                const std::map<std::string, std::string>& environment = {}, bool control = true);
  ~ViewerProcess();
  ViewerProcess(const ViewerProcess&) = delete;
  ViewerProcess& operator=(const ViewerProcess&) = delete;

  // The next line on its standard output, or nothing when none comes in time.
  std::optional<std::string> ReadLine(
      std::chrono::milliseconds timeout = std::chrono::seconds(120));
  // Sends a command and returns its answer line ("ok ...", "error: ...").
  std::string Ask(const std::string& command);
  // Waits for "ready window=ID" and returns the id; 0 when it does not come.
  unsigned long WaitReady(std::chrono::milliseconds timeout = std::chrono::seconds(120));
  unsigned long Window() const { return window_; }
  // Where the viewer's window sits on the display.
  GaugePoint WindowOrigin(const XDisplay& display) const;
  // The window point of a gauge pixel, from the viewer itself.
  GaugePoint Where(const std::string& gauge, int x, int y);
  // Exit code after quitting (or -1 when it had to be killed).
  int Quit();
  // Closes its standard input and returns the exit code (-2 when it is still running after
  // `timeout`).
  int CloseInput(std::chrono::milliseconds timeout);
  // Sends SIGTERM and returns the exit code (-2 when it is still running after `timeout`).
  int Terminate(std::chrono::milliseconds timeout);
  // Sends `signal` and returns the exit code (-2 when it is still running after `timeout`).
  int Signal(int signal, std::chrono::milliseconds timeout);
  pid_t Pid() const { return pid_; }
  bool Running();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
  unsigned long window_ = 0;
  int exitCode_ = -1;
  bool ended_ = false;
};

// Polls `condition` every 50 ms until it holds or the time is up.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    struct timespec pause {
      0, 50'000'000
    };
    nanosleep(&pause, nullptr);
  }
  return condition();
}

}  // namespace panel::test
