// SPDX-License-Identifier: MIT
// The viewer's session: panel, clock, mouse, edits and log.
#include "host/viewer/session.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "host/core/error.h"
#include "host/core/named_block.h"
#include "host/panels/panel_layout.h"
#include "host/viewer/panel_view.h"

#if PANEL_VIEWER_HAVE_DEMO
#include "host/demo/model_command.h"
#include "host/demo/shipped_script.h"
#endif

namespace panel::viewer {

namespace {

// Runs one panel for a front end: it builds the panel with its script player, layout and feed,
// turns the window's clock into passes, and carries mouse actions and edits to the gauges. Advance
// works out how many passes are due, OnePass lets a playing script make the pass or makes it
// itself, and Refresh copies new events, messages and script report lines to the log. Held
// buttons, pointers and kept windows belong to the present layout, so replacing it drops them too.
// Reset takes the parts down and has Build make them again.
constexpr size_t kLogLines = 400;
// Below the shorter of gauges of unequal height: black, as a panel picture has it.
constexpr uint32_t kGapColour = 0x000000;

// Id 0 stands for no source here and is left out of the set.
void AddSourceId(std::set<uint32_t>& ids, const HostVariable& source) {
  if (source.id != 0) ids.insert(source.id);
}

// The kind decides which element type the header is cast to, so a case must match its cast.
// Sliders have two sources and sprites three; kinds without a case add nothing.
void AddSourcesOf(std::set<uint32_t>& ids, const ElementHeader* element) {
  switch (element->kind) {
    case Needle:
      AddSourceId(ids, reinterpret_cast<const NeedleElement*>(element)->source);
      break;
    case Text:
      for (const HostVariable& source : reinterpret_cast<const TextElement*>(element)->sources)
        AddSourceId(ids, source);
      break;
    case Slider: {
      auto* slider = reinterpret_cast<const SliderElement*>(element);
      AddSourceId(ids, slider->xSource);
      AddSourceId(ids, slider->ySource);
      break;
    }
    case Icon:
      AddSourceId(ids, reinterpret_cast<const IconElement*>(element)->source);
      break;
    case Sprite: {
      auto* sprite = reinterpret_cast<const SpriteElement*>(element);
      AddSourceId(ids, sprite->x.source);
      AddSourceId(ids, sprite->y.source);
      AddSourceId(ids, sprite->rotation.source);
      break;
    }
    default:
      break;
  }
}

// The id is written in hexadecimal and the value in decimal: id 255 with value -1 gives "event
// 0xFF -1".
std::string Describe(const SentEvent& event) {
  char text[64];
  std::snprintf(text, sizeof text, "event 0x%X %d", event.id, event.value);
  return text;
}

}  // namespace

Session::Session(std::vector<std::string> modules, double passesPerSecond,
                 MessageShower showMessage)
    : modules_(std::move(modules)), rate_(passesPerSecond), showMessage_(std::move(showMessage)) {
  Build();
}

Session::Session(FromPanelFile, std::filesystem::path panelFile, double passesPerSecond,
                 MessageShower showMessage)
    : panelFile_(std::move(panelFile)),
      rate_(passesPerSecond),
      showMessage_(std::move(showMessage)) {
  Build();
}

Session::Session(WithoutWindow, bool keepServiceCalls)
    : headless_(true), keepServiceCalls_(keepServiceCalls), rate_(PanelOptions{}.passesPerSecond) {
  Build();
}

std::unique_ptr<Session> Session::Headless(bool keepServiceCalls) {
  return std::unique_ptr<Session>(new Session(WithoutWindow{}, keepServiceCalls));
}

std::unique_ptr<Session> Session::ForPanelFile(const std::filesystem::path& panelFile,
                                               double passesPerSecond, MessageShower showMessage) {
  return std::unique_ptr<Session>(
      new Session(FromPanelFile{}, panelFile, passesPerSecond, std::move(showMessage)));
}

void Session::ReloadPanelFile(const std::function<void(const panels::PanelLayout&)>& accept) {
  if (panelFile_.empty()) throw Error("this session has no panel file");
  // The new layout is loaded and accepted before anything is given up. If either step throws, the
  // script, the held button and the old layout stay as they are.
  auto reloaded = panels::PanelLayout::Load(panelFile_, *panel_);
  if (accept) accept(*reloaded);
  // From here the old layout is being replaced. The script goes first, since it runs against the
  // panel and its layout, then the held button and pointers.
  player_->Stop();
  held_.reset();
  pointers_.clear();
  heldPlaced_ = nullptr;
  reloaded->Place(*panel_);
  scripting_->layout = std::move(reloaded);
  ++layoutSerial_;
  kept_.clear();  // their windows were the old layout's
  CollectVariablesRead();
}

Session::~Session() {
  // The player goes before the panel because its destructor stops and joins the script's thread,
  // which may still be waiting inside one of the panel's passes. The layout, made from the panel,
  // also goes before it.
  kept_.clear();
  player_.reset();
  scripting_->layout.reset();
  panel_.reset();
}

void Session::Build() {
  PanelOptions options;
  options.passesPerSecond = rate_;
  // The log is how the viewer learns which standalone records the modules register; it is
  // emptied after every pass. Without a window it is recorded only to be shown whole at the end.
  options.recordServiceCalls = headless_ ? keepServiceCalls_ : true;
  // Module code runs on the window's thread or, for a playing script, on the script's; the box
  // itself is always shown from the window's thread.
  options.presentMessage = [this](const ShownMessage& message) {
    if (!showMessage_) return PresentOnStderr(message);
    // The panel exists before the player and outlives it, so a message can arrive with no player;
    // it is then shown directly.
    if (!player_) return showMessage_(message);
    return player_->OnWindowThread([&] { return showMessage_(message); });
  };
  panel_ = std::make_unique<Panel>(options);
  blockProblem_.clear();
  // A block that cannot be opened does not end the session: the reason is kept and logged, and the
  // panel runs on without it.
  try {
    panel_->AttachBlock(NamedBlock::Open());
  } catch (const Error& error) {
    blockProblem_ = error.what();
    Note(blockProblem_ + "; the block's words cannot be shown");
  }
  player_ = std::make_unique<ScriptPlayer>(*panel_);
  // Without a window nothing reads the variables it would offer.
  if (!headless_)
    panel_->AddPassHooks({.before = {}, .after = [this](Panel&) { CollectVariablesRead(); }});
  // After a Reset the feed is still there but the panel is new, so it is attached again.
  if (feed_) feed_->Attach(*panel_, FeedKeepsWallClock());
  // These count how far Refresh has read into the panel's lists and the player's report. Both
  // objects are new, so reading starts at the front.
  eventsNoted_ = 0;
  messagesNoted_ = 0;
  scriptNoted_ = ScriptPlayer::Status::Idle;
  reportNoted_ = 0;
  if (headless_) {
    // Nothing is drawn before the script's first pass: its times and pictures are its own.
    anchored_ = false;
    return;
  }
  for (const std::string& module : modules_) panel_->Load(module);
  if (!panelFile_.empty()) {
    scripting_->layout = panels::PanelLayout::Load(panelFile_, *panel_);
    scripting_->layout->Place(*panel_);
  } else {
    LayOutGauges();
    // The window is the panel picture pixel for pixel: each box is its gauge's own size, and the
    // black below a shorter gauge is black, not a panel file's outside.
    scripting_->draw.sampling = panels::Sampling::Nearest;
    scripting_->draw.outside = panels::Outside{0xFF000000u | kGapColour, std::nullopt};
  }
  ++layoutSerial_;
  CollectVariablesRead();
  // Draw once so the window has a picture before the clock starts.
  panel_->Pass();
  // Time spent loading must not count as passes due, so the first Advance sets the anchor.
  anchored_ = false;
}

void Session::LayOutGauges() {
  // Gauges named without a panel file are a panel of one window, side by side as the gauge
  // viewer shows them.
  std::vector<GaugeSize> sizes;
  for (const Gauge* gauge : panel_->Gauges()) sizes.push_back(gauge->Size());
  // One box for each gauge, in load order: gauges 100 and 60 pixels wide get boxes starting at 0
  // and 100.
  std::vector<panels::Box> boxes;
  for (const GaugeSlot& slot : LayOut(sizes).slots)
    boxes.push_back({slot.left, 0, slot.size.width, slot.size.height});
  scripting_->layout = panels::PanelLayout::OfGauges(*panel_, "panelhost view", boxes, kGapColour);
  ++layoutSerial_;
}

// Called after passes and script starts, since a script may load gauges. The one-window layout is
// rebuilt when its gauge count differs from the panel's; a panel file's layout is left alone.
void Session::FollowLoadedGauges() {
  if (headless_ || !panelFile_.empty() || !scripting_->layout) return;
  const std::vector<panels::PanelWindow>& windows = scripting_->layout->Windows();
  if (!windows.empty() && windows[0].gauges.size() == panel_->Gauges().size()) return;
  held_.reset();
  heldPlaced_ = nullptr;
  pointers_.clear();
  kept_.clear();
  LayOutGauges();
}

void Session::AttachFeed(std::unique_ptr<feed::Feed> feed,
                         std::function<void(const std::string&)> echo) {
  feed_ = std::move(feed);
  // The feed reports refused input through this line handler, which captures the session. It is
  // set before Attach, so that a refusal while attaching is heard too.
  feed_->ReportRefusalsTo([this, echo = std::move(echo)](const std::string& line) {
    if (echo) echo(line);
    Note(line);
  });
  feed_->Attach(*panel_, FeedKeepsWallClock());
  Note("feed " + feed_->Status().source);
}

bool Session::FeedKeepsWallClock() const {
  // A window's clock paces the passes; without one a real-time replay keeps to the wall clock.
  return headless_ && feed_->RealTime();
}

void Session::Reset() {
  held_.reset();
  pointers_.clear();
  heldPlaced_ = nullptr;
  kept_.clear();
  // Same order as in the destructor. No pass may run between here and Build, as the panel's hook
  // still points to the player.
  player_.reset();
  scripting_->layout.reset();
  panel_.reset();
  variablesRead_.clear();
  Build();
  Note("panel reset: gauges placed anew");
}

void Session::PlayApproach(double now) {
#if PANEL_VIEWER_HAVE_DEMO
  try {
    // Reset comes first, so the flight starts on fresh gauges, and the pause is lifted last, once
    // the script has started. An Error on the way goes to the log instead of the caller.
    Reset();
    PlayScript(demo::ShippedScript(), demo::ModelScriptExtensions());
    SetPaused(false, now);
  } catch (const Error& error) {
    Note(error.what());
  }
#else
  (void)now;
  throw Error("this panelhost has no approach flight built in");
#endif
}

// Gathers ids from two places: the recorded registrations and the sources in the gauges' element
// trees. The set just grows here; Reset empties it. Clearing the calls keeps them from being read
// twice and from piling up pass after pass.
void Session::CollectVariablesRead() {
  for (const ServiceCall& call : panel_->ServiceCalls())
    if (call.service == "RegisterVariable" && call.detail.starts_with("id "))
      variablesRead_.insert(
          static_cast<uint32_t>(std::strtoul(call.detail.c_str() + 3, nullptr, 10)));
  panel_->ClearServiceCalls();
  for (Gauge* gauge : panel_->Gauges())
    for (const TreeEntry& entry : gauge->Library().Tree().Entries())
      AddSourcesOf(variablesRead_, entry.element);
}

void Session::SetPaused(bool paused, double now) {
  paused_ = paused;
  // Dropping the anchor keeps the paused time from turning into overdue passes. When the pause is
  // lifted, Advance sets a new anchor and makes no pass yet.
  anchored_ = false;
  Advance(now);
}

void Session::SetRate(double passesPerSecond, double now) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(passesPerSecond >= kLeastRate && passesPerSecond <= kMostRate))
    throw Error("the rate must be from 0.1 to 1000 passes a second, not " +
                std::to_string(passesPerSecond));
  panel_->SetPassesPerSecond(passesPerSecond);
  rate_ = passesPerSecond;
  // Without a new anchor the time already passed would be counted at the new rate: after 10 s at
  // 10 a second, a change to 20 would make floor(200) - 100 = 100 passes due at once.
  anchored_ = false;
  Advance(now);
}

