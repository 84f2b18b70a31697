// SPDX-License-Identifier: MIT
// Parsing and running the panel-file script lines.
#include "host/panels/script_verbs.h"

#include <charconv>

#include "host/core/error.h"

namespace panel::panels {

namespace {

using Arguments = std::span<const std::string>;

// Adds the script lines that load a panel file, press and drag on its windows, write them as
// pictures and set how they are drawn. Each verb works in two steps: its arguments are checked
// while the script is read, and the action it returns runs later against a panel. Both steps share
// one PanelScripting, which holds the loaded layout and the drawing options. A panel line must
// come before the lines that name its windows, since those look them up at reading time. Actions
// keep pointers into that layout, so it must stay in place until the script has run.
int32_t Whole(const std::string& text, std::string_view what) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text, so "12px" is refused, as is anything outside 32 bits.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      value < INT32_MIN || value > INT32_MAX)
    throw Error(std::string(what) + " must be a whole number, not \"" + text + "\"");
  return static_cast<int32_t>(value);
}

// Reads the arguments from first onward as X Y pairs. The caller must make sure that first is not
// past the end, or the unsigned count wraps round; TargetOf checks for two arguments before it
// passes 2.
std::vector<std::pair<int32_t, int32_t>> Points(Arguments arguments, size_t first,
                                                std::string_view usage, bool several) {
  const size_t count = arguments.size() - first;
  // There must be at least one full pair: "10 20 30 40" is two points for a drag but a usage error
  // for a click.
  if (count < 2 || count % 2 != 0 || (!several && count != 2))
    throw Error("usage: " + std::string(usage));
  std::vector<std::pair<int32_t, int32_t>> points;
  for (size_t i = first; i < arguments.size(); i += 2)
    points.emplace_back(Whole(arguments[i], "x"), Whole(arguments[i + 1], "y"));
  return points;
}

// Called while lines are read, so a script with its lines in the wrong order fails before any of
// it runs.
const PanelLayout& LayoutOf(const PanelScripting& scripting) {
  if (!scripting.layout) throw Error("no earlier panel line loads a panel file");
  return *scripting.layout;
}

// The window the simulator opens first: the first with visible=1, in title order.
const PanelWindow* FirstShown(const PanelLayout& layout) {
  // The result is never null: when no window is visible this throws and says how to name one.
  for (const PanelWindow& window : layout.Windows())
    if (window.config.visible) return &window;
  throw Error("no window of " + layout.Config().file.string() +
              " is visible (visible=1): name one, png window W FILE");
}

bool Names(Arguments arguments, std::string_view word) {
  return !arguments.empty() && arguments[0] == word;
}

// The window and its pixels that a click or drag line names.
struct Target {
  const PanelWindow* window;
  std::vector<std::pair<int32_t, int32_t>> points;  // window pixels
};

// Turns both ways of writing a target into one window and points in its pixels, so that click and
// drag need not know which was used.
Target TargetOf(const PanelScripting& scripting, Arguments arguments, std::string_view verb,
                bool several) {
  const PanelLayout& layout = LayoutOf(scripting);
  const std::string usage = std::string(verb) + " window W X Y" + (several ? " [X Y]..." : "") +
                            "  or  " + std::string(verb) + " placed W:NN|GAUGE X Y" +
                            (several ? " [X Y]..." : "");
  if (arguments.size() < 2) throw Error("usage: " + usage);
  Target target{};
  if (arguments[0] == "window") {
    target.window = &layout.FindWindow(arguments[1]);
    target.points = Points(arguments, 2, usage, several);
  } else {
    auto [window, placed] = layout.FindPlaced(arguments[1]);
    target.window = window;
    target.points = Points(arguments, 2, usage, several);
    // Points on a placed gauge count from its box's corner, in window pixels and not the gauge's
    // own. With the box at (100,50), "5 6" becomes (105,56).
    for (auto& [x, y] : target.points) {
      x += placed->box.x;
      y += placed->box.y;
    }
  }
  return target;
}

uint32_t ColourOf(const std::string& text) {
  // Eight characters are the prefix and exactly six digits, so short forms and an added alpha are
  // refused.
  if (text.size() != 8 || !(text.starts_with("0x") || text.starts_with("0X")))
    throw Error("a colour is 0xRRGGBB, not \"" + text + "\"");
  uint32_t value = 0;
  // from_chars does not accept a 0x prefix in base 16, so reading starts after it.
  auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size())
    throw Error("a colour is 0xRRGGBB, not \"" + text + "\"");
  // The colour is made opaque: 0x102030 becomes 0xFF102030.
  return 0xFF000000u | value;
}

}  // namespace

