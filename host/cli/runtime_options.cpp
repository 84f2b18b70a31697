// SPDX-License-Identifier: MIT
// The simulator folder, sound device and shared block a command's modules run with.
#include "host/cli/runtime_options.h"

#include <stdlib.h>
#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <system_error>

#include "host/core/error.h"
#include "host/core/install_layout.h"
#include "host/core/named_block.h"
#include "host/core/platform_link.h"
#if PANEL_HAVE_MIRROR
#include "host/mirror/block_mirror.h"
#endif

namespace panel::cli {

namespace {

// Turns a command's parsed options into process-wide settings. AddRuntimeOptions binds the options
// to a RuntimeOptions, parsing fills it, and ApplyRuntimeOptions acts on it once, before modules
// load. The block choice travels through an environment variable, the folder and sound choice
// through calls into the platform layer. A running mirror lives in one static slot, which
// StartMirror fills and StopBlockMirror empties.
constexpr const char* kScopeVariable = "PANEL_SHARED_MEMORY_SCOPE";
// The refusal text in ChooseBlock spells this limit out, so the two change together.
constexpr size_t kLongestScope = 200;

// The names the platform layer takes as a scope of shared objects; any other it would ignore.
void SetVariable(const char* name, const std::string& value) {
#if defined(_WIN32)
  _putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

int ProcessId() {
#if defined(_WIN32)
  return _getpid();
#else
  return ::getpid();
#endif
}

// Plain ASCII ranges, so the locale has no say in what counts as a letter. A slash, a colon or a
// space is refused, as is a name of 201 characters.
bool IsScopeName(const std::string& name) {
  if (name.empty() || name.size() > kLongestScope || name.front() == '.') return false;
  for (char c : name) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-' || c == '.';
    if (!safe) return false;
  }
  return true;
}

// Falls back to the path as given when the current folder cannot be had. The normalising is purely
// textual: /a/b/../c becomes /a/c without a look at the disk, so symbolic links are not followed.
std::filesystem::path Absolute(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal();
}

bool Mirrored(const RuntimeOptions& options) { return options.blockScope.starts_with("mqtt://"); }

#if PANEL_HAVE_MIRROR
// Null until StartMirror has succeeded. Being a function's static, it is made at the first call.
std::unique_ptr<mirror::BlockMirror>& RunningMirror() {
  static std::unique_ptr<mirror::BlockMirror> running;
  return running;
}

// The broker's password: from a file (its first line) or the environment, never the command line.
std::string MirrorPassword(const RuntimeOptions& options) {
  if (!options.mqttPasswordFile.empty()) {
    std::ifstream in(options.mqttPasswordFile);
    if (!in)
      throw Error("--mqtt-password-file " + options.mqttPasswordFile.string() + ": cannot be read");
    std::string line;
    std::getline(in, line);
    // getline takes off only the newline, so a file with Windows line ends would otherwise leave a
    // carriage return in the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  const char* variable = std::getenv("PANEL_MQTT_PASSWORD");
  // An unset variable and an empty one both mean no password.
  return variable ? variable : "";
}

// Every setting is checked before the mirror is made, so a bad option throws without a connection
// having been tried.
void StartMirror(const RuntimeOptions& options) {
  mirror::MirrorSettings settings = mirror::ParseMirrorAddress(options.blockScope);
  settings.user = options.mqttUser;
  settings.password = MirrorPassword(options);
  if (!settings.password.empty() && settings.user.empty())
    throw Error("a broker password without --mqtt-user: name the user it belongs to");
  if (!options.mqttCaFile.empty()) {
    std::error_code error;
    // With an error code this returns false instead of throwing, so a missing file, a folder and
    // an unreadable path all end in the same Error.
    if (!std::filesystem::is_regular_file(options.mqttCaFile, error))
      throw Error("--mqtt-ca " + options.mqttCaFile.string() + ": no such file");
    settings.caFile = options.mqttCaFile;
  }
  auto mirror = std::make_unique<mirror::BlockMirror>(settings, NamedBlock::Open());
  // A broker out of reach is only a warning: the mirror is kept either way and goes on trying.
  if (!mirror->WaitReady(3.0))
    std::cerr << "shared block " << settings.Describe() << ": the broker is not reached yet ("
              << mirror->Status().problem
              << "); the instruments go on with the local block, reconnecting\n";
  RunningMirror() = std::move(mirror);
}

#else
// Has the same signature as the real one, so ApplyRuntimeOptions needs no conditional: the address
// is still parsed as an option and is refused only here.
void StartMirror(const RuntimeOptions& options) {
  throw Error("--shared-block " + options.blockScope +
              ": this panelhost mirrors no block through a broker (built without libmosquitto)");
}
#endif

// Writes the scope variable at most once. A joined block with a plain name sets that name; a
// joined block without a name or with a broker address leaves the user's scope alone; otherwise
// ownBlock decides.
void ChooseBlock(const RuntimeOptions& options, RuntimeDefaults defaults) {
  // Given without a name, the option still counts.
  if (options.joinBlock || (options.sharedBlockOption && options.sharedBlockOption->count() > 0)) {
    // The user's block, in whatever scope they are: a mirror copies it to and from the broker.
    if (options.blockScope.empty() || Mirrored(options)) return;
    if (!IsScopeName(options.blockScope))
      throw Error("--shared-block " + options.blockScope +
                  ": a block name is 1 to 200 letters, digits, '_', '-' or '.', not starting "
                  "with '.'");
    SetVariable(kScopeVariable, options.blockScope);
    return;
  }
  if (!defaults.ownBlock) return;
  // A scope of this process's own inside the user's: its block starts fresh and no sibling of the
  // user's panel sees or changes it.
  const char* outer = std::getenv(kScopeVariable);
  // With an outer scope "lab" and process 4711 this gives "lab-own-4711"; with none it gives
  // "own-4711".
  std::string scope = outer && *outer ? std::string(outer) + "-" : "";
  scope += "own-" + std::to_string(ProcessId());
  // The outer scope comes unchecked from the environment and may be too long once extended: 195
  // characters plus "-own-4711" make 204. The outer part is then dropped, and the process id alone
  // keeps the scope apart.
  if (!IsScopeName(scope)) scope = "own-" + std::to_string(ProcessId());
  SetVariable(kScopeVariable, scope);
}

}  // namespace

// The command keeps references into `options` and writes there while parsing, so the object must
// stay in place until parsing is over.
void AddRuntimeOptions(CLI::App& command, RuntimeOptions& options, RuntimeDefaults defaults) {
  if (defaults.loadsModules)
    command.add_option("--sim-dir", options.simulatorFolder,
                       "the simulator's folder, the modules' current folder (the attitude "
                       "director opens Sound/Vexo_Click1.wav in it); default: PANEL_SIM_DIR, else "
                       "the one that ships with this panelhost");
  if (defaults.audioOption)
    command.add_flag("--audio", options.realAudio,
                     "play the click on the system's sound device (by default it plays, and is "
                     "counted, on a silent one)");
#if defined(_WIN32)
  // The Windows modules open "KBX57" themselves, in the one namespace of the session.
  (void)options;
  // sharedBlockOption stays null on this path, which is why ChooseBlock tests it before asking for
  // its count.
  return;
#endif
  CLI::Option* shared =
      command
          .add_option(
              "--shared-block", options.blockScope,
              defaults.ownBlock
                  ? "join the user's shared block \"KBX57\" (or, with --shared-block=NAME, "
                    "the one named NAME), which sibling processes and `panelhost block` see; "
                    "by default this command has a block of its own"
                  : "use the shared block named NAME (--shared-block=NAME) instead of the "
                    "user's, which this command uses by default")
          ->expected(0, 1)
          ->type_name("[NAME|mqtt://HOST[:PORT]/NAME]");
  shared->description(
      shared->get_description() +
      "; --shared-block mqtt://HOST[:PORT]/NAME joins the user's block and mirrors its words "
      "across machines through an MQTT broker (topics NAME/<word>)");
  // A bare --shared-block leaves blockScope empty, just as if it had not been given. Only the
  // option's count tells the two apart.
  options.sharedBlockOption = shared;
  command.add_option("--mqtt-user", options.mqttUser,
                     "with --shared-block mqtt://...: the user the broker knows this host by");
  command
      .add_option("--mqtt-password-file", options.mqttPasswordFile,
                  "with --shared-block mqtt://...: a file whose first line is the broker "
                  "password (else PANEL_MQTT_PASSWORD; never on the command line)")
      ->type_name("FILE");
  command
      .add_option("--mqtt-ca", options.mqttCaFile,
                  "with --shared-block mqtt://...: talk TLS to the broker, trusting this CA file")
      ->type_name("FILE");
}

// The first source that is set wins, with no falling back: a wrong --sim-dir throws even if
// PANEL_SIM_DIR names a good folder. With no source at all the result is empty and nothing is
// checked.
ChosenSimulatorFolder ChooseSimulatorFolder(const std::filesystem::path& fromOption) {
  ChosenSimulatorFolder chosen;
  if (!fromOption.empty()) {
    chosen = {fromOption, "--sim-dir"};
  } else if (const char* variable = std::getenv("PANEL_SIM_DIR"); variable && *variable) {
    chosen = {variable, "PANEL_SIM_DIR"};
  } else if (const std::optional<InstallLayout>& layout = ThisInstallLayout()) {
    chosen = {layout->simulator, "the simulator folder of " + layout->origin};
  } else {
    return {};
  }
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(chosen.folder, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
    throw Error(chosen.origin + " " + chosen.folder.string() +
                ": not a folder but a file (the simulator's folder holds Sound/Vexo_Click1.wav)");
  if (!std::filesystem::is_directory(status))
    throw Error(chosen.origin + " " + chosen.folder.string() +
                ": no such folder (the simulator's folder holds Sound/Vexo_Click1.wav)");
  // Made absolute only after the checks, so their messages show the path as the user gave it.
  chosen.folder = Absolute(chosen.folder);
  return chosen;
}

void ApplyRuntimeOptions(const RuntimeOptions& options, RuntimeDefaults defaults) {
  // Refused rather than ignored, and before anything in the process has been changed.
  if (!Mirrored(options) && (!options.mqttUser.empty() || !options.mqttPasswordFile.empty() ||
                             !options.mqttCaFile.empty()))
    throw Error(
        "--mqtt-user, --mqtt-password-file and --mqtt-ca need --shared-block "
        "mqtt://HOST[:PORT]/NAME");
  ChooseBlock(options, defaults);
  if (defaults.loadsModules) SetModuleFolder(ChooseSimulatorFolder(options.simulatorFolder).folder);
  UseSilentAudio(defaults.audioOption && !options.realAudio);
  // Last, so that a bad block name or simulator folder throws before a broker is contacted.
  if (Mirrored(options)) StartMirror(options);
}

// Destroys the mirror in the slot; a second call, or one with no mirror running, does nothing.
void StopBlockMirror() {
#if PANEL_HAVE_MIRROR
  RunningMirror().reset();
#endif
}

}  // namespace panel::cli
