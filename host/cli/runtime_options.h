// SPDX-License-Identifier: MIT
// What the commands that run modules share: the simulator folder, the sound device and the block.
#pragma once

#include <filesystem>
#include <string>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace panel::cli {

struct RuntimeOptions {
  std::filesystem::path simulatorFolder;  // --sim-dir; empty: PANEL_SIM_DIR, else panelhost's own
  bool realAudio = false;                 // --audio
  bool joinBlock = false;                 // --shared-block given
  std::string blockScope;                 // its NAME; empty: the user's block
  // With --shared-block mqtt://HOST[:PORT]/NAME the user's block is mirrored through a broker.
  std::string mqttUser;                            // --mqtt-user
  std::filesystem::path mqttPasswordFile;          // --mqtt-password-file; else PANEL_MQTT_PASSWORD
  std::filesystem::path mqttCaFile;                // --mqtt-ca: TLS with this CA
  const CLI::Option* sharedBlockOption = nullptr;  // set by AddRuntimeOptions
};

// How a command behaves when its options are not given.
struct RuntimeDefaults {
  bool loadsModules = true;  // takes --sim-dir
  bool audioOption = true;   // takes --audio; without it the sound plays on a silent device
  bool ownBlock = true;      // a block of its own unless --shared-block; else the user's block
};

void AddRuntimeOptions(CLI::App& command, RuntimeOptions& options, RuntimeDefaults defaults);

// Sets up the process for the command before any module loads: the modules' folder, the sound
// device and the block's scope, and starts the block's mirror through a broker when asked (it
// waits a few seconds for the broker's standing words, then goes on offline). Throws Error for a
// simulator folder that is not a folder, a block name that cannot name one or a bad mirror.
void ApplyRuntimeOptions(const RuntimeOptions& options, RuntimeDefaults defaults);

// Publishes the block's last changes and ends the mirror, if one runs. Before the process ends.
void StopBlockMirror();

// The simulator folder the options choose (made absolute), and what chose it, for messages.
struct ChosenSimulatorFolder {
  std::filesystem::path folder;  // empty: none known, the modules use the current folder
  std::string origin;
};
ChosenSimulatorFolder ChooseSimulatorFolder(const std::filesystem::path& fromOption);

}  // namespace panel::cli
