// SPDX-License-Identifier: MIT
// The served panel over today's panel: a panel file's windows through PanelLayout and KeptWindow,
// or modules side by side through KeptPanel as one window; pointers through the viewers' own
// mapping from window pixels to gauge points, and a script played at the panel's pace.
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>

#include "host/core/error.h"
#include "host/core/kept_panel.h"
#include "host/core/named_block.h"
#include "host/core/state_json.h"
#include "host/demo/model_command.h"
#include "host/panels/kept_window.h"
#include "host/panels/script_verbs.h"
#include "host/serve/served_panel.h"
#include "host/viewer/panel_view.h"
#include "host/viewer/script_player.h"
#include "platform/posix/host_hooks.h"

namespace panel::serve {

namespace {

// Serves one Panel in either of two forms: a single .cfg or .CFG argument is loaded as a layout
// with numbered windows, anything else as modules side by side in one window, number 0. The
// methods tell the forms apart by whether scripting_->layout is set. Pass advances the panel,
// Update redraws a window, and Picture returns what Update last kept. A press clicks the gauge
// under it and may record a hold in held_, which later moves drag until the release.
bool NamesPanelFile(const std::vector<std::string>& arguments) {
  return arguments.size() == 1 &&
         (arguments[0].ends_with(".cfg") || arguments[0].ends_with(".CFG"));
}

// The same words as the viewer's banner.
std::string BannerOf(const feed::FeedStatus& status) {
  if (!status.stale) return "";
  // Tested before the state, so a stale feed that ended without a single record still reads as
  // waiting.
  if (status.records == 0) return "FEED: waiting for the first record";
  if (status.state == "ended") return "FEED ENDED: the recording is over, values held";
  return "FEED STALE: no record for " + std::to_string(static_cast<int>(status.age.value_or(0))) +
         " s, values held";
}

class PanelAdapter final : public ServedPanel {
 public:
  explicit PanelAdapter(const ServedPanelRun& run) : run_(run), panel_(Options()), player_(panel_) {
    panel_.SetPassesPerSecond(run.passesPerSecond);
    try {
      // A block that cannot be opened is only reported; the panel goes on without it.
      panel_.AttachBlock(NamedBlock::Open());
    } catch (const Error& error) {
      std::cerr << "panelhost serve: " << error.what() << "\n";
    }
    scripting_->draw.sampling =
        run.nearest ? panels::Sampling::Nearest : panels::Sampling::Bilinear;
    if (!run.feed.source.empty()) {
      feed_ = std::make_unique<feed::Feed>(run.feed);
      feed_->ReportRefusalsTo([](const std::string& line) { std::cerr << line << "\n"; });
      feed_->Attach(panel_, feed_->RealTime());
    }
    if (NamesPanelFile(run.modules)) {
      scripting_->layout = panels::PanelLayout::Load(run.modules[0], panel_);
      scripting_->layout->Place(panel_);
      // Naming the key creates the KeptWindow, so Picture finds an entry even before the window's
      // first Update.
      for (const panels::PanelWindow& window : scripting_->layout->Windows())
        kept_[window.config.number];
    } else {
      for (const std::string& module : run.modules) panel_.Load(module);
    }
    if (!run.script.empty()) {
      ScriptExtensions extensions = demo::ModelScriptExtensions();
      // The verbs share the scripting_ object whose layout and draw settings the methods below
      // read.
      panels::AddPanelVerbs(extensions, panel_, scripting_);
      player_.Start(run.script, extensions);
    }
    panel_.Pass();
  }

  // Stops the script while the panel and the feed still exist; the members are destroyed only
  // after this body.
  ~PanelAdapter() override { player_.Stop(); }

  std::vector<ServedWindow> Windows() const override {
    std::vector<ServedWindow> windows;
    if (!scripting_->layout) {
      const auto layout = ModulesLayout();
      windows.push_back({0, "", "Panel", layout.size.width, layout.size.height});
      return windows;
    }
    for (const panels::PanelWindow& window : scripting_->layout->Windows())
      windows.push_back({window.config.number, window.config.ident, window.config.title,
                         window.Width(), window.Height()});
    return windows;
  }

  double PassesPerSecond() const override { return panel_.PassesPerSecond(); }

  void Pass() override {
    // The player goes first; when it returns true the panel is not passed again here.
    if (!player_.Pass()) panel_.Pass();
  }

  std::span<const render::PixelRect> Update(int number) override {
    if (!scripting_->layout) return modules_.Update(panel_);
    const panels::PanelWindow* window = WindowOf(number);
    // Must come before kept_[number], which would otherwise add an entry for any number asked for.
    if (!window) return {};
    return kept_[number].Update(panel_, *window, scripting_->draw, window->Width(),
                                window->Height());
  }

  const Framebuffer& Picture(int number) const override {
    if (!scripting_->layout) return modules_.Picture();
    static const Framebuffer none;
    auto kept = kept_.find(number);
    return kept == kept_.end() ? none : kept->second.Picture();
  }

