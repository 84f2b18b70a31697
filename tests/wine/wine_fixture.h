// SPDX-License-Identifier: MIT
// What the Windows-build tests share: a work folder per test with the click file, the Linux host
// core running a script in this process, and panelhost.exe running it under Wine.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/wine/wine_process.h"

namespace wine_test {

// Byte contents of the click file variants a test puts in place of the real one.
enum class ClickFile { Real, Missing, NotRiff, NotPcm };

class WineTest : public testing::Test {
 protected:
  void SetUp() override;

  // The folder both hosts run in; ".\Sound\Vexo_Click1.wav" is looked for here.
  const std::filesystem::path& Work() const { return work_; }
  void PutClickFile(ClickFile variant);
  // Writes a script into the work folder and returns its path.
  std::filesystem::path WriteScript(const std::string& name, const std::string& text);

  // The script on the Linux build's host core and modules, from the work folder: its JSON state.
  // Failed expectations and errors fail the test.
  nlohmann::ordered_json LinuxState(const std::filesystem::path& script);
  // The script on panelhost.exe and the Windows modules under Wine: its JSON state. A non-zero
  // exit fails the test.
  nlohmann::ordered_json WindowsState(const std::filesystem::path& script,
                                      const std::string& name = "windows");

 private:
  std::filesystem::path work_;
};

// The click sound's state in the JSON: its plays and rewinds.
int Plays(const nlohmann::ordered_json& state);
int Rewinds(const nlohmann::ordered_json& state);

}  // namespace wine_test