void Session::SetSpeed(double speed, double now) {
  if (!(speed > 0) || !std::isfinite(speed) || speed > 1000)
    throw Error("the speed must be above 0 and at most 1000, not " + std::to_string(speed));
  // The panel is not told: speed changes how fast window time brings passes, not the rate the
  // panel itself was given.
  speed_ = speed;
  anchored_ = false;
  Advance(now);
}

int Session::Advance(double now) {
  if (paused_) return 0;
  if (!anchored_) {
    anchorTime_ = now;
    anchorPasses_ = 0;
    anchored_ = true;
    return 0;
  }
  // Counted from the anchor rather than from the last call, so fractions are not lost. At rate 10
  // and speed 2, 0.26 s after the anchor makes floor(5.2) = 5; with 4 already counted, one pass is
  // due.
  const double due =
      std::floor((now - anchorTime_) * rate_ * speed_) - static_cast<double>(anchorPasses_);
  // Also returns when the clock has gone back and the count is negative, or when it is NaN.
  if (!(due >= 1)) return 0;
  uint64_t wanted = 1;
  if (due > static_cast<double>(kMostPassesAtOnce)) {
    // Too far behind: drop the backlog and keep the rate from here on.
    anchorTime_ = now;
    anchorPasses_ = 0;
  } else {
    wanted = static_cast<uint64_t>(due);
    anchorPasses_ += wanted;
  }
  for (uint64_t i = 0; i < wanted; ++i) OnePass();
  return static_cast<int>(wanted);
}

