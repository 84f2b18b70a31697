// Noting what the gauges show after each pass, one line per change.
#include "host/demo/transcript.h"

#include <cstdio>
#include <ostream>

#include "host/core/gauge.h"
#include "host/core/shared_block.h"

namespace panel::demo {

void Transcript::Observe(const Panel& panel) {
  const double time = panel.Time();
  auto note = [&](const Gauge& gauge, const TreeEntry& entry, const char* what, std::string value) {
    std::string key = std::string(gauge.Name()) + '\n' + entry.name + '\n' + what;
    auto [seen, added] = last_.try_emplace(std::move(key), value);
    if (!added) {
      if (seen->second == value) return;
      seen->second = value;
    }
    lines_.push_back({time, std::string(gauge.Name()), entry.name, what, std::move(value)});
  };
  if (const SharedBlock* block = panel.Block()) {
    for (const BlockWord& word : BlockWords()) {
      std::string key = std::string("block\n") + std::string(word.name);
      std::string value = std::to_string(block->ReadWord(word.offset));
      auto [seen, added] = last_.try_emplace(std::move(key), value);
      if (!added) {
        if (seen->second == value) continue;
        seen->second = value;
      }
      lines_.push_back({time, "block", std::string(word.name), "word", std::move(value)});
    }
  }
  for (const Gauge* gauge : panel.Gauges()) {
    for (const TreeEntry& entry : gauge->Library().Tree().Entries()) {
      const DrawnValues& drawn = gauge->State(entry).values;
      if (entry.element->kind == Text) note(*gauge, entry, "text", gauge->TextOf(entry));
      if (entry.element->kind == Icon) note(*gauge, entry, "state", std::to_string(drawn.state));
      note(*gauge, entry, "hidden", drawn.hidden ? "hidden" : "shown");
    }
  }
}

void Transcript::Write(std::ostream& out) const {
  out << "# panel seconds, gauge (or the shared block), element, what changed, how it reads now\n";
  for (const TranscriptLine& line : lines_) {
    char time[32];
    std::snprintf(time, sizeof time, "%9.2f", line.time);
    out << time << "  " << line.gauge << "  " << line.element << "  " << line.what << " ";
    if (line.what == "text")
      out << '"' << line.value << '"';
    else
      out << line.value;
    out << "\n";
  }
}

}  // namespace panel::demo
