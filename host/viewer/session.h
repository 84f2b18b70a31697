// SPDX-License-Identifier: MIT
// What the window works on: the panel with its gauges and shared block, its clock, the mouse held
// on a gauge, the script being played and the log of what happened. Every change that a person
// makes in the window (inspector, mouse, keys, control channel) goes through here.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "host/core/panel.h"
#include "host/core/script.h"
#include "host/feed/feed.h"
#include "host/panels/kept_window.h"
#include "host/panels/script_verbs.h"
#include "host/viewer/script_player.h"

namespace panel::viewer {

struct LogLine {
  double time;  // panel seconds
  std::string text;
};

// The control lines of Session::Command, for --help and unknown-command answers.
inline constexpr const char* kSessionCommands =
    "set ID VALUE | bit ID BIT 0|1 | block WORD-OR-OFFSET VALUE | get ID | pause | run | step | "
    "rate N | speed FACTOR | script FILE | demo";

// What a front end shows while the feed is stale or waits for its first record (a banner in
// kFeedBannerColour, 0xRRGGBB); empty while it is live.
std::string FeedBannerText(const feed::FeedStatus& status);
inline constexpr uint32_t kFeedBannerColour = 0xAA1414;

// A stalled window (a modal box, a dragged title bar) catches up this many passes at most.
inline constexpr uint64_t kMostPassesAtOnce = 16;

// The pass rates the viewers take: from one pass in ten seconds to a thousand a second.
inline constexpr double kLeastRate = 0.1;
inline constexpr double kMostRate = 1000;

class Session {
 public:
  // Shows a module's message box and returns the button chosen; called on the window's thread.
  using MessageShower = std::function<int(const ShownMessage&)>;

  // Loads the modules by gauge name or path, in order (left to right on the panel); their message
  // boxes are recorded on the panel and shown by `showMessage`. Throws panel::Error naming the
  // module that failed.
  Session(std::vector<std::string> modules, double passesPerSecond, MessageShower showMessage);
  // A panel file's session: its windows' gauges placed on the panel as the simulator places them.
  // Throws panel::Error "FILE:LINE: what".
  static std::unique_ptr<Session> ForPanelFile(const std::filesystem::path& panelFile,
                                               double passesPerSecond, MessageShower showMessage);
  // A session without a window, for a script played through (RunScript): no gauges until its
  // load lines, no pass before its first, no window of gauges (its windows are a panel line's),
  // message boxes on stderr, a live feed paced to the wall clock when it replays in real time.
  // The panel records its service calls only when `keepServiceCalls`, and then keeps all of them.
  static std::unique_ptr<Session> Headless(bool keepServiceCalls);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The panel file's layout and draw options; a session of gauges is one window, number 0, of
  // its gauges side by side.
  const panels::PanelLayout* Layout() const { return scripting_->layout.get(); }
  panels::DrawOptions& Draw() { return scripting_->draw; }
  const std::filesystem::path& PanelFile() const { return panelFile_; }
  // Counts the layouts the session has had: a front end that keeps pointers into one (its
  // windows) takes them anew when it changes (a reload, a reset, the approach flight).
  uint64_t LayoutSerial() const { return layoutSerial_; }
  // Reads the panel file again onto the running panel (the gauges keep their state). `accept`
  // may refuse the new layout by throwing Error; a file that does not load is refused the same
  // way, and the panel keeps its layout. Taken up, the playing script stops (its lines point into
  // the old layout) and the old layout is freed.
  void ReloadPanelFile(const std::function<void(const panels::PanelLayout&)>& accept);