// Works while paused as well. The pass is not counted against the anchor, so on a running panel it
// comes on top of the clock's.
void Session::Step() { OnePass(); }

// Minus infinity without an anchor tells the caller to call Advance now. Otherwise, at rate 10 and
// speed 2 with 4 passes counted, the next is due 5/20 = 0.25 s after the anchor.
double Session::NextPassDue() const {
  if (paused_) return std::numeric_limits<double>::infinity();
  if (!anchored_) return -std::numeric_limits<double>::infinity();
  return anchorTime_ + static_cast<double>(anchorPasses_ + 1) / (rate_ * speed_);
}

bool Session::PassSooner(double now) {
  if (paused_ || !anchored_) return false;
  // A pass due within a third of an interval is left to the clock: at rate 10 and speed 2 that is
  // 1/60 s. A pass made here moves the anchor to now, so the next follows a full interval later.
  if (NextPassDue() - now <= 1 / (3 * rate_ * speed_)) return false;
  OnePass();
  anchorTime_ = now;
  anchorPasses_ = 0;
  return true;
}

void Session::OnePass() {
  // A playing script makes the pass itself; calling the panel as well would make two.
  if (!player_->Pass()) panel_->Pass();
  FollowLoadedGauges();
  ++passesMade_;
  Refresh();
}

