// SPDX-License-Identifier: MIT
// Noting what the gauges show after each pass, one line per change.
#include "host/demo/transcript.h"

#include <cstdio>
#include <ostream>

#include "host/core/gauge.h"
#include "host/core/shared_block.h"

namespace panel::demo {

namespace {

// Turns the panel's state after each pass into a list of changes. Observe reads the shared block's
// words and then each gauge's elements, and Changed compares every reading with the slot kept from
// the pass before; only differences become lines. Write prints the collected lines and leaves them
// in place.
enum Aspect { kText, kState, kHidden, kAspects };
constexpr const char* kAspectNames[kAspects] = {"text", "state", "hidden"};

// Notes `now` as the slot's value; true when it differs from what the slot held (or it held none).
bool Changed(std::optional<std::string>& slot, const std::string& now) {
  // An empty slot counts as a change, which is why the first look notes everything.
  if (slot && *slot == now) return false;
  slot = now;
  return true;
}

}  // namespace

void Transcript::Observe(const Panel& panel) {
  const double time = panel.Time();
  if (const SharedBlock* block = panel.Block()) {
    auto& slots = last_["block"];
    // Resizing keeps the old readings and adds empty slots only for new words.
    slots.resize(BlockWords().size());
    for (size_t i = 0; i < BlockWords().size(); ++i) {
      const BlockWord& word = BlockWords()[i];
      const std::string value = std::to_string(block->ReadWord(word.offset));
      if (Changed(slots[i], value))
        lines_.push_back({time, "block", std::string(word.name), "word", value});
    }
  }
  for (const Gauge* gauge : panel.Gauges()) {
    const std::string name(gauge->Name());
    const auto& entries = gauge->Library().Tree().Entries();
    auto& slots = last_[name];
    slots.resize(entries.size() * kAspects);
    for (size_t i = 0; i < entries.size(); ++i) {
      const TreeEntry& entry = entries[i];
      const DrawnValues& drawn = gauge->State(entry).values;
      auto note = [&](Aspect aspect, const std::string& value) {
        // Each element owns three neighbouring slots: the hidden flag of element 2 is slot 2 * 3 +
        // 2 = 8. Slots of an aspect the element's kind lacks stay empty.
        if (Changed(slots[i * kAspects + aspect], value))
          lines_.push_back({time, name, entry.name, kAspectNames[aspect], value});
      };
      if (entry.element->kind == Text) note(kText, gauge->TextOf(entry));
      if (entry.element->kind == Icon) note(kState, std::to_string(drawn.state));
      note(kHidden, drawn.hidden ? "hidden" : "shown");
    }
  }
}

void Transcript::Write(std::ostream& out) const {
  out << "# panel seconds, gauge (or the shared block), element, what changed, how it reads now\n";
  for (const TranscriptLine& line : lines_) {
    char time[32];
    std::snprintf(time, sizeof time, "%9.2f", line.time);
    out << time << "  " << line.gauge << "  " << line.element << "  " << line.what << " ";
    // Quotes keep leading and trailing blanks of a text visible.
    if (line.what == "text")
      out << '"' << line.value << '"';
    else
      out << line.value;
    out << "\n";
  }
}

}  // namespace panel::demo
