// SPDX-License-Identifier: MIT
// Reading the panel viewer's control lines.
#include "host/panels/panel_control.h"

#include <vector>

#include "host/core/control_lines.h"
#include "host/core/error.h"
#include "host/core/nearest.h"

namespace panel::panels {

const char* const kPanelControlCommands =
    "quit | sync | windows | toggle WINDOW | where WINDOW-OR-GAUGE X Y | state";

namespace {

// A panel window pixel as far as any window of a panel reaches, and then some.
constexpr long long kFarthestPixel = 1 << 20;

// `count` includes the verb, so "toggle 1" is two words; surplus words are refused as well as
// missing ones.
void Expect(const std::vector<std::string>& words, size_t count, const char* usage) {
  if (words.size() != count) throw Error(std::string("usage: ") + usage);
}

}  // namespace

PanelCommand ParsePanelCommand(std::string_view line) {
  const std::vector<std::string> words = ControlWords(line);
  if (words.empty()) throw Error("an empty line");
  const std::string& verb = words[0];
  PanelCommand command;
  if (verb == "quit" || verb == "sync" || verb == "windows" || verb == "state") {
    Expect(words, 1, verb.c_str());
    // The last case needs no test of its own, as the condition above lets only these four verbs
    // in.
    command.verb = verb == "quit"      ? PanelCommand::Verb::Quit
                   : verb == "sync"    ? PanelCommand::Verb::Sync
                   : verb == "windows" ? PanelCommand::Verb::Windows
                                       : PanelCommand::Verb::State;
    return command;
  }
  if (verb == "toggle") {
    Expect(words, 2, "toggle WINDOW");
    command.verb = PanelCommand::Verb::Toggle;
    // The name is kept as typed; whether such a window exists is not checked here.
    command.window = words[1];
    return command;
  }
  if (verb == "where") {
    Expect(words, 4, "where WINDOW X Y or where GAUGE X Y");
    command.verb = PanelCommand::Verb::Where;
    command.window = words[1];
    // The bounds are 1048576 either way, so the cast to int32_t loses nothing, and negative pixels
    // are accepted.
    command.x = static_cast<int32_t>(ControlWhole(words[2], "x", -kFarthestPixel, kFarthestPixel));
    command.y = static_cast<int32_t>(ControlWhole(words[3], "y", -kFarthestPixel, kFarthestPixel));
    return command;
  }
  // Built once, on the first unknown verb. A verb added to the tests above belongs here too, and
  // in kPanelControlCommands, or the answer to a mistyped line will not mention it.
  static const std::vector<std::string> verbs = {"quit",   "sync",  "windows",
                                                 "toggle", "where", "state"};
  throw Error("unknown command \"" + Excerpt(verb) + "\"" + DidYouMean(verb, verbs) + " (" +
              kPanelControlCommands + ")");
}

}  // namespace panel::panels
