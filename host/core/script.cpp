// SPDX-License-Identifier: MIT
// Running a loaded panel script against a panel.
#include "host/core/script.h"

#include <cmath>
#include <ostream>
#include <sstream>

#include "host/core/error.h"
#include "host/core/picture.h"
#include "host/core/stop_signal.h"

namespace panel {

namespace {

// Carries out a parsed script line by line against a panel and counts the expectations that fail.
// Run visits each line's command with one Runner, whose overload for that command type does the
// work. A failed expectation is written out and counted and the script goes on, whereas a thrown
// Error ends it, with the file and line put in front. Panel time moves on through Pass, so an
// expect line sees what the lines before it left behind.
std::string Show(double value) {
  std::ostringstream text;
  text.precision(10);
  text << value;
  return text.str();
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The top byte is masked off, so an opaque green 0xFF00FF00 prints as 0x00FF00.
std::string Colour(uint32_t rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06X", rgb & 0xFFFFFFu);
  return text;
}

// An expected NaN is met only by a NaN, which would fail any ordinary comparison. Equality is
// tried before the difference because two equal infinities subtract to NaN, which is within no
// tolerance.
bool Near(double actual, double expected, double tolerance) {
  if (std::isnan(expected)) return std::isnan(actual);
  if (actual == expected) return true;
  return std::fabs(actual - expected) <= tolerance;
}

class Runner {
 public:
  Runner(Panel& panel, const std::string& file, std::ostream& failures, std::ostream& warnings)
      : panel_(panel), file_(file), failures_(failures), warnings_(warnings) {}

  int failed = 0;
  // Set by Run before each command; Fail and the click warning take their line number from it, so
  // neither may run while it is null.
  const ScriptLine* line = nullptr;

  // The gauge is looked up by name at each use, and a missing one ends the script with an Error
  // instead of yielding a null reference.
  Gauge& GaugeOf(ModuleLibrary* library) {
    Gauge* gauge = panel_.FindGauge(library->GaugeName());
    if (!gauge) throw Error("gauge " + std::string(library->GaugeName()) + " is not loaded");
    return *gauge;
  }

  // Every pass of a script comes through here, so that a stop signal ends a long wait between
  // two passes.
  void Pass() {
    ThrowIfStopped();
    panel_.Pass();
  }

  void Passes(int64_t count) {
    for (int64_t i = 0; i < count; ++i) Pass();
  }

  // The parser bounds a line's passes at the rate its earlier lines set; a front end that changes
  // the rate between lines must not make them overflow.
  int64_t PassesFor(double seconds) const {
    const double passes = seconds * panel_.PassesPerSecond();
    // Written as a negated test so that a NaN is refused too; it also keeps the value within what
    // llround can return.
    if (!(passes <= Script::kMostPasses))
      throw Error(Show(passes) + " passes at this rate, more than the " +
                  std::to_string(Script::kMostPasses) + " one line may run");
    // Rounds to the nearest whole pass: at 18 passes a second, 0.04 seconds is 0.72 and gives 1,
    // while 0.02 seconds is 0.36 and gives none.
    return std::llround(passes);
  }

  void Fail(const std::string& expected, const std::string& got) {
    ++failed;
    failures_ << file_ << ":" << line->number << ": expected " << expected << ", got " << got
              << "\n";
  }

  void operator()(const command::Load& load) { panel_.Place(*load.library); }
  void operator()(const command::Set& set) { panel_.Variables().Set(set.id, set.value); }
  void operator()(const command::Block& block) {
    panel_.Block()->WriteWord(block.offset, block.value);
  }

  void operator()(const command::Click& click) {
    Gauge& gauge = GaugeOf(click.gauge);
    // A named area is clicked directly. A position that no area takes is only a warning, not a
    // failed expectation.
    if (click.area)
      panel_.ClickArea(gauge, *click.area);
    else if (!panel_.Click(gauge, click.point))
      warnings_ << file_ << ":" << line->number << ": warning: no mouse area of " << gauge.Name()
                << " takes a left click at " << click.point.x << " " << click.point.y
                << "; the click did nothing\n";
    // One pass follows even when the click did nothing, so a click line takes the same panel time
    // either way.
    Pass();
  }

  void operator()(const command::Drag& drag) {
    Gauge& gauge = GaugeOf(drag.gauge);
    // The area is chosen once, at the first point, and keeps the drag even when later points lie
    // outside it. The list of points must not be empty.
    MouseArea* area = gauge.HitArea(drag.points.front(), LeftDrag);
    for (const GaugePoint& point : drag.points) {
      // Without an area the passes still run, one for each point.
      if (area) panel_.DragTo(gauge, *area, point);
      Pass();
    }
  }

  void operator()(const command::Pass& pass) { Passes(pass.count); }
  void operator()(const command::Wait& wait) { Passes(PassesFor(wait.seconds)); }

  void operator()(const command::Ramp& ramp) {
    const int64_t steps = PassesFor(ramp.seconds);
    // A ramp too short for one pass sets the end value at once and runs no pass; this also keeps
    // the division below from dividing by zero.
    if (steps == 0) {
      panel_.Variables().Set(ramp.id, ramp.to);
      return;
    }
    // Counting from 1 means the start value itself is not set: 0 to 10 in four steps sets 2.5, 5,
    // 7.5 and 10. The last step uses the end value as given, free of rounding error.
    for (int64_t step = 1; step <= steps; ++step) {
      const double share = static_cast<double>(step) / static_cast<double>(steps);
      panel_.Variables().Set(ramp.id,
                             step == steps ? ramp.to : ramp.from + (ramp.to - ramp.from) * share);
      Pass();
    }
  }

  void operator()(const command::Rate& rate) { panel_.SetPassesPerSecond(rate.passesPerSecond); }
  void operator()(const command::Extension& extension) { extension.run(panel_); }

  void operator()(const command::Png& png) {
    // Before its first draw a gauge has nothing on it: its picture would be plain black.
    std::vector<Gauge*> shown;
    if (png.gauge)
      shown.push_back(&GaugeOf(png.gauge));
    else
      shown = panel_.Gauges();
    for (const Gauge* gauge : shown)
      if (gauge->Draws() == 0)
        throw Error("png before any pass: " + std::string(gauge->Name()) +
                    " is not drawn yet (a pass, wait or click line draws it)");
    WritePng(DrawnPicture([&] {
               return png.gauge ? panel_.Picture(GaugeOf(png.gauge)) : panel_.PanelPicture();
             }),
             png.file);
  }

  void operator()(const command::ExpectElement& expect) {
    Gauge& gauge = GaugeOf(expect.gauge);
    // No pass is run here: the comparison is with the state the gauge holds now, so a script needs
    // a pass between changing an input and expecting its effect.
    const ElementState& state = gauge.State(*expect.element);
    const std::string subject = std::string(gauge.Name()) + " " + expect.element->name;
    using What = command::ExpectElement::What;
    const DrawnValues& drawn = state.values;
    auto number = [&](const char* field, double actual) {
      if (!Near(actual, expect.value, expect.tolerance))
        Fail(subject + " " + field + " " + Show(expect.value), Show(actual));
    };
    switch (expect.what) {
      case What::Text: {
        const std::string text = gauge.TextOf(*expect.element);
        if (text != expect.text) Fail(subject + " " + Quoted(expect.text), Quoted(text));
        break;
      }
      case What::Hidden:
        if (!drawn.hidden) Fail(subject + " hidden", "shown");
        break;
      case What::Shown:
        if (drawn.hidden) Fail(subject + " shown", "hidden");
        break;
      case What::X:
        number("x", drawn.x);
        break;
      case What::Y:
        number("y", drawn.y);
        break;
      case What::Rotation:
        number("rotation", drawn.rotation);
        break;
      case What::Angle:
        number("angle", drawn.angle);
        break;
      case What::State:
        number("state", drawn.state);
        break;
    }
  }

  void operator()(const command::ExpectPixel& expect) {
    Gauge& gauge = GaugeOf(expect.gauge);
    // Thrown rather than counted as a failure, since a mismatch would tell of the build and not of
    // the gauge.
    if (const std::string missing = PicturesIncomplete(); !missing.empty())
      throw Error("cannot compare a pixel of " + std::string(gauge.Name()) + ": " + missing);
    const Framebuffer frame = panel_.Picture(gauge);
    const std::string subject = std::string(gauge.Name()) + " pixel " +
                                std::to_string(expect.point.x) + " " +
                                std::to_string(expect.point.y);
    // Tested before At is called. A point outside counts as a failed expectation and the script
    // goes on; in a gauge 100 pixels wide, x may be 0 to 99.
    if (expect.point.x < 0 || expect.point.y < 0 || expect.point.x >= frame.width ||
        expect.point.y >= frame.height) {
      Fail(subject + " " + Colour(expect.rgb), "a point outside the " +
                                                   std::to_string(frame.width) + "x" +
                                                   std::to_string(frame.height) + " gauge");
      return;
    }
    const uint32_t actual = frame.At(expect.point.x, expect.point.y) & 0xFFFFFFu;
    if (actual != expect.rgb) Fail(subject + " " + Colour(expect.rgb), Colour(actual));
  }

  void operator()(const command::ExpectEvent& expect) {
    const std::string subject = "event " + Hex(expect.id) + " " + std::to_string(expect.value);
    const auto& events = panel_.Events();
    // Searched from the newest event back, and the first with this id decides. If the id was sent
    // with 1 and then with 2, expecting 1 fails with "value 2".
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
      if (event->id != expect.id) continue;
      if (event->value != expect.value) Fail(subject, "value " + std::to_string(event->value));
      return;
    }
    Fail(subject, "no event " + Hex(expect.id));
  }

  void operator()(const command::ExpectVariable& expect) {
    const double actual = panel_.Variables().Value(expect.id);
    if (!Near(actual, expect.value, expect.tolerance))
      Fail("var " + std::to_string(expect.id) + " " + Show(expect.value), Show(actual));
  }

  void operator()(const command::ExpectBlock& expect) {
    const uint32_t actual = panel_.Block()->ReadWord(expect.offset);
    if (actual != expect.value)
      Fail("block " + expect.name + " " + std::to_string(expect.value), std::to_string(actual));
  }

 private:
  Panel& panel_;
  const std::string& file_;
  std::ostream& failures_;
  std::ostream& warnings_;
};

}  // namespace

int Script::Run(Panel& panel, std::ostream& failures) const {
  // Warnings share the failures' stream here, but are not counted in the result.
  return Run(panel, failures, failures);
}

int Script::Run(Panel& panel, std::ostream& failures, std::ostream& warnings) const {
  Runner runner(panel, fileName_, failures, warnings);
  for (const ScriptLine& line : lines_) {
    runner.line = &line;
    // Checked for each line as well as in Pass, because lines such as set or expect run no pass.
    ThrowIfStopped();
    try {
      // The runner is visited as an lvalue, so the same object, with its failure count, serves
      // every line.
      std::visit(runner, line.command);
    } catch (const Error& error) {
      throw Error(fileName_ + ":" + std::to_string(line.number) + ": " +
                  Excerpt(error.what(), 1024));
    }
  }
  return runner.failed;
}

}  // namespace panel