void Session::SetVariable(uint32_t id, double value) {
  panel_->Variables().Set(id, value);
  char text[96];
  // The value is read back from the panel, so the log shows what it now holds.
  std::snprintf(text, sizeof text, "set %u %.10g", id, panel_->Variables().Value(id));
  Note(text);
}

void Session::SetFlagBit(uint32_t id, int bit, bool set) {
  if (bit < 0 || bit > 31) throw Error("flag bit " + std::to_string(bit) + " is outside 0..31");
  uint32_t word = FlagWordFrom(panel_->Variables().Value(id));
  // With word 5, setting bit 3 gives 5 | 8 = 13 and clearing bit 0 gives 4. The unsigned 1 keeps
  // the shift defined for bit 31.
  const uint32_t mask = uint32_t{1} << bit;
  word = set ? word | mask : word & ~mask;
  SetVariable(id, static_cast<double>(word));
}

void Session::WriteBlockWord(size_t byteOffset, uint32_t value) {
  SharedBlock* block = panel_->Block();
  if (!block) throw Error("no shared block");
  // Offset 6 is refused because 6 % 4 is 2; the second test keeps all four bytes inside the block.
  if (byteOffset % 4 != 0 || byteOffset + 4 > kSharedBlockSize)
    throw Error("shared block offset " + std::to_string(byteOffset) +
                " is not a word of the block (0, 4, ..., 32)");
  block->WriteWord(byteOffset, value);
  Note("block " + std::to_string(byteOffset) + " = " + std::to_string(value));
}

void Session::Press(size_t gauge, GaugePoint point) {
  std::vector<Gauge*> gauges = panel_->Gauges();
  if (gauge >= gauges.size()) return;
  Gauge& target = *gauges[gauge];
  const std::string where = std::string(target.Name()) + " (" + std::to_string(point.x) + "," +
                            std::to_string(point.y) + ")";
  bool acted = false;
  // One press can both click and begin a drag, as the two areas are looked up separately.
  if (MouseArea* area = target.HitArea(point, LeftClick)) {
    std::string name(target.Library().AreaName(area));
    if (panel_->Click(target, point)) {
      Note("click " + (name.empty() ? std::string("area") : name) + " at " + where);
      acted = true;
    }
  }
  if (MouseArea* area = target.HitArea(point, LeftDrag)) {
    held_ = Held{gauge, area};
    // DragTo stands first because `||` would skip it after a click that had acted. The area stays
    // held even when this first drag changes nothing.
    acted = panel_->DragTo(target, *area, point) || acted;
  }
  // While paused the clock brings no pass, so one is made here to let the gauges answer the press.
  if (acted && paused_) OnePass();
  Refresh();
}

