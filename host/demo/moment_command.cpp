// SPDX-License-Identifier: MIT
// Reading the moment and title lines, and finding the moments they name as the flight goes.
#include "host/demo/moment_command.h"

#include <charconv>
#include <cmath>

#include "host/core/error.h"
#include "host/core/gauge.h"
#include "host/core/shared_block.h"
#include "host/core/variables.h"

namespace panel::demo {
namespace {

// Turns title and moment lines into entries of a shared book and reports the captions whose
// conditions have come true. A bare moment calls the book's noteNow as its line runs. One with a
// condition is stored as a rule at parse time, armed when its line runs, and taken at most once by
// Marked. Without a book the lines are still checked, but nothing is recorded.
constexpr const char* kUsage =
    "usage: moment \"CAPTION\" [when GAUGE ELEMENT text \"TEXT\" | when GAUGE ELEMENT state N | "
    "when GAUGE ELEMENT shown|hidden | when block WORD VALUE | when var ID below|above VALUE]";

// The number must fill the whole text: "12x" stops early and is refused, as is a leading space or
// plus sign. from_chars also accepts "inf" and "nan", which the finite check turns away.
double NumberOf(const std::string& text, const char* what) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value))
    throw Error(std::string(what) + " must be a number, not \"" + text + "\"");
  return value;
}

}  // namespace

// Transcript rules are matched first, in line order, then variable rules against the panel's
// present values, so captions come back in that order. A rule whose variable is 0 is a transcript
// rule.
std::vector<std::string> MomentBook::Marked(const std::vector<TranscriptLine>& lines,
                                            const Panel& panel) {
  std::vector<std::string> captions;
  for (const TranscriptLine& line : lines) {
    for (Rule& rule : rules_) {
      if (!rule.armed || rule.taken || rule.variable != 0 || line.gauge != rule.change.gauge ||
          line.element != rule.change.element || line.what != rule.change.what ||
          line.value != rule.change.value)
        continue;
      rule.taken = true;
      captions.push_back(rule.caption);
      // One line takes one rule at most: two identical rules need two matching lines, and the
      // earlier rule goes first.
      break;
    }
  }
  for (Rule& rule : rules_) {
    if (!rule.armed || rule.taken || rule.variable == 0) continue;
    const double value = panel.Variables().Value(rule.variable);
    // A test of the present value, not of a crossing: a value already past the threshold when the
    // rule is armed counts at the next call. A value equal to the threshold does not.
    if (rule.below ? value < rule.threshold : value > rule.threshold) {
      rule.taken = true;
      captions.push_back(rule.caption);
    }
  }
  return captions;
}

void AddMomentVerbs(ScriptExtensions& extensions, const std::shared_ptr<MomentBook>& book) {
  extensions.verbs.push_back(
      {.name = "title", .parse = [book](std::span<const std::string> arguments) {
         if (arguments.size() != 1)
           throw Error("usage: title \"TEXT\" (the contact sheet's title)");
         if (book) book->title_ = arguments[0];
         return command::Extension{[](Panel&) {}};
       }});
  extensions.verbs.push_back(
      {.name = "moment", .parse = [book](std::span<const std::string> arguments) {
         if (arguments.empty() || arguments[0].empty()) throw Error(kUsage);
         const std::string caption = arguments[0];
         if (arguments.size() == 1)
           return command::Extension{[book, caption](Panel&) {
             if (book && book->noteNow) book->noteNow(caption);
           }};
         if (arguments.size() < 4 || arguments[1] != "when") throw Error(kUsage);
         MomentBook::Rule rule;
         rule.caption = caption;
         const std::string& subject = arguments[2];
         if (subject == "var") {
           if (arguments.size() != 6 || (arguments[4] != "below" && arguments[4] != "above"))
             throw Error(kUsage);
           const double id = NumberOf(arguments[3], "a variable id");
           // Id 0 must stay out because Marked reads it as "no variable"; a fraction such as 61.5
           // is refused too.
           if (id < 1 || id != std::floor(id) || !FindVariable(static_cast<uint32_t>(id)))
             throw Error("unknown variable " + arguments[3] + " (panelhost vars lists them)");
           rule.variable = static_cast<uint32_t>(id);
           rule.below = arguments[4] == "below";
           rule.threshold = NumberOf(arguments[5], "a value");
         } else if (subject == "block") {
           if (arguments.size() != 5) throw Error(kUsage);
           if (!BlockWordOffset(arguments[3]))
             throw Error("unknown shared block word \"" + arguments[3] + "\"");
           // Only checks that the text is a number. The rule keeps the text itself, since Marked
           // compares it as written: 1.0 does not match 1.
           NumberOf(arguments[4], "a block value");
           rule.change = {0, "block", arguments[3], "word", arguments[4]};
         } else {
           // With only four arguments the aspect is empty, so the line ends in the usage error
           // below.
           const std::string& aspect = arguments.size() > 4 ? arguments[4] : "";
           if (arguments.size() == 5 && (aspect == "shown" || aspect == "hidden"))
             rule.change = {0, subject, arguments[3], "hidden", aspect};
           else if (arguments.size() == 6 && (aspect == "text" || aspect == "state"))
             rule.change = {0, subject, arguments[3], aspect, arguments[5]};
           else
             throw Error(kUsage);
         }
         // The rule's place is kept as an index because a later push_back may move the vector's
         // elements, which would leave a pointer dangling.
         const size_t index = book ? book->rules_.size() : 0;
         if (book) book->rules_.push_back(rule);
         // From this line on the moment is looked for; the names are checked against the
         // gauges as they are placed by then.
         return command::Extension{[book, index, change = rule.change](Panel& panel) {
           // A variable rule leaves the gauge name empty and a block rule uses "block", so only
           // gauge rules are looked up here.
           if (change.gauge != "block" && !change.gauge.empty()) {
             const Gauge* gauge = panel.FindGauge(change.gauge);
             if (!gauge)
               throw Error("moment: gauge \"" + change.gauge + "\" is not loaded by this line");
             gauge->Library().Tree().Resolve(change.element);
           }
           // Comes after the gauge lookup, so a line that throws leaves its rule unarmed and
           // Marked passes over it.
           if (book) book->rules_[index].armed = true;
         }};
       }});
}

}  // namespace panel::demo
