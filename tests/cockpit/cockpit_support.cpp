// SPDX-License-Identifier: MIT
#include "tests/cockpit/cockpit_support.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace panel::test {

std::vector<std::string> Panelhost(const std::vector<std::string>& arguments) {
  // The program's own path comes first, as argv[0], so two arguments give three entries.
  std::vector<std::string> argv = {kPanelhost.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

std::vector<std::string> PanelhostEnvironment() {
  return {"PANEL_GAUGE_PATH=" + kGaugeDir.string(), "SDL_VIDEODRIVER=dummy",
          "SDL_AUDIODRIVER=dummy"};
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitFor(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The condition is tested before the deadline, so one that already holds succeeds even with zero
  // seconds.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace panel::test