void Session::DragTo(GaugePoint point) {
  if (!held_) return;
  std::vector<Gauge*> gauges = panel_->Gauges();
  if (held_->gauge >= gauges.size()) return;
  if (panel_->DragTo(*gauges[held_->gauge], *held_->dragArea, point) && paused_) OnePass();
  Refresh();
}

void Session::Release() {
  held_.reset();
  heldPlaced_ = nullptr;
}

std::optional<size_t> Session::HeldGauge() const {
  if (!held_) return std::nullopt;
  return held_->gauge;
}

int32_t Session::CursorAt(size_t gauge, GaugePoint point) const {
  std::vector<Gauge*> gauges = panel_->Gauges();
  if (gauge >= gauges.size()) return CursorNone;
  return gauges[gauge]->CursorAt(point);
}

void Session::PlayScript(const std::filesystem::path& file, ScriptExtensions extensions) {
  if (!panelFile_.empty()) {
#if PANEL_VIEWER_HAVE_DEMO
    if (extensions.verbs.empty()) extensions = demo::ModelScriptExtensions();
#endif
    panels::AddPanelVerbs(extensions, *panel_, scripting_);
  }
  // Start runs the lines before the first pass, so gauges they load, variables they register and
  // failures they report are taken up below without waiting for a pass. The read position goes
  // back to 0 because Start emptied the report.
  player_->Start(file, extensions);
  scriptNoted_ = ScriptPlayer::Status::Playing;
  reportNoted_ = 0;
  Note("script " + file.string() + " playing");
  FollowLoadedGauges();
  CollectVariablesRead();
  Refresh();
}

int Session::RunScript(const std::filesystem::path& file, ScriptExtensions extensions,
                       const std::filesystem::path& outputs, std::ostream& failures,
                       const ScriptPlayer::Loaded& loaded) {
  // The panel verbs are added here whether or not there is a panel file, unlike in PlayScript. The
  // call returns when the script has ended.
  panels::AddPanelVerbs(extensions, *panel_, scripting_);
  Note("script " + file.string() + " playing through");
  return player_->PlayThrough(file, extensions, outputs, failures, loaded);
}

void Session::Refresh() {
  const std::vector<SentEvent>& events = panel_->Events();
  for (; eventsNoted_ < events.size(); ++eventsNoted_) Note(Describe(events[eventsNoted_]));
  const std::vector<ShownMessage>& messages = panel_->Messages();
  for (; messagesNoted_ < messages.size(); ++messagesNoted_)
    Note("message \"" + messages[messagesNoted_].caption + "\": " + messages[messagesNoted_].text);
  if (scriptNoted_ == ScriptPlayer::Status::Idle) return;
  const std::string report = player_->Report();
  // Whole lines are logged and an unfinished one waits for its newline: from "a\nb" the log gets
  // "a", and reading resumes at index 2.
  size_t lineStart = reportNoted_;
  for (size_t at = report.find('\n', lineStart); at != std::string::npos;
       at = report.find('\n', lineStart)) {
    Note(report.substr(lineStart, at - lineStart));
    lineStart = at + 1;
  }
  reportNoted_ = lineStart;
  const ScriptPlayer::Status status = player_->State();
  // Compared after the report has been copied, so the failures stand in the log above the line
  // that says how the script ended.
  if (status != scriptNoted_) {
    scriptNoted_ = status;
    switch (status) {
      case ScriptPlayer::Status::Finished:
        Note("script finished: every expectation held");
        break;
      case ScriptPlayer::Status::Failed:
        Note("script ended with " + std::to_string(player_->FailedExpectations()) +
             " failed expectation(s) or an error");
        break;
      case ScriptPlayer::Status::Stopped:
        Note("script stopped");
        break;
      default:
        break;
    }
  }
}

void Session::Note(std::string text) {
  // Stamped with panel time, or 0 while there is no panel. The 401st entry pushes out the oldest.
  log_.push_back({panel_ ? panel_->Time() : 0.0, std::move(text)});
  while (log_.size() > kLogLines) log_.pop_front();
}

}  // namespace panel::viewer