void AddPanelVerbs(ScriptExtensions& extensions, Panel& panel,
                   std::shared_ptr<PanelScripting> scripting) {
  auto& verbs = extensions.verbs;
  verbs.push_back(
      {"panel", nullptr, nullptr, [&panel, scripting](Arguments arguments, ScriptReading& reading) {
         if (arguments.size() != 1) throw Error("usage: panel PATH/panel.cfg");
         // A second panel line is refused because windows found by earlier lines are kept as
         // pointers into the first layout.
         if (scripting->layout)
           throw Error("a script loads one panel file, and " +
                       scripting->layout->Config().file.string() + " is loaded");
         // The file is loaded during reading, not when the script runs, so that the following
         // lines can look up its windows and gauges.
         scripting->layout = PanelLayout::Load(reading.Input(arguments[0]), panel);
         const PanelLayout* layout = scripting->layout.get();
         // Its gauges answer to their names as a loaded one does.
         for (const PanelWindow& window : layout->Windows())
           for (const PlacedGauge& placed : window.gauges) reading.AddGauge(*placed.library);
         // Only installing the gauges waits for the run. The action does not share ownership of
         // the layout, so the PanelScripting must still exist then.
         return command::Extension{[layout](Panel& on) { layout->Place(on); }};
       }});

  auto placedOrWindow = [](Arguments arguments) {
    return Names(arguments, "window") || Names(arguments, "placed");
  };
  verbs.push_back({"click",
                   [scripting](Arguments arguments) {
                     // The window is looked up now, but the gauge under the point only at the run,
                     // when the gauges are installed.
                     const Target target = TargetOf(*scripting, arguments, "click", false);
                     const PanelLayout* layout = scripting->layout.get();
                     return command::Extension{[layout, target](Panel& on) {
                       const auto [x, y] = target.points.front();
                       if (auto hit = layout->HitAt(on, *target.window, x, y))
                         on.Click(*hit->gauge, hit->point);
                       // The panel makes its pass even when the click hits no gauge.
                       on.Pass();
                     }};
                   },
                   placedOrWindow});
  verbs.push_back({"drag",
                   [scripting](Arguments arguments) {
                     const Target target = TargetOf(*scripting, arguments, "drag", true);
                     const PanelLayout* layout = scripting->layout.get();
                     return command::Extension{[layout, target](Panel& on) {
                       // As a held button: the gauge and area under the press get every point.
                       const auto [x, y] = target.points.front();
                       // Only the first point chooses the gauge; later points may leave its box
                       // and still go to it.
                       const auto hit = layout->HitAt(on, *target.window, x, y);
                       // A press that misses, or finds no area that takes a left drag, leaves this
                       // null, and the line then only makes its passes.
                       MouseArea* area = hit ? hit->gauge->HitArea(hit->point, LeftDrag) : nullptr;
                       for (const auto& [px, py] : target.points) {
                         if (area)
                           on.DragTo(
                               *hit->gauge, *area,
                               PanelLayout::ToGauge(*hit->placed, hit->gauge->Size(), px, py));
                         // One pass follows each point, so the gauge can react between them: three
                         // points make three passes.
                         on.Pass();
                       }
                     }};
                   },
                   placedOrWindow});
  // png window W FILE, and png FILE once a panel is loaded: its first window the simulator
  // opens, as png FILE of loaded gauges writes them side by side.
  verbs.push_back({"png", nullptr,
                   [scripting](Arguments arguments) {
                     // The short form is taken only once a panel is loaded.
                     return Names(arguments, "window") ||
                            (arguments.size() == 1 && scripting->layout);
                   },
                   [scripting](Arguments arguments, ScriptReading& reading) {
                     const PanelWindow* window = nullptr;
                     if (arguments.size() == 1) {
                       window = FirstShown(LayoutOf(*scripting));
                     } else {
                       if (arguments.size() != 3) throw Error("usage: png window W FILE");
                       window = &LayoutOf(*scripting).FindWindow(arguments[1]);
                     }
                     // The file comes last in both forms.
                     const std::filesystem::path file = reading.Output(arguments.back());
                     // The drawing options are read when the action runs, so the outside and
                     // sampling lines before this one apply and those after it do not.
                     return command::Extension{[scripting, window, file](Panel& on) {
                       WritePng(DrawnPicture([&] {
                                  return scripting->layout->Picture(on, *window, scripting->draw);
                                }),
                                file);
                     }};
                   }});
  verbs.push_back(
      {"outside", nullptr, nullptr, [scripting](Arguments arguments, ScriptReading& reading) {
         if (arguments.size() != 1) throw Error("usage: outside 0xRRGGBB | FILE.png");
         Outside outside;
         // The prefix alone decides, so a file whose name begins with 0x is read as a colour.
         if (arguments[0].starts_with("0x") || arguments[0].starts_with("0X"))
           outside.colour = ColourOf(arguments[0]);
         else
           outside.image = ReadPng(reading.Input(arguments[0]));
         // The whole setting is replaced, so a colour also drops an image set by an earlier line.
         return command::Extension{
             [scripting, outside](Panel&) { scripting->draw.outside = outside; }};
       }});
  verbs.push_back({"sampling",
                   [scripting](Arguments arguments) {
                     // The word must match exactly, in lower case.
                     if (arguments.size() != 1 ||
                         (arguments[0] != "bilinear" && arguments[0] != "nearest"))
                       throw Error("usage: sampling bilinear | nearest");
                     const Sampling sampling =
                         arguments[0] == "nearest" ? Sampling::Nearest : Sampling::Bilinear;
                     // The choice takes effect when the script reaches this line and holds until
                     // another sampling line changes it.
                     return command::Extension{
                         [scripting, sampling](Panel&) { scripting->draw.sampling = sampling; }};
                   },
                   nullptr});
}

}  // namespace panel::panels
