// SPDX-License-Identifier: MIT
// The demo's transcript: every change of a text, icon state or hidden flag, with the panel time.
#pragma once

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/core/panel.h"

namespace panel::demo {

// One change as the gauges were drawn after a pass. `what` is the element's aspect that changed:
// "text", "state" or "hidden"; `value` how it reads now: the text as written (blanks kept), the
// icon state, or "hidden" / "shown". A word of the shared block is noted with the gauge "block",
// its name as the element and "word" as what changed.
struct TranscriptLine {
  double time = 0;
  std::string gauge;
  std::string element;
  std::string what;
  std::string value;
};

class Transcript {
 public:
  // Compares every element of every placed gauge, and the shared block's words, with what they
  // showed after the previous pass and notes each difference; the first look notes everything.
  void Observe(const Panel& panel);

  const std::vector<TranscriptLine>& Lines() const { return lines_; }
  // A heading line, then one line a change: "  123.44  Vexo_EADI  FmaLateralActive  text \"LOC*\"".
  void Write(std::ostream& out) const;

 private:
  // What each gauge's elements (three aspects each, in tree order) and the block's words read
  // after the previous pass, by gauge name; empty where nothing was read yet.
  std::map<std::string, std::vector<std::optional<std::string>>> last_;
  std::vector<TranscriptLine> lines_;
};

}  // namespace panel::demo