  // A window as a front end shows it, at any size: its picture is kept between
  // calls and composed again only where it changed; `damage` holds the rectangles changed since
  // the last call for that window (all of it the first time or after a reload, none at rest).
  // Throws Error for a window the panel does not have.
  struct WindowPicture {
    const Framebuffer& picture;
    std::span<const render::PixelRect> damage;
  };
  WindowPicture Picture(int window, int32_t width, int32_t height);
  // A window's picture at its own size, composed afresh: the kept pictures and their damage are
  // left as they are. Throws Error for a window the panel does not have.
  Framebuffer WindowShot(int window);
  // The window pixel a "where" line names: NAME a window (its number, ident or title) and X Y a
  // pixel of it, or NAME a placed gauge (its name, or WINDOW:INDEX) and X Y a pixel of that gauge,
  // given as the first window pixel it is drawn on. Throws Error when NAME is neither.
  struct WindowPoint {
    int window;
    int32_t x;
    int32_t y;
  };
  WindowPoint PointNamed(const std::string& name, int32_t x, int32_t y) const;
  // The pointer on a point of a window, in the window's own pixels: a press clicks
  // the topmost placed gauge's area there and holds the one that takes drags, a move drags it
  // wherever the pointer goes, a release lets go. Returns whether a gauge was under the press.
  bool PointerDown(int window, int32_t x, int32_t y);
  void PointerMove(int32_t x, int32_t y);
  void PointerUp();
  // Pointers of their own beside that one (a web page's fingers and mice, by a key the front end
  // keeps apart): each holds the gauge it pressed, and a press on a gauge another pointer already
  // holds is ignored (returns false).
  using PointerKey = uint64_t;
  bool PointerDown(PointerKey pointer, int window, int32_t x, int32_t y);
  void PointerMove(PointerKey pointer, int32_t x, int32_t y);
  void PointerUp(PointerKey pointer);
  // The cursor of the area under a window pixel (CursorNone where there is none).
  int32_t CursorAt(int window, int32_t x, int32_t y) const;

  // The control lines every front end speaks on a session: set, bit, get, block, pause, run,
  // step, rate, speed, script and demo. Returns the answer, or nothing when the verb is not one of
  // them. Throws Error for a bad line.
  std::optional<std::string> Command(const std::vector<std::string>& words, double now);
  // The state every front end answers to "state": the panel, its windows (a panel file's), the
  // feed.
  nlohmann::ordered_json State() const;

  Panel& Current() { return *panel_; }
  ScriptPlayer& Player() { return *player_; }
  const std::vector<std::string>& Modules() const { return modules_; }

  // A live feed that sets the host variables before every pass, on this panel and on every one
  // that Reset builds; its status is shown by the inspector.
  // Its refused records go to the log and, when given, to `echo`.
  void AttachFeed(std::unique_ptr<feed::Feed> feed,
                  std::function<void(const std::string&)> echo = {});
  const feed::Feed* LiveFeed() const { return feed_.get(); }

  // A fresh panel with the same modules: every gauge killed and placed anew, panel time at 0, the
  // script stopped, the log kept.
  void Reset();
  // The approach flight on a fresh panel (Reset), running: the shipped script with its flight
  // model. Throws Error where it is not built in; a flight that does not start is in the log.
  void PlayApproach(double now);

  // The clock. Passes run at the panel rate of panel time; while paused only Step makes one.
  bool Paused() const { return paused_; }
  void SetPaused(bool paused, double now);
  // Throws Error for a rate outside kLeastRate..kMostRate.
  void SetRate(double passesPerSecond, double now);
  // Panel seconds per second of the window's clock: 1 runs the panel in real time, 10 plays a
  // long flight ten times as fast (at most a few passes per look, see Advance).
  double Speed() const { return speed_; }
  void SetSpeed(double speed, double now);
  // Makes the passes due by `now` (seconds of the window's clock); at most kMostPassesAtOnce at a
  // time, so a stall does not turn into a burst. Returns how many it made.
  int Advance(double now);
  void Step();
  uint64_t Passes() const { return passesMade_; }
  // When (on the window's clock) Advance makes the next pass: never while paused, at once before
  // the clock has started.
  double NextPassDue() const;
  // A press is answered by a pass at once when the next is more than a third of a pass away;
  // the passes go on at the rate from this one. Returns whether it made the pass.
  bool PassSooner(double now);

  // The host variables that the placed gauges read, by id: the elements' sources and the records
  // the modules registered.
  const std::set<uint32_t>& VariablesRead() const { return variablesRead_; }
  void SetVariable(uint32_t id, double value);
  void SetFlagBit(uint32_t id, int bit, bool set);
  void WriteBlockWord(size_t byteOffset, uint32_t value);

