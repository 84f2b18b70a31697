// SPDX-License-Identifier: MIT
// The `model` script command and the pass hook that lets the approach flight drive the variables.
#include "host/demo/model_command.h"

#include <algorithm>
#include <string>

#include "host/core/error.h"
#include "host/core/variables.h"

namespace panel::demo {
namespace {

// Ties the approach flight to a panel's variables and adds the script verb that starts it.
// Attaching writes the model's values once, then installs a hook that runs before a pass: read the
// crew's settings, step the flight, write the results back. While a script loads, parsing the
// model line sets a flag shared with the set check, so later lines cannot set a flown variable;
// the flight itself is attached only when the line runs.
void WriteValues(const FlightModel& model, VariableStore& variables) {
  for (const DrivenValue& value : model.Values()) variables.Set(value.id, value.value);
}

bool IsFlown(uint32_t id) {
  return std::find(kFlownVariables.begin(), kFlownVariables.end(), id) != kFlownVariables.end();
}

}  // namespace

std::shared_ptr<FlightModel> AttachModel(Panel& panel, const AircraftState& start) {
  auto model = std::make_shared<FlightModel>(start);
  VariableStore& variables = panel.Variables();
  WriteValues(*model, variables);
  // The levers start where the start state has them; from then on they are the crew's.
  for (size_t i = 0; i < variable::kThrottles.size(); ++i) {
    variables.Set(variable::kThrottles[i], start.throttles[i]);
  }
  // The hook holds its own shared pointer, so the model outlives a caller that drops the returned
  // one.
  panel.AddPassHooks({.before =
                          [model](Panel& flown) {
                            VariableStore& store = flown.Variables();
                            const ModelInputs inputs =
                                ReadModelInputs([&store](uint32_t id) { return store.Value(id); });
                            // Steps by the length of one pass, 0.05 s at 20 passes per second.
                            // Settings are read before it and results written after it, so the
                            // pass that follows sees the new state.
                            model->Step(inputs, 1.0 / flown.PassesPerSecond());
                            WriteValues(*model, store);
                          },
                      .after = {}});
  return model;
}

ScriptExtensions ModelScriptExtensions(std::shared_ptr<FlightModel>* attached,
                                       const std::shared_ptr<MomentBook>& moments) {
  // Set while the script loads, once the model line has been read.
  auto modelLine = std::make_shared<bool>(false);
  ScriptExtensions extensions;
  extensions.verbs.push_back(
      {.name = "model", .parse = [modelLine, attached](std::span<const std::string> arguments) {
         if (arguments.size() != 1 || arguments[0] != "approach")
           throw Error("usage: model approach (the built-in approach flight)");
         if (*modelLine) throw Error("the approach model is already attached");
         *modelLine = true;
         return command::Extension{[attached](Panel& panel) {
           auto model = AttachModel(panel, FlightModel::ApproachStart());
           // Written when the line runs, not when it is parsed, so the pointer's target must still
           // exist then.
           if (attached) *attached = model;
         }};
       }});
  // Throttle and autopilot variables are not in the flown list, so they stay settable.
  extensions.checkSet = [modelLine](uint32_t id) {
    if (!*modelLine || !IsFlown(id)) return;
    const VariableInfo* info = FindVariable(id);
    throw Error("variable " + std::to_string(id) + " (" +
                std::string(info ? info->role : "unknown") +
                ") is flown by the approach model; set the autopilot instead");
  };
  AddMomentVerbs(extensions, moments);
  return extensions;
}

}  // namespace panel::demo
