// SPDX-License-Identifier: MIT
// The real-time and rendezvous verbs of panelhost.exe's scripts.
#include "host/windows/script_verbs.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/core/error.h"

namespace panel::windows {

namespace {

// Builds the table of extra script verbs. Each entry's outer lambda checks the arguments and
// returns an extension whose inner lambda does the waiting or file work when it is run. Seconds
// and Expect throw on bad arguments, so no extension is made from them. The inner lambdas capture
// their values by copy because the argument span need not outlive the outer call.
double Seconds(const std::string& text, const std::string& verb) {
  size_t used = 0;
  double seconds = 0;
  try {
    seconds = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // For "5s" stod uses 1 of 2 characters, so the length test refuses it. NaN needs the finite
  // test, as both range comparisons are false for it.
  if (used != text.size() || !std::isfinite(seconds) || seconds < 0 || seconds > 3600)
    throw Error(verb + " needs seconds from 0 to 3600, not \"" + text + "\"");
  return seconds;
}

void Expect(std::span<const std::string> arguments, size_t count, const std::string& usage) {
  if (arguments.size() != count) throw Error("usage: " + usage);
}

std::chrono::duration<double> Duration(double seconds) {
  return std::chrono::duration<double>(seconds);
}

}  // namespace

ScriptExtensions RealTimeVerbs() {
  ScriptExtensions verbs;
  verbs.verbs.push_back({"sleep", [](std::span<const std::string> arguments) {
                           Expect(arguments, 1, "sleep SECONDS");
                           const double seconds = Seconds(arguments[0], "sleep");
                           return command::Extension{[seconds](Panel&) {
                             std::this_thread::sleep_for(Duration(seconds));
                           }};
                         }});
  verbs.verbs.push_back({"signal", [](std::span<const std::string> arguments) {
                           Expect(arguments, 1, "signal FILE");
                           const std::filesystem::path file = arguments[0];
                           return command::Extension{[file](Panel&) {
                             // Opening creates the file, or empties one already there; the stream
                             // closes it on leaving the lambda.
                             std::ofstream out(file);
                             if (!out)
                               throw Error(file.string() + ": cannot create the signal file");
                           }};
                         }});
  verbs.verbs.push_back({"await", [](std::span<const std::string> arguments) {
                           Expect(arguments, 2, "await FILE SECONDS");
                           const std::filesystem::path file = arguments[0];
                           const double seconds = Seconds(arguments[1], "await");
                           return command::Extension{[file, seconds](Panel&) {
                             // The deadline is taken inside the inner lambda, so the time counts
                             // from when the step runs, not from when its arguments were checked.
                             // The steady clock keeps it unaffected by changes to the system time.
                             // The cast is needed because fractional seconds do not convert
                             // implicitly to the clock's whole ticks.
                             const auto deadline =
                                 std::chrono::steady_clock::now() +
                                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     Duration(seconds));
                             // The file is looked for before the time is checked, so "await FILE
                             // 0" succeeds when the file is already there.
                             while (!std::filesystem::exists(file)) {
                               if (std::chrono::steady_clock::now() > deadline)
                                 throw Error(file.string() + " did not appear within " +
                                             std::to_string(seconds) + " s");
                               // Polling every 5 ms keeps the loop from spinning; a new file is
                               // noticed about that much late at worst, plus scheduling delay.
                               std::this_thread::sleep_for(std::chrono::milliseconds(5));
                             }
                           }};
                         }});
  return verbs;
}

}  // namespace panel::windows
