// SPDX-License-Identifier: MIT
// The `model` script command: attaches the approach flight model to a panel.
#pragma once

#include <memory>

#include "host/core/panel.h"
#include "host/core/script.h"
#include "host/demo/flight_model.h"
#include "host/demo/moment_command.h"

namespace panel::demo {

// Attaches a flight model: it writes its variables at once, and before every later pass it reads
// the crew's settings from the panel's variables, flies one pass's time and writes them again.
// Returns the model, which lives as long as the panel.
std::shared_ptr<FlightModel> AttachModel(Panel& panel, const AircraftState& start);

// The script language's additions for the demo flight:
//   model approach      attach the approach flight model (once per script)
// Once the model is attached, a `set` or `ramp` of a variable it flies is refused when the script
// loads, naming the variable: the flight follows from the autopilot settings, not from sets.
// `attached`, when given, receives the model as the line runs. The `moment` and `title` lines
// (moment_command.h) go to `moments` when given, else they are only checked.
ScriptExtensions ModelScriptExtensions(std::shared_ptr<FlightModel>* attached = nullptr,
                                       const std::shared_ptr<MomentBook>& moments = nullptr);

}  // namespace panel::demo
