// SPDX-License-Identifier: MIT
// The panel's lifecycle, passes and mouse dispatch.
#include "host/core/panel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "host/core/error.h"
#include "host/core/stop_signal.h"

namespace panel {

// The callback captures this, so the panel must stay at one address for as long as the platform
// can call it.
Panel::Panel(PanelOptions options)
    : options_(std::move(options)), platform_([this](const ShownMessage& message) {
        // Kept before the presenter is asked, so the message is on record whatever the answer;
        // with no presenter the answer is 1.
        messages_.push_back(message);
        return options_.presentMessage ? options_.presentMessage(message) : 1;
      }) {
  // Goes through the setter so that a bad rate in the options throws here too.
  SetPassesPerSecond(options_.passesPerSecond);
}

Panel::~Panel() {
  // Held through both loops, because kill and deinit are module code. Every gauge is killed before
  // the first library closes.
  PanelScope scope(*this);
  for (auto loaded = loaded_.rbegin(); loaded != loaded_.rend(); ++loaded) Kill(*loaded);
  while (!loaded_.empty()) loaded_.pop_back();  // deinit and close, newest first
}

void Panel::SetPassesPerSecond(double rate) {
  // Written as a negation so that NaN, which compares false with everything, is refused along with
  // zero and negatives.
  if (!(rate > 0) || !std::isfinite(rate))
    throw Error("passes per second must be a positive number, not " + std::to_string(rate));
  options_.passesPerSecond = rate;
}

// Expects the caller to hold a PanelScope. The module stays open with a null gauge, so Place can
// put it up again; a module never placed is left alone.
void Panel::Kill(Loaded& loaded) {
  if (!loaded.gauge) return;
  loaded.gauge->Header().kill();
  UnregisterGauge(*loaded.gauge);
  loaded.gauge.reset();
}

ModuleLibrary& Panel::Open(std::string_view nameOrPath) {
  const std::filesystem::path path = FindModule(nameOrPath, options_.gaugePath);
  std::error_code ignored;
  // Compared in canonical form, so a second spelling of the same file returns the library already
  // open instead of running init again.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ignored);
  for (Loaded& loaded : loaded_)
    if (std::filesystem::weakly_canonical(loaded.library->Path(), ignored) == canonical)
      return *loaded.library;
  auto library = std::make_unique<ModuleLibrary>(path, nextResourceToken_++, Services());
  // The name checks come before Init: a module refused here has not run its init, so its
  // destructor skips deinit.
  for (Loaded& loaded : loaded_)
    if (loaded.library->GaugeName() == library->GaugeName())
      throw Error(path.string() + ": gauge " + std::string(library->GaugeName()) +
                  " is already loaded from " + loaded.library->Path().string());
  // The same test FindModule uses to tell a path from a name. Asking for "abc" must yield a gauge
  // called abc, while "./abc.gau" may hold one of any name.
  const bool byName =
      nameOrPath.find('/') == std::string_view::npos && !nameOrPath.ends_with(".gau");
  if (byName && library->GaugeName() != nameOrPath)
    throw Error(path.string() + ": holds gauge " + std::string(library->GaugeName()) + ", not " +
                std::string(nameOrPath));
  {
    PanelScope scope(*this);
    library->Init();
  }
  loaded_.push_back({std::move(library), nullptr});
  // The library is held by pointer, so this reference stays good when loaded_ moves its entries.
  return *loaded_.back().library;
}

Gauge& Panel::Place(ModuleLibrary& library) {
  auto loaded = std::find_if(loaded_.begin(), loaded_.end(),
                             [&](const Loaded& l) { return l.library.get() == &library; });
  if (loaded == loaded_.end()) throw Error("module " + library.FileName() + " is not open here");
  // Placing twice returns the standing gauge without a second install.
  if (loaded->gauge) return *loaded->gauge;

  const ElementHeader* root = library.Root();
  if (root->kind != StaticImage)
    throw Error(library.Path().string() + ": the root element is a " +
                std::string(KindName(root->kind)) + ", not a static image");
  if (!library.Bitmaps().Contains(static_cast<uint32_t>(root->imageId)))
    throw Error(library.Path().string() + ": no bitmap " +
                Hex(static_cast<uint32_t>(root->imageId)) + " for the root image (the gauge size)");

  // A module's records are static data of the library, shared by every panel of the process
  // that opens it: its gauge can stand on one panel at a time.
  if (IsPlaced(library.Header()))
    throw Error(library.Path().string() + ": gauge " + std::string(library.GaugeName()) +
                " is already placed on another panel");
  loaded->gauge = std::make_unique<Gauge>(library);
  Gauge& gauge = *loaded->gauge;
  // Registered before install and unregistered after kill, so the gauge is known during all its
  // module routines.
  RegisterGauge(*this, gauge);
  PanelScope scope(*this);
  // The token passed here is the one BitmapsFor later matches to find this library's bitmaps.
  library.Header().install(library.ResourceToken());
  library.Header().initialize();
  return gauge;
}

Gauge& Panel::Load(std::string_view nameOrPath) { return Place(Open(nameOrPath)); }

void Panel::Remove(Gauge& gauge) {
  for (Loaded& loaded : loaded_)
    if (loaded.gauge.get() == &gauge) {
      PanelScope scope(*this);
      // Destroys the gauge, so the caller's reference is dead afterwards; the library stays open.
      Kill(loaded);
    }
}

Gauge* Panel::FindGauge(std::string_view gaugeName) const {
  for (const Loaded& loaded : loaded_)
    if (loaded.gauge && loaded.gauge->Name() == gaugeName) return loaded.gauge.get();
  return nullptr;
}

std::vector<Gauge*> Panel::Gauges() const {
  std::vector<Gauge*> gauges;
  for (const Loaded& loaded : loaded_)
    if (loaded.gauge) gauges.push_back(loaded.gauge.get());
  return gauges;
}

void Panel::Pass() {
  for (const PassHooks& hooks : passHooks_)
    if (hooks.before) hooks.before(*this);
  {
    // Covers only the module routines; the before and after hooks run outside it.
    PanelScope scope(*this);
    // Straight over the loaded modules: a pass makes no list of its own, it runs 18 times a second.
    for (size_t i = 0; i < loaded_.size(); ++i) {
      Gauge* gauge = loaded_[i].gauge.get();
      if (gauge == nullptr) continue;
      GaugeHeader& header = gauge->Header();
      header.update();
      header.generate(0);
      header.draw();
    }
    ++passes_;
    // Panel time counts passes, not the clock: at 18 a second each adds about 0.056 s. It moves
    // once all gauges have run, so it is the same for each of them within a pass.
    time_ += 1.0 / options_.passesPerSecond;
  }
  for (const PassHooks& hooks : passHooks_)
    if (hooks.after) hooks.after(*this);
}

bool Panel::Click(Gauge& gauge, GaugePoint point) {
  MouseArea* area = gauge.HitArea(point, LeftClick);
  if (!area || !area->handler) return false;
  PanelScope scope(*this);
  area->handler(&point, LeftClick);
  return true;
}

bool Panel::ClickArea(Gauge& gauge, MouseArea& area) {
  if (!gauge.MouseAreasRegistered() || !area.handler || !(area.eventMask & LeftClick)) return false;
  // Integer halves: x 10 and width 25 give 22. The handler is called directly, with no hit test,
  // so an overlapping area cannot take the click.
  GaugePoint centre{area.box.x + area.box.width / 2, area.box.y + area.box.height / 2};
  PanelScope scope(*this);
  area.handler(&centre, LeftClick);
  return true;
}

bool Panel::DragTo(Gauge& gauge, MouseArea& area, GaugePoint point) {
  if (!gauge.MouseAreasRegistered() || !area.handler || !(area.eventMask & LeftDrag)) return false;
  PanelScope scope(*this);
  // The point is not checked against the area's box, so a drag may run past its edge.
  area.handler(&point, LeftDrag);
  return true;
}

void Panel::LetSoundsEnd() const {
  using Clock = std::chrono::steady_clock;
  // A click lasts a few hundredths of a second; no sound holds a run for longer than this.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
  for (double left = platform_.SoundLeft(); left > 0 && StopSignal() == 0;
       left = platform_.SoundLeft()) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return;
    // A millisecond past the sound's end, so that the mixer has taken its last samples; checked
    // again after, as a sound may have started again meanwhile.
    const auto end = now + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(left + 0.001));
    // With 5 s of sound left this wakes at the 2 s deadline and the next round returns; with 0.03
    // s left it wakes after 31 ms and asks again.
    std::this_thread::sleep_until(std::min(end, deadline));
  }
}

