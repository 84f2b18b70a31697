// SPDX-License-Identifier: MIT
// The hosted panel: a test's settings run as panel scripts on the host core, read back as JSON.
#include "tests/eadi/hosted_panel.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "host/core/named_block.h"
#include "host/core/script.h"
#include "host/core/shared_block.h"
#include "host/core/state_json.h"

namespace eadi_test {

namespace {

// Turns a test's settings into lines of panel script, queues them and runs the queue as one script
// on the host core. Pass, Click and the readers of state run the queue first, so they act on the
// settings given so far. The JSON state is built on demand and cached; a queued line, a script run
// or a click makes it stale. Element and Core do not run the queue, so lines still waiting have no
// effect on what they show.
constexpr const char* GaugeName = "Vexo_EADI";

// The shortest text that reads back as the same double, "nan" and "inf" included, so a row's
// value reaches the instrument bit for bit.
std::string Exact(double value) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  if (error != std::errc()) throw std::logic_error("cannot write a double");
  // The conversion writes no terminator, so the string is built from the end pointer.
  return std::string(text, end);
}

std::string Hex(uint32_t value) {
  // Room for the longest result, "0xFFFFFFFF", and its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// The state's name of the word at a byte offset; empty for a word it does not list.
std::string BlockWordName(int offset) {
  for (const panel::BlockWord& word : panel::BlockWords())
    if (word.offset == static_cast<size_t>(offset)) return std::string(word.name);
  return {};
}

// A drawn value as the state writes it: null stands for a value that is not a number.
double Axis(const nlohmann::ordered_json& element, const char* axis) {
  auto found = element.find(axis);
  // An axis the element does not have reads 0, the same default that Drawn has on the test host.
  if (found == element.end()) return 0;
  return found->is_null() ? std::numeric_limits<double>::quiet_NaN() : found->get<double>();
}

}  // namespace

HostedPanel::HostedPanel(const std::string& modulePath) {
  panel::PanelOptions options;
  // Tests read the recorded calls through Core, so recording must be on from the start.
  options.recordServiceCalls = true;
  options.gaugePath = {std::filesystem::path(modulePath).parent_path()};
  panel_ = std::make_unique<panel::Panel>(options);
  // Attached before the load line runs, so the host's view of the block is there when the gauge is
  // placed.
  panel_->AttachBlock(panel::NamedBlock::Open());
  Queue("load " + modulePath);
  // Runs the load line now, so a module that cannot be loaded fails in the constructor and not at
  // the first read.
  Flush();
}

HostedPanel::~HostedPanel() = default;

void HostedPanel::Queue(std::string line) {
  queued_.push_back(std::move(line));
  stateCurrent_ = false;
}

void HostedPanel::Set(uint32_t id, double value) {
  Queue("set " + std::to_string(id) + " " + Exact(value));
}

void HostedPanel::SetFlags(uint32_t id, int32_t flags) {
  // A negative value is written in decimal, as -1; others in hex, so 72 becomes 0x48.
  Queue("set " + std::to_string(id) + " " +
        (flags < 0 ? std::to_string(flags) : Hex(static_cast<uint32_t>(flags))));
}

void HostedPanel::ClearVariables() {
  // Variables named in lines still queued reach the store first; otherwise they would be missing
  // from the loop and keep their values.
  Flush();
  for (const auto& [id, value] : panel_->Variables().All())
    Queue("set " + std::to_string(id) + " 0");
}

void HostedPanel::SetBlockWord(int offset, int32_t value) {
  Queue("block " + std::to_string(offset) + " " + std::to_string(value));
}

void HostedPanel::Pass() {
  Queue("pass");
  Flush();
}

void HostedPanel::Flush() {
  // With nothing queued no script runs, which lets readers call this freely.
  if (queued_.empty()) return;
  std::string text;
  for (const std::string& line : queued_) text += line + "\n";
  const std::string fileName = "hosted-" + std::to_string(++scriptsRun_) + ".panel";
  std::ostringstream failures;
  const int failed = panel::Script::Parse(text, fileName, *panel_).Run(*panel_, failures);
  // A failing line stops the test here, with the script's own messages, before results are
  // compared.
  if (failed != 0) throw std::runtime_error(fileName + ": " + failures.str());
  linesRun_.insert(linesRun_.end(), queued_.begin(), queued_.end());
  queued_.clear();
  stateCurrent_ = false;
}

const nlohmann::ordered_json& HostedPanel::State() {
  // Must come before the check below, because running queued lines marks the cached state stale.
  Flush();
  if (!stateCurrent_) {
    state_ = panel::PanelState(*panel_);
    stateCurrent_ = true;
  }
  return state_;
}

const nlohmann::ordered_json& HostedPanel::ElementState(const std::string& element) {
  // A missing gauge or element throws instead of yielding an empty value.
  return State().at("gauges").at(GaugeName).at("elements").at(element);
}

std::string HostedPanel::Text(const std::string& element) {
  return ElementState(element).at("text").get<std::string>();
}

bool HostedPanel::Hidden(const std::string& element) {
  return ElementState(element).at("hidden").get<bool>();
}

Drawn HostedPanel::DrawnOf(const std::string& element) {
  const nlohmann::ordered_json& drawn = ElementState(element);
  Drawn values;
  values.x = Axis(drawn, "x");
  values.y = Axis(drawn, "y");
  values.rotation = Axis(drawn, "rotation");
  values.angle = Axis(drawn, "angle");
  values.state = Axis(drawn, "state");
  values.value = std::numeric_limits<double>::quiet_NaN();
  return values;
}

void HostedPanel::Click(const std::string& area) {
  // The click must meet the settings given before it.
  Flush();
  panel::Gauge* gauge = panel_->FindGauge(GaugeName);
  if (gauge == nullptr) throw std::logic_error("the gauge is not placed");
  const GaugeBox box = gauge->Library().ResolveArea(area).box;
  // The core finds the area from the point, so an area that lies on top at this centre would take
  // the click instead.
  if (!panel_->Click(*gauge, {box.x + box.width / 2, box.y + box.height / 2}))
    throw std::runtime_error("no area took a click at the centre of " + area);
  // A click can change the block or the sound without a script line, so the cached state is
  // dropped here.
  stateCurrent_ = false;
}

int32_t HostedPanel::BlockWord(int offset) {
  // The state writes words as unsigned numbers: a word of -1 comes as 4294967295 and the cast
  // restores it.
  if (const std::string name = BlockWordName(offset); !name.empty())
    return static_cast<int32_t>(State().at("block").at(name).get<uint32_t>());
  // This path does not go through State, so the queue has to be run explicitly.
  Flush();
  return static_cast<int32_t>(panel_->Block()->ReadWord(static_cast<size_t>(offset)));
}

uint64_t HostedPanel::Clicks() {
  const nlohmann::ordered_json& sound = State().at("sound");
  return sound.at("plays").get<uint64_t>() + sound.at("rewinds").get<uint64_t>();
}

ElementHeader* HostedPanel::Element(const std::string& name) const {
  const panel::Gauge* gauge = panel_->FindGauge(GaugeName);
  if (gauge == nullptr) throw std::logic_error("the gauge is not placed");
  return gauge->Library().Tree().Resolve(name).element;
}

}  // namespace eadi_test