  bool PointerDown(PointerKey pointer, int number, int32_t x, int32_t y) override {
    // Drops this pointer's old hold first, so a repeated press replaces it and HeldByAnother can
    // find only other pointers' holds.
    PointerUp(pointer);
    if (!scripting_->layout) {
      const auto layout = ModulesLayout();
      const auto hit = viewer::GaugeAt(layout, Unscaled(layout), x, y);
      if (!hit || !hit->inside) return false;
      Gauge& gauge = *panel_.Gauges()[hit->gauge];
      // Refused before the click, so a press on a gauge someone else is dragging changes nothing.
      if (HeldByAnother(gauge)) return false;
      panel_.Click(gauge, hit->point);
      // Only a left-drag area under the point starts a hold. Without one the press still counts as
      // a click and returns true, but later moves of this pointer do nothing.
      if (MouseArea* area = gauge.HitArea(hit->point, LeftDrag)) {
        held_[pointer] = Held{number, nullptr, &gauge, area, hit->gauge};
        panel_.DragTo(gauge, *area, hit->point);
      }
      return true;
    }
    const panels::PanelWindow* window = WindowOf(number);
    if (!window) return false;
    const auto hit = scripting_->layout->HitAt(panel_, *window, x, y);
    if (!hit || HeldByAnother(*hit->gauge)) return false;
    panel_.Click(*hit->gauge, hit->point);
    if (MouseArea* area = hit->gauge->HitArea(hit->point, LeftDrag)) {
      held_[pointer] = Held{number, hit->placed, hit->gauge, area, 0};
      panel_.DragTo(*hit->gauge, *area, hit->point);
    }
    return true;
  }

  // Drags the held area without a new hit test, so the drag goes on when the pointer leaves the
  // gauge. A pointer that holds nothing is ignored.
  void PointerMove(PointerKey pointer, int32_t x, int32_t y) override {
    auto held = held_.find(pointer);
    if (held == held_.end()) return;
    const Held& h = held->second;
    if (!scripting_->layout) {
      const auto layout = ModulesLayout();
      panel_.DragTo(*h.gauge, *h.area,
                    viewer::PointOnGauge(layout, Unscaled(layout), h.slot, x, y));
      return;
    }
    panel_.DragTo(*h.gauge, *h.area,
                  panels::PanelLayout::ToGauge(*h.placed, h.gauge->Size(), x, y));
  }

  void PointerUp(PointerKey pointer) override { held_.erase(pointer); }

  int32_t CursorAt(int number, int32_t x, int32_t y) override {
    if (!scripting_->layout) {
      const auto layout = ModulesLayout();
      const auto hit = viewer::GaugeAt(layout, Unscaled(layout), x, y);
      return hit && hit->inside ? panel_.Gauges()[hit->gauge]->CursorAt(hit->point) : CursorNone;
    }
    const panels::PanelWindow* window = WindowOf(number);
    if (!window) return CursorNone;
    const auto hit = scripting_->layout->HitAt(panel_, *window, x, y);
    return hit ? hit->gauge->CursorAt(hit->point) : CursorNone;
  }

  // The "feed" and "windows" keys appear only when there is a feed or a layout.
  std::string StateJson() override {
    nlohmann::ordered_json state = PanelState(panel_);
    if (feed_) state["feed"] = feed::StatusJson(feed_->Status());
    if (scripting_->layout) state["windows"] = scripting_->layout->Json(panel_);
    return JsonText(state, 2);
  }

  std::string StaleBanner() override { return feed_ ? BannerOf(feed_->Status()) : ""; }

  // A sound started over (rewound while it played) is heard again as well.
  uint64_t SoundsPlayed() const override {
    // 3 plays and 1 rewind give 4, so a rewind changes the total just as a new play does.
    const SoundCounts counts = panel_.Sound();
    return counts.plays + counts.rewinds;
  }

  std::vector<uint8_t> SoundWave() const override { return platform::LastPlayedSound(); }

 private:
  // The raw pointers lead into panel_ and the layout, so a hold is usable only while those keep
  // the same gauges and placements. PointerMove reads slot for modules and placed for a panel
  // file's windows.
  struct Held {
    int window;
    const panels::PlacedGauge* placed;  // null for modules side by side
    Gauge* gauge;
    MouseArea* area;
    size_t slot;
  };

  static PanelOptions Options() { return PanelOptions{}; }

  // Worked out anew on each call from the gauges' current sizes, in the order of Gauges(), so a
  // slot is also an index into that list.
  viewer::PanelLayout ModulesLayout() const {
    std::vector<GaugeSize> sizes;
    for (const Gauge* gauge : panel_.Gauges()) sizes.push_back(gauge->Size());
    return viewer::LayOut(sizes);
  }
  // The view is exactly as large as the layout and starts at 0, 0, so window pixels and layout
  // pixels coincide.
  static viewer::ViewPlacement Unscaled(const viewer::PanelLayout& layout) {
    return viewer::Place(layout.size, 0, 0, layout.size.width, layout.size.height, false);
  }

  // Call only with a layout set, since it is dereferenced unchecked; an unknown number gives null.
  const panels::PanelWindow* WindowOf(int number) const {
    for (const panels::PanelWindow& window : scripting_->layout->Windows())
      if (window.config.number == number) return &window;
    return nullptr;
  }

  // Compares gauges, not areas: two pointers cannot hold different areas of one gauge. The key is
  // not looked at, so the caller must release its own hold first.
  bool HeldByAnother(const Gauge& gauge) const {
    for (const auto& [key, held] : held_)
      if (held.gauge == &gauge) return true;
    return false;
  }

  ServedPanelRun run_;
  // Declared before player_, which is built on it, and before feed_, which is attached to it:
  // members are destroyed in reverse, so both go before the panel.
  Panel panel_;
  viewer::ScriptPlayer player_;
  std::shared_ptr<panels::PanelScripting> scripting_ = std::make_shared<panels::PanelScripting>();
  std::map<int, panels::KeptWindow> kept_;
  KeptPanel modules_;
  std::map<PointerKey, Held> held_;
  std::unique_ptr<feed::Feed> feed_;
};

}  // namespace

std::unique_ptr<ServedPanel> OpenServedPanel(const ServedPanelRun& run) {
  return std::make_unique<PanelAdapter>(run);
}

}  // namespace panel::serve
