// SPDX-License-Identifier: MIT
// What the cockpit tests share: the built panelhost and gauges, the feed sender, the recorded
// flights, and waiting on a process's output.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace panel::test {

inline const std::filesystem::path kPanelhost = PANEL_TEST_PANELHOST;
inline const std::filesystem::path kGaugeDir = PANEL_TEST_GAUGE_DIR;
inline const std::filesystem::path kFeedSender = PANEL_TEST_FEED_SENDER;
inline const std::filesystem::path kFixtures = PANEL_TEST_FIXTURES;

// panelhost's command line, run by the test network.
std::vector<std::string> Panelhost(const std::vector<std::string>& arguments);
// The environment every panelhost of these tests gets: the built gauges, SDL's dummy drivers.
std::vector<std::string> PanelhostEnvironment();

std::string ReadText(const std::filesystem::path& file);
// Waits until `done` holds, checking every few milliseconds; false after `seconds` (a guard
// against a hang, never the event waited for).
bool WaitFor(const std::function<bool()>& done, double seconds = 60);

}  // namespace panel::test
