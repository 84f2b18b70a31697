// SPDX-License-Identifier: MIT
// The `moment` and `title` script lines: a script names its own key moments and its sheet title.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/panel.h"
#include "host/core/script.h"
#include "host/demo/transcript.h"

namespace panel::demo {

// What the moment lines of a script ask for, filled while the script loads and runs:
//   title "TEXT"                                        the contact sheet's title
//   moment "CAPTION"                                    the panel as it is at this line
//   moment "CAPTION" when GAUGE ELEMENT text "TEXT"     the first change to it from this line on
//   moment "CAPTION" when GAUGE ELEMENT state N         (an icon)
//   moment "CAPTION" when GAUGE ELEMENT shown|hidden
//   moment "CAPTION" when block WORD VALUE              (a word of the shared block)
//   moment "CAPTION" when var ID below|above VALUE      (the first pass that finds it so)
class MomentBook {
 public:
  // Called when a plain moment line runs, with its caption.
  std::function<void(const std::string& caption)> noteNow;

  const std::string& Title() const { return title_; }

  // The captions of the moments that a pass's new transcript lines and the variables mark, in
  // the order of the moment lines; each moment is taken once.
  std::vector<std::string> Marked(const std::vector<TranscriptLine>& lines, const Panel& panel);

 private:
  struct Rule {
    std::string caption;
    TranscriptLine change;  // gauge, element, what, value; time unused
    uint32_t variable = 0;  // when not 0: a variable below or above a value
    bool below = false;
    double threshold = 0;
    bool armed = false;
    bool taken = false;
  };
  friend void AddMomentVerbs(ScriptExtensions&, const std::shared_ptr<MomentBook>&);
  std::string title_;
  std::vector<Rule> rules_;
};

// Adds `moment` and `title` to a script's language. Without a book the lines are checked and do
// nothing when they run (panelhost run, the viewer).
void AddMomentVerbs(ScriptExtensions& extensions, const std::shared_ptr<MomentBook>& book);

}  // namespace panel::demo