Framebuffer Panel::Picture(const Gauge& gauge) {
  Framebuffer frame(gauge.Size().width, gauge.Size().height);
  compositor_.Draw(gauge.DrawnScene(), frame);
  return frame;
}

// Gauges stand side by side in load order, aligned at the top. Sizes 100x80 and 60x120 give a
// 160x120 picture, the second starting at column 100.
Framebuffer Panel::PanelPicture() {
  std::vector<Framebuffer> pictures;
  int32_t width = 0, height = 0;
  for (Gauge* gauge : Gauges()) {
    pictures.push_back(Picture(*gauge));
    width += pictures.back().width;
    height = std::max(height, pictures.back().height);
  }
  Framebuffer panel(width, height);
  int32_t left = 0;
  for (const Framebuffer& picture : pictures) {
    // Copies only the rows this picture has; below a shorter one the panel keeps its initial
    // pixels.
    for (int32_t y = 0; y < picture.height; ++y)
      std::copy_n(&picture.pixels[static_cast<size_t>(y) * picture.width], picture.width,
                  &panel.pixels[static_cast<size_t>(y) * width + left]);
    left += picture.width;
  }
  return panel;
}

void Panel::Record(ServiceCall call) {
  if (options_.recordServiceCalls) serviceCalls_.push_back(std::move(call));
}

void Panel::ApplyEvent(SentEvent event) {
  // Logged even when the event sets no variable.
  events_.push_back(event);
  if (auto variable = VariableSetBy(event.id)) variables_.Set(*variable, event.value);
}

void Panel::RegisterVariable(HostVariable& record) {
  ++registeredVariables_;
  variables_.Bind(record);
  variables_.Fill(record);
}

const BitmapSet* Panel::BitmapsFor(uint32_t resourceHandle) const {
  // Matches modules that are open but not placed too; null when no open library has this handle.
  // The set belongs to the library and lasts only as long as it.
  for (const Loaded& loaded : loaded_)
    if (loaded.library->ResourceToken() == resourceHandle) return &loaded.library->Bitmaps();
  return nullptr;
}

}  // namespace panel
