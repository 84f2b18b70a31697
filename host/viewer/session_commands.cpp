// SPDX-License-Identifier: MIT
// The control lines every front end speaks on a session, and the state it answers with.
#include <sstream>

#include "host/core/control_lines.h"
#include "host/core/error.h"
#include "host/core/shared_block.h"
#include "host/core/state_json.h"
#include "host/core/variables.h"
#include "host/panels/panel_layout.h"
#include "host/viewer/session.h"

namespace panel::viewer {

namespace {

double NumberFrom(const std::string& text, const char* what, double lowest, double highest) {
  return ControlNumber(text, what, lowest, highest);
}

long long WholeFrom(const std::string& text, const char* what, long long lowest,
                    long long highest) {
  return ControlWhole(text, what, lowest, highest);
}

// The count includes the verb itself, so "set ID VALUE" expects 3 words.
void Expect(const std::vector<std::string>& words, size_t count, const char* usage) {
  if (words.size() != count) throw Error(std::string("usage: ") + usage);
}

std::string Show(double value) {
  std::ostringstream text;
  text.precision(17);
  text << value;
  return text.str();
}

}  // namespace

// Compares the first word with each verb in turn; a known verb has its word count checked before
// its other words are read. An unknown verb falls through to the empty answer, so a front end can
// try its own verbs, while a bad line throws.
std::optional<std::string> Session::Command(const std::vector<std::string>& words, double now) {
  if (words.empty()) return std::nullopt;
  const std::string& verb = words[0];
  Panel& panel = *panel_;
  if (verb == "set") {
    Expect(words, 3, "set ID VALUE");
    const auto id = static_cast<uint32_t>(WholeFrom(words[1], "a variable id", 0, UINT32_MAX));
    // An id passes when either the variable table knows it or a placed gauge reads it, so a
    // variable that only a module registered can be set too.
    if (!FindVariable(id) && !VariablesRead().contains(id))
      throw Error("unknown variable " + words[1]);
    SetVariable(id, NumberFrom(words[2], "a value", -1e300, 1e300));
    // The answer is read back from the panel rather than echoed from the line, so it shows what
    // the variable holds now.
    return "ok " + Show(panel.Variables().Value(id));
  }
  if (verb == "bit") {
    Expect(words, 4, "bit ID BIT 0|1");
    const auto id = static_cast<uint32_t>(WholeFrom(words[1], "a variable id", 0, UINT32_MAX));
    if (panel.Variables().TypeOf(id) != VariableType::Flags)
      throw Error("variable " + words[1] + " is not a flag word");
    SetFlagBit(id, static_cast<int>(WholeFrom(words[2], "a bit", 0, 31)),
               WholeFrom(words[3], "a bit value", 0, 1) == 1);
    return "ok " + Show(panel.Variables().Value(id));
  }
  if (verb == "get") {
    Expect(words, 2, "get ID");
    const auto id = static_cast<uint32_t>(WholeFrom(words[1], "a variable id", 0, UINT32_MAX));
    return "ok " + Show(panel.Variables().Value(id));
  }
  if (verb == "block") {
    Expect(words, 3, "block WORD-OR-OFFSET VALUE");
    // A word's name is tried first; only text that names no word is read as a byte offset, at most
    // the block size less 4 so that a whole four-byte word still fits.
    std::optional<size_t> offset = BlockWordOffset(words[1]);
    if (!offset)
      offset = static_cast<size_t>(WholeFrom(words[1], "a block word name or byte offset", 0,
                                             static_cast<long long>(kSharedBlockSize - 4)));
    // The range spans signed and unsigned 32-bit values, and the cast keeps the bits: -1 is
    // written as 4294967295.
    WriteBlockWord(*offset, static_cast<uint32_t>(
                                WholeFrom(words[2], "a block value", INT32_MIN, UINT32_MAX)));
    return "ok";
  }
  if (verb == "pause" || verb == "run") {
    Expect(words, 1, verb.c_str());
    SetPaused(verb == "pause", now);
    return "ok";
  }
  if (verb == "step") {
    Expect(words, 1, "step");
    // A running clock is paused first; otherwise further passes would follow and the single step
    // could not be observed.
    if (!Paused()) SetPaused(true, now);
    Step();
    return "ok pass " + std::to_string(panel.Passes());
  }
  if (verb == "rate") {
    Expect(words, 2, "rate PASSES-PER-SECOND");
    SetRate(NumberFrom(words[1], "a rate", kLeastRate, kMostRate), now);
    return "ok";
  }
  if (verb == "speed") {
    Expect(words, 2, "speed FACTOR");
    SetSpeed(NumberFrom(words[1], "a speed", -1e300, 1e300), now);
    return "ok";
  }
  if (verb == "script") {
    Expect(words, 2, "script FILE");
    PlayScript(words[1]);
    return "ok";
  }
  if (verb == "demo") {
    Expect(words, 1, "demo");
    PlayApproach(now);
    // A flight that fails to start is only logged by PlayApproach, so the player is asked here to
    // turn that into an error answer. The player is reached through the member because the panel
    // was built anew, and the reference taken at the top must not be used after that call.
    if (!player_->Playing()) throw Error("the approach flight did not start (see the log)");
    return "ok";
  }
  return std::nullopt;
}

// The cases are tested in order: a stale feed without records says it is waiting, even if it has
// ended. The age is cut to whole seconds, 12.7 giving "12 s", and a missing age counts as 0.
std::string FeedBannerText(const feed::FeedStatus& status) {
  if (!status.stale) return "";
  return status.records == 0 ? "FEED: waiting for the first record"
         : status.state == "ended"
             ? "FEED ENDED: the recording is over, values held"
             : "FEED STALE: no record for " +
                   std::to_string(static_cast<int>(status.age.value_or(0))) + " s, values held";
}

// The returned picture is a reference into the kept window, so it lasts only as long as that entry
// in kept_, and a later call for the same window may change it.
Session::WindowPicture Session::Picture(int window, int32_t width, int32_t height) {
  const panels::PanelWindow& shown = scripting_->layout->FindWindow(std::to_string(window));
  panels::KeptWindow& kept = kept_[shown.config.number];
  const auto damage = kept.Update(*panel_, shown, scripting_->draw, width, height);
  return {kept.Picture(), damage};
}

Framebuffer Session::WindowShot(int window) {
  const panels::PanelWindow& shown = scripting_->layout->FindWindow(std::to_string(window));
  return scripting_->layout->Picture(*panel_, shown, scripting_->draw);
}

namespace {

// The first window pixel whose centre falls in gauge pixel `point` of a box `length` window pixels
// long over `natural` gauge pixels: the inverse of PanelLayout::ToGauge.
int32_t FirstWindowPixel(int64_t start, int64_t length, int64_t natural, int64_t point) {
  // A gauge without extent would make the divisor below zero; the start of its box stands in.
  if (natural <= 0) return static_cast<int32_t>(start);
  // The least offset o with (2o + 1) * natural >= 2 * length * point.
  const int64_t numerator = 2 * length * point - natural, denominator = 2 * natural;
  const int64_t quotient = numerator / denominator;
  // Rounds up, since a smaller offset would still show the gauge pixel before. With length 150,
  // natural 100 and point 2, the numerator is 500 and the denominator 200: quotient 2, remainder
  // 100, so offset 3. For point 0 the numerator is negative and the division already truncates to
  // 0.
  const int64_t up = numerator % denominator > 0 ? quotient + 1 : quotient;
  return static_cast<int32_t>(start + up);
}

}  // namespace

// Windows are looked up before gauges, so a name that fits both means the window. A failed lookup
// arrives as an Error, which is swallowed to let the next attempt run.
Session::WindowPoint Session::PointNamed(const std::string& name, int32_t x, int32_t y) const {
  const panels::PanelLayout& layout = *scripting_->layout;
  try {
    return {layout.FindWindow(name).config.number, x, y};
  } catch (const Error&) {
  }
  try {
    const auto [window, placed] = layout.FindPlaced(name);
    const Gauge* gauge = panel_->FindGauge(placed->library->GaugeName());
    if (!gauge) throw Error("the gauge " + Excerpt(name) + " is not installed");
    const GaugeSize natural = gauge->Size();
    return {window->config.number,
            FirstWindowPixel(placed->box.x, placed->box.width, natural.width, x),
            FirstWindowPixel(placed->box.y, placed->box.height, natural.height, y)};
  } catch (const Error&) {
  }
  std::string windows, gauges;
  for (const panels::PanelWindow& window : layout.Windows()) {
    windows += (windows.empty() ? "" : ", ") + std::to_string(window.config.number);
    for (const panels::PlacedGauge& placed : window.gauges)
      gauges += (gauges.empty() ? "" : ", ") + std::string(placed.library->GaugeName());
  }
  throw Error("no window or placed gauge \"" + Excerpt(name) +
              "\" on the panel (windows: " + (windows.empty() ? "none" : windows) +
              "; gauges: " + (gauges.empty() ? "none" : gauges) + ")");
}

bool Session::PointerDown(int window, int32_t x, int32_t y) {
  const panels::PanelWindow& on = scripting_->layout->FindWindow(std::to_string(window));
  const auto hit = scripting_->layout->HitAt(*panel_, on, x, y);
  if (!hit) return false;
  const std::vector<Gauge*> gauges = panel_->Gauges();
  // The hit gives a gauge pointer while Press takes an index into the panel's list, hence the
  // search.
  for (size_t i = 0; i < gauges.size(); ++i)
    if (gauges[i] == hit->gauge) {
      Press(i, hit->point);
      // The box is remembered only if the press left a gauge held; PointerMove needs both to turn
      // window pixels into gauge pixels.
      heldPlaced_ = held_ ? hit->placed : nullptr;
      return true;
    }
  return false;
}

void Session::PointerMove(int32_t x, int32_t y) {
  if (!held_ || !heldPlaced_) return;
  const std::vector<Gauge*> gauges = panel_->Gauges();
  // The hold is an index, not a pointer, so it is checked against the list as it stands now.
  if (held_->gauge >= gauges.size()) return;
  DragTo(panels::PanelLayout::ToGauge(*heldPlaced_, gauges[held_->gauge]->Size(), x, y));
}

void Session::PointerUp() {
  Release();
  heldPlaced_ = nullptr;
}

bool Session::PointerDown(PointerKey pointer, int window, int32_t x, int32_t y) {
  // Drops whatever this pointer still held, as after a release that never arrived; its own old
  // hold would otherwise refuse the new press below.
  PointerUp(pointer);
  const panels::PanelWindow& on = scripting_->layout->FindWindow(std::to_string(window));
  const auto hit = scripting_->layout->HitAt(*panel_, on, x, y);
  if (!hit) return false;
  for (const auto& [key, held] : pointers_)
    if (held.gauge == hit->gauge) return false;
  bool acted = panel_->Click(*hit->gauge, hit->point);
  MouseArea* area = hit->gauge->HitArea(hit->point, LeftDrag);
  if (area) {
    // Only a press that found a drag area is entered, so PointerMove can dereference the area
    // unchecked, and a plain click does not keep other pointers off the gauge.
    pointers_[pointer] = HeldPointer{hit->gauge, area, hit->placed};
    // DragTo stands left of the || so that it runs even when the click has already acted; the
    // other way round it would be skipped.
    acted = panel_->DragTo(*hit->gauge, *area, hit->point) || acted;
  }
  if (acted && paused_) OnePass();
  Refresh();
  return true;
}

void Session::PointerMove(PointerKey pointer, int32_t x, int32_t y) {
  const auto held = pointers_.find(pointer);
  if (held == pointers_.end()) return;
  const HeldPointer& h = held->second;
  // The drag is made whether or not the clock runs; the extra pass follows only when the drag
  // acted and the clock is paused, as no pass would otherwise show it.
  if (panel_->DragTo(*h.gauge, *h.dragArea,
                     panels::PanelLayout::ToGauge(*h.placed, h.gauge->Size(), x, y)) &&
      paused_)
    OnePass();
  Refresh();
}

// Erasing a key that holds nothing does nothing, which the keyed PointerDown relies on when it
// calls this first.
void Session::PointerUp(PointerKey pointer) { pointers_.erase(pointer); }

int32_t Session::CursorAt(int window, int32_t x, int32_t y) const {
  const panels::PanelWindow& on = scripting_->layout->FindWindow(std::to_string(window));
  const auto hit = scripting_->layout->HitAt(*panel_, on, x, y);
  return hit ? hit->gauge->CursorAt(hit->point) : CursorNone;
}

// The "feed" and "windows" keys are added only when there is a feed or a layout, so a reader must
// allow for their absence.
nlohmann::ordered_json Session::State() const {
  nlohmann::ordered_json state = PanelState(*panel_);
  if (feed_) state["feed"] = feed::StatusJson(feed_->Status());
  if (scripting_->layout) state["windows"] = scripting_->layout->Json(*panel_);
  return state;
}

}  // namespace panel::viewer