  // The left button on a gauge: a press clicks the area under it and starts a drag in the area
  // that takes drags; every move while held drags there, wherever the pointer goes. While the
  // clock is paused a mouse action is followed by one pass, so its effect shows.
  void Press(size_t gauge, GaugePoint point);
  void DragTo(GaugePoint point);
  void Release();
  std::optional<size_t> HeldGauge() const;
  int32_t CursorAt(size_t gauge, GaugePoint point) const;

  // Plays a script on the panel (throws panel::Error for a bad script, which then does not play).
  // A panel file's session adds the panel lines (and, given none, the flight model's).
  void PlayScript(const std::filesystem::path& file, ScriptExtensions extensions = {});
  // Plays a script to its end at once, through the same player (ScriptPlayer::PlayThrough), with
  // the panel lines added: its failed expectations and warnings go to `failures` as they happen,
  // the files it writes to `outputs` (empty: beside the script). Returns the failed expectations;
  // throws panel::Error "FILE:LINE: what" for a bad script or a line that cannot be carried out.
  // `loaded` is the player's: called with the checked script before its first line runs.
  int RunScript(const std::filesystem::path& file, ScriptExtensions extensions,
                const std::filesystem::path& outputs, std::ostream& failures,
                const ScriptPlayer::Loaded& loaded = {});
  // Why the panel has no shared block (it could not be opened), or empty.
  const std::string& BlockProblem() const { return blockProblem_; }

  // Takes into the log what happened since the last look: events sent, message boxes shown, the
  // script's failed expectations and its end.
  void Refresh();
  void Note(std::string text);
  const std::deque<LogLine>& Log() const { return log_; }

 private:
  void Build();
  // A session of gauges: one window of them side by side; laid out again when a script loads
  // another.
  void LayOutGauges();
  void FollowLoadedGauges();
  void OnePass();
  void CollectVariablesRead();
  bool FeedKeepsWallClock() const;

  struct FromPanelFile {};
  Session(FromPanelFile, std::filesystem::path panelFile, double passesPerSecond,
          MessageShower showMessage);
  struct WithoutWindow {};
  Session(WithoutWindow, bool keepServiceCalls);

  std::vector<std::string> modules_;
  std::filesystem::path panelFile_;
  // Without a window: played through, nothing drawn ahead, the service log kept when recorded.
  bool headless_ = false;
  bool keepServiceCalls_ = false;
  std::string blockProblem_;
  uint64_t layoutSerial_ = 0;
  std::shared_ptr<panels::PanelScripting> scripting_ = std::make_shared<panels::PanelScripting>();
  double rate_;
  double speed_ = 1.0;
  MessageShower showMessage_;
  std::unique_ptr<feed::Feed> feed_;  // outlives every panel it is attached to
  std::unique_ptr<Panel> panel_;
  std::unique_ptr<ScriptPlayer> player_;
  std::set<uint32_t> variablesRead_;
  std::deque<LogLine> log_;
  size_t eventsNoted_ = 0;
  size_t messagesNoted_ = 0;
  ScriptPlayer::Status scriptNoted_ = ScriptPlayer::Status::Idle;
  size_t reportNoted_ = 0;

  bool paused_ = false;
  double anchorTime_ = 0;
  uint64_t anchorPasses_ = 0;
  uint64_t passesMade_ = 0;
  bool anchored_ = false;

  struct Held {
    size_t gauge;
    MouseArea* dragArea;
  };
  std::optional<Held> held_;
  const panels::PlacedGauge* heldPlaced_ = nullptr;  // the box a window pointer drags in
  std::map<int, panels::KeptWindow> kept_;           // by window number
  struct HeldPointer {
    Gauge* gauge;
    MouseArea* dragArea;  // null: the press took no drag
    const panels::PlacedGauge* placed;
  };
  std::map<PointerKey, HeldPointer> pointers_;
};

}  // namespace panel::viewer
