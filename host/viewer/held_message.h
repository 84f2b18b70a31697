// SPDX-License-Identifier: MIT
// A module's message box under the control channel, as both viewers hold it: open while the
// channel goes on answering, its caption, text and style in the state, until "ok" (its one
// button), "quit", a stop signal, a window closed or the end of the channel.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/core/panel.h"
#include "host/viewer/control_channel.h"

namespace panel::viewer {

class HeldMessage {
 public:
  // Holds `message` open, answering the channel's lines: "state" with `stateAnswer()`, "ok"
  // closes it, "quit" closes it and sets `quit`; any other line is refused while it is open.
  // Returns the button: OK.
  int Hold(const ShownMessage& message, ControlChannel& control,
           const std::function<std::string()>& stateAnswer, bool& quit);
  // The open box in a state ("messageBox"), while one is held.
  void AddTo(nlohmann::ordered_json& state) const;
  // "ok" while no box is open: refused, as the same line in every viewer.
  static std::optional<std::string> Answer(const std::vector<std::string>& words);

 private:
  std::optional<ShownMessage> open_;
};

}  // namespace panel::viewer
