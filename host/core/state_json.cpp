// SPDX-License-Identifier: MIT
// Building the JSON state from the panel's drawn values.
#include "host/core/state_json.h"

#include <cmath>

#include "host/core/block_mirror_status.h"
#include "host/core/error.h"

namespace panel {

namespace {

using Json = nlohmann::ordered_json;

// JSON has no NaN or infinity; a drawn value that is not a number shows as null.
Json Number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// Kind comes first and hidden last for every element, and the fields between them depend on the
// kind; a kind without its own case gets just those two. A hidden element still reports its
// values.
Json ElementJson(const Gauge& gauge, const TreeEntry& entry) {
  const panel::ElementState& state = gauge.State(entry);
  const DrawnValues& drawn = state.values;
  Json json;
  json["kind"] = KindName(entry.element->kind);
  switch (entry.element->kind) {
    case Needle:
      json["angle"] = Number(drawn.angle);
      break;
    case Text:
      json["text"] = gauge.TextOf(entry);
      break;
    case Slider:
      json["x"] = Number(drawn.x);
      json["y"] = Number(drawn.y);
      break;
    case Icon:
      json["state"] = drawn.state;
      break;
    case Sprite:
      json["x"] = Number(drawn.x);
      json["y"] = Number(drawn.y);
      json["rotation"] = Number(drawn.rotation);
      break;
    default:
      break;
  }
  json["hidden"] = drawn.hidden;
  return json;
}

}  // namespace

std::string JsonText(const nlohmann::ordered_json& json, int indent) {
  return json.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The JSON type keeps insertion order, so the order of the assignments below is the order of the
// keys in the output.
nlohmann::ordered_json PanelState(const Panel& panel) {
  Json state;
  Json gauges = Json::object();
  for (const Gauge* gauge : panel.Gauges()) {
    Json elements = Json::object();
    // A gauge whose elements are not installed still appears, with its size and an empty elements
    // object.
    if (gauge->ElementsInstalled())
      for (const TreeEntry& entry : gauge->Library().Tree().Entries())
        elements[entry.name] = ElementJson(*gauge, entry);
    const GaugeSize size = gauge->Size();
    gauges[std::string(gauge->Name())] = {{"size", {size.width, size.height}},
                                          {"elements", elements}};
  }
  state["gauges"] = gauges;

  Json variables = Json::object();
  // All() is sorted by number, so "46" comes before "103". A flag word is written as an integer,
  // 72 rather than 72.0; the cast cannot overflow because the store keeps such values within 32
  // unsigned bits.
  for (const auto& [id, value] : panel.Variables().All()) {
    if (panel.Variables().TypeOf(id) == VariableType::Flags)
      variables[std::to_string(id)] = static_cast<uint32_t>(value);
    else
      variables[std::to_string(id)] = Number(value);
  }
  state["variables"] = variables;

  if (const SharedBlock* block = panel.Block()) {
    Json words = Json::object();
    for (const BlockWord& word : BlockWords())
      words[std::string(word.name)] = block->ReadWord(word.offset);
    state["block"] = words;
  }
  // Without a mirror the key is absent. Any state but "online" counts as offline, and lastRefused
  // and problem appear only when they hold text, so readers must test for them.
  if (const std::optional<BlockMirrorStatus> mirror = CurrentBlockMirrorStatus()) {
    Json status = Json::object();
    status["broker"] = mirror->broker;
    status["state"] = mirror->state;
    status["offline"] = mirror->state != "online";
    status["published"] = mirror->published;
    status["received"] = mirror->received;
    status["refused"] = mirror->refused;
    if (!mirror->lastRefused.empty()) status["lastRefused"] = mirror->lastRefused;
    if (!mirror->problem.empty()) status["problem"] = mirror->problem;
    state["blockMirror"] = status;
  }

  // Starting from an explicit array makes a panel without events show [] instead of null.
  Json events = Json::array();
  for (const SentEvent& event : panel.Events())
    // The id as scripts write it (expect event 0x1011C ...), and as a number for programs.
    events.push_back({{"id", Hex(event.id)}, {"idNumber", event.id}, {"value", event.value}});
  state["events"] = events;

  Json messages = Json::array();
  for (const ShownMessage& message : panel.Messages())
    messages.push_back(
        {{"caption", message.caption}, {"text", message.text}, {"style", message.style}});
  state["messages"] = messages;

  // Without the platform layer there is no sound key at all, which differs from counts of zero.
  if (Panel::HasPlatformLayer()) {
    const SoundCounts sound = panel.Sound();
    state["sound"] = {{"plays", sound.plays}, {"rewinds", sound.rewinds}};
  }
  return state;
}

}  // namespace panel
