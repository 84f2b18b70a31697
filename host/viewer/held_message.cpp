// SPDX-License-Identifier: MIT
// A module's message box held for the control channel: the state shows it, "ok" closes it.
#include <SDL.h>

#include <sstream>

#include "host/core/state_json.h"
#include "host/core/stop_signal.h"
#include "host/viewer/app.h"

namespace panel::viewer {

std::string App::StateAnswer() {
  nlohmann::ordered_json state = nlohmann::ordered_json::object();
  if (session_) {
    state = session_->State();
    state["uploadedPixels"] = window_.UploadedPixels();
    state["framesDrawn"] = framesDrawn_;
  }
  if (openMessage_)
    state["messageBox"] = {{"caption", openMessage_->caption},
                           {"text", openMessage_->text},
                           {"style", openMessage_->style}};
  return "ok " + JsonText(state);
}

int App::HoldMessage(const ShownMessage& message) {
  openMessage_ = message;
  AnnounceReady();
  while (!view_.quit && !StopSignal() && control_ && !control_->Closed()) {
    // The box is modal: the window behind it takes no input, only a close.
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 10)) {
      do {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
          view_.quit = true;
      } while (SDL_PollEvent(&event));
    }
    bool dismissed = false;
    while (!dismissed) {
      const std::optional<std::string> line = control_->NextLine();
      if (!line) break;
      std::istringstream words(*line);
      std::string verb, extra;
      words >> verb >> extra;
      if (verb.empty()) continue;
      if (verb == "state" && extra.empty()) {
        ControlChannel::Answer(StateAnswer());
      } else if (verb == "ok" && extra.empty()) {
        ControlChannel::Answer("ok");
        dismissed = true;
      } else if (verb == "quit" && extra.empty()) {
        ControlChannel::Answer("ok");
        view_.quit = true;
        dismissed = true;
      } else {
        ControlChannel::Answer("error: the message box \"" + message.caption +
                               "\" is open: only state, ok (its button) and quit are taken");
      }
    }
    if (dismissed) break;
  }
  openMessage_.reset();
  return 1;
}

}  // namespace panel::viewer
