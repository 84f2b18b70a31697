// SPDX-License-Identifier: MIT
// The panel's state as JSON: every gauge's drawn values, the variables, the events, the messages.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "host/core/panel.h"

namespace panel {

// {"gauges": {NAME: {"size": [w, h], "elements": {NAME: {"kind": ..., ...}}}}, "variables": {...},
//  "block": {...} (with a shared block), "events": [...],
//  "messages": [{"caption": ..., "text": ..., "style": MessageBoxA's style word}, ...]}
nlohmann::ordered_json PanelState(const Panel& panel);

// The one way JSON leaves panelhost. Texts from outside (a datagram, a file name, a gauge's
// string) may hold bytes that are not UTF-8: each such byte becomes U+FFFD instead of the JSON
// library's abort.
std::string JsonText(const nlohmann::ordered_json& json, int indent = -1);

}  // namespace panel
