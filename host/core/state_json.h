// The panel's state as JSON: every gauge's drawn values, the variables, the events, the messages.
#pragma once

#include <nlohmann/json.hpp>

#include "host/core/panel.h"

namespace panel {

// {"gauges": {NAME: {"size": [w, h], "elements": {NAME: {"kind": ..., ...}}}}, "variables": {...},
//  "block": {...} (with a shared block), "events": [...],
//  "messages": [{"caption": ..., "text": ..., "style": MessageBoxA's style word}, ...]}
nlohmann::ordered_json PanelState(const Panel& panel);

}  // namespace panel
