// SPDX-License-Identifier: MIT
// A module's message box held for the control channel: the state shows it, "ok" closes it.
#include "host/viewer/held_message.h"

#include <SDL.h>

#include <sstream>

#include "host/core/stop_signal.h"

namespace panel::viewer {

// Stands in for a modal message box that has no window of its own. Hold stores the message in
// open_ and runs a nested loop, alternating between SDL events and control lines until something
// ends it. While it runs, AddTo puts the box into the JSON that the caller's state callback
// builds; once open_ is reset, it adds nothing. Answer covers an "ok" that arrives with no box
// held.
void HeldMessage::AddTo(nlohmann::ordered_json& state) const {
  if (open_)
    state["messageBox"] = {
        {"caption", open_->caption}, {"text", open_->text}, {"style", open_->style}};
}

std::optional<std::string> HeldMessage::Answer(const std::vector<std::string>& words) {
  if (words.empty() || words[0] != "ok") return std::nullopt;
  return "error: no message box is open (ok closes one)";
}

int HeldMessage::Hold(const ShownMessage& message, ControlChannel& control,
                      const std::function<std::string()>& stateAnswer, bool& quit) {
  open_ = message;
  while (!quit && !StopSignal() && !control.Closed()) {
    // The box is modal: the windows behind it take no input, only a close.
    SDL_Event event;
    // Waiting at most 10 ms bounds how late a stop signal or the channel's end is noticed. The
    // inner poll empties the queue, and events other than a close are dropped.
    if (SDL_WaitEventTimeout(&event, 10)) {
      do {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
          quit = true;
      } while (SDL_PollEvent(&event));
    }
    bool dismissed = false;
    while (!dismissed) {
      const std::optional<std::string> line = control.NextLine();
      if (!line) break;
      std::istringstream words(*line);
      std::string verb, extra;
      words >> verb >> extra;
      if (verb.empty()) continue;
      if (verb == "state" && extra.empty()) {
        ControlChannel::Answer(stateAnswer());
      } else if (verb == "ok" && extra.empty()) {
        ControlChannel::Answer("ok");
        dismissed = true;
      } else if (verb == "quit" && extra.empty()) {
        ControlChannel::Answer("ok");
        quit = true;
        dismissed = true;
      } else {
        ControlChannel::Answer("error: the message box \"" + message.caption +
                               "\" is open: only state, ok (its button) and quit are taken");
      }
    }
    // Lines queued behind the dismissing one stay in the channel for the caller.
    if (dismissed) break;
  }
  open_.reset();
  return 1;
}

}  // namespace panel::viewer
