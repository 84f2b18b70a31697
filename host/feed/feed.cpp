// SPDX-License-Identifier: MIT
// The feed's sources, the pass hook that applies records and sends throttles, and its status.
#include "host/feed/feed.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "host/core/error.h"

namespace panel::feed {

namespace {

// Feeds a panel from records that arrive by UDP or are replayed from a recording, and sends lever
// movements back as throttle lines. Attach hooks BeforePass into the panel; before a pass it waits
// if pacing, sends moved throttles, polls the source, takes in what arrived and writes the newest
// accepted record to the panel's variables. A moved lever is pending from its event until the
// stream echoes the sent value or a time limit passes, and meanwhile keeps the crew's value.
// Status reports the counters and ages that these steps leave behind.
class UdpSource : public RecordSource {
 public:
  explicit UdpSource(UdpAddress address) : receiver(address) {}
  void Poll(double, std::vector<Datagram>& out) override { receiver.Drain(out); }
  // Feed keeps a plain pointer to this member to tell the port, valid for as long as the source
  // lives.
  UdpReceiver receiver;
};

// Hands out a recording's lines once their time has come, counted from the first poll.
class ReplaySource : public RecordSource {
 public:
  explicit ReplaySource(Recording recording) : recording_(std::move(recording)) {}
  // Relies on lines in time order, since the loop stops at the first one not yet due. With lines
  // at 100.0 and 100.5 and a first poll at 20.0, they fall due at 20.0 and 20.5.
  void Poll(double now, std::vector<Datagram>& out) override {
    if (recording_.lines.empty()) return;
    if (!start_) start_ = now;
    const double first = recording_.lines.front().time;
    while (next_ < recording_.lines.size()) {
      const RecordedLine& line = recording_.lines[next_];
      const double offset = line.time - first;
      if (offset > now - *start_) break;
      // Stamped with the time the line was due, not the time of the poll, so a late poll does not
      // make a record look newer than it is.
      out.push_back({*start_ + offset, line.text, line.line});
      ++next_;
    }
  }
  // True as soon as the last line is handed out, and from the start for an empty recording.
  bool Ended() const override { return next_ >= recording_.lines.size(); }

 private:
  Recording recording_;
  size_t next_ = 0;
  std::optional<double> start_;
};

// Used for pacing alone: a steady clock does not jump when the system time is set, which would
// stretch or skip a wait.
double MonotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::optional<size_t> EngineOf(const Chunk& chunk) {
  // The qualified call below reaches the overload for a Property; this function's own name hides
  // it here.
  const std::optional<Property> property = PropertyOf(chunk.node);
  return property ? feed::EngineOf(*property) : std::nullopt;
}

// A lever's host value as FlightGear's throttle, which has no reverse range: below rest it is
// closed. A value that is no number (a script may set one) sends a closed throttle too.
double ThrottleFraction(double hostValue) {
  const double fraction = hostValue / kThrottleFull;
  // std::clamp would let a NaN through, hence the test before it. Infinity gives 0 as well, not
  // full throttle.
  return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
}

// A chunk's value printed with the chunk's own format, checked when the protocol was read; none
// when the printed value does not fit a field (a factor that makes it huge).
std::optional<std::string> Printed(const Chunk& chunk, double value) {
  // With offset 0 and factor 100, a value of 0.5 prints as 50.
  double printed = chunk.offset + chunk.factor * value;
  if (!std::isfinite(printed)) printed = 0.0;
  char text[2 * kWidestField + 64];
  int length = 0;
  if (chunk.type == ChunkType::Int || chunk.type == ChunkType::Bool) {
    // Clamped to the range of a 32-bit int first, because converting a double outside it is
    // undefined.
    const double whole = std::clamp(std::round(printed), -2147483648.0, 2147483647.0);
    length = std::snprintf(text, sizeof text, chunk.format.text.c_str(), static_cast<int>(whole));
  } else {
    length = std::snprintf(text, sizeof text, chunk.format.text.c_str(), printed);
  }
  // snprintf returns the length it wanted to write, so a result as large as the buffer means the
  // text was cut.
  if (length < 0 || static_cast<size_t>(length) >= sizeof text) return std::nullopt;
  return std::string(text, static_cast<size_t>(length));
}

}  // namespace

nlohmann::ordered_json StatusJson(const FeedStatus& status) {
  nlohmann::ordered_json json;
  json["source"] = status.source;
  json["state"] = status.state;
  json["stale"] = status.stale;
  json["records"] = status.records;
  json["rejected"] = status.rejected;
  if (!status.lastProblem.empty()) json["lastProblem"] = status.lastProblem;
  // Age stays in the object as null before the first record, while the problem, simTime and input
  // entries are left out when there is nothing to tell.
  json["age"] = status.age ? nlohmann::ordered_json(*status.age) : nullptr;
  if (status.simTime) json["simTime"] = *status.simTime;
  if (!status.input.empty())
    json["input"] = {{"address", status.input},
                     {"sent", status.throttlesSent},
                     {"failures", status.sendFailures}};
  if (!status.lastSendProblem.empty()) json["input"]["lastProblem"] = status.lastSendProblem;
  return json;
}

Feed::Feed(const FeedSettings& settings)
    : settings_(settings),
      protocol_(
          LoadProtocol(settings.protocol.empty() ? DefaultProtocolFile() : settings.protocol)),
      mapping_(protocol_.output),
      clock_(ReplayClock::Real) {
  // Settings that could never feed a gauge are refused here, before a source is opened.
  if (!protocol_.output.present || protocol_.output.chunks.empty())
    throw Error(protocol_.file.string() + ": no <output> chunks, so there is nothing to receive");
  if (mapping_.FedVariables().empty())
    throw Error(protocol_.file.string() +
                ": no output chunk carries a property the gauges read (such as "
                "/orientation/pitch-deg); see share/flightgear/panelhost.xml");
  if (settings.source.starts_with("udp://")) {
    auto udp = std::make_unique<UdpSource>(ParseFeedAddress(settings.source, settings.interface));
    // Taken before the move, which leaves udp null; the receiver itself stays where it is on the
    // heap.
    receiver_ = &udp->receiver;
    source_ = std::move(udp);
  } else if (settings.source.starts_with("file:")) {
    if (!settings.interface.empty())
      throw Error("--feed-interface \"" + settings.interface +
                  "\": a replay joins no group; the interface is for a multicast --feed");
    const std::filesystem::path file = settings.source.substr(5);
    if (file.empty()) throw Error("--feed file: names no recording");
    Recording recording = ReadRecording(file);
    // Lines that could not be read from the recording count as refused from the outset, and the
    // last of them is the problem shown until another comes.
    rejected_ = recording.problems.size();
    if (!recording.problems.empty()) lastProblem_ = recording.problems.back();
    source_ = std::make_unique<ReplaySource>(std::move(recording));
    clock_ = settings.replayClock;
  } else {
    throw Error("--feed \"" + settings.source +
                "\": write udp://127.0.0.1:PORT for a live stream or file:RECORDING for a replay");
  }
  if (!settings.input.empty()) {
    const ProtocolSection& input = protocol_.input;
    if (!input.present || input.chunks.empty())
      throw Error(protocol_.file.string() +
                  ": no <input> section, so the throttles cannot be sent to FlightGear");
    // SendThrottles relies on this check: it dereferences EngineOf for these chunks without
    // testing it.
    for (const Chunk& chunk : input.chunks)
      if (!EngineOf(chunk) || chunk.type == ChunkType::String)
        throw Error(protocol_.file.string() + ":" + std::to_string(chunk.line) +
                    ": input chunk \"" + chunk.name + "\" (" + chunk.node +
                    ") is not an engine's throttle; panelhost sends only the four throttles");
    input_ = std::make_unique<UdpSender>(ParseUdpAddress(settings.input, "--feed-input"));
  }
}

Feed::~Feed() = default;

uint16_t Feed::ListeningPort() const { return receiver_ ? receiver_->Port() : 0; }

// Status has no panel at hand and passes null; on the panel clock it then gets the time of the
// last pass, so ages stand still while no pass runs.
double Feed::Now(const Panel* panel) const {
  if (clock_ == ReplayClock::Panel) return panel ? panel->Time() : lastPanelTime_;
  return WallSeconds();
}

// May be called again for another panel: clearing the pace start lets that panel's first pass run
// without waiting.
void Feed::Attach(Panel& panel, bool paceToWallClock) {
  pace_ = paceToWallClock;
  paceStart_.reset();
  // A new panel's events start afresh; its throttle variables start at the newest record's.
  eventsSeen_ = panel.Events().size();
  for (PendingThrottle& pending : pending_) pending.active = false;
  // The hook captures this object by pointer, so the feed must outlive the panel's passes.
  panel.AddPassHooks({[this](Panel& p) { BeforePass(p); }, {}});
}

void Feed::BeforePass(Panel& panel) {
  if (pace_) {
    const double monotonic = MonotonicSeconds();
    if (!paceStart_) {
      paceStart_ = monotonic;
      paceFirstPass_ = panel.Passes();
    }
    // Counted from the first paced pass rather than the previous one, so oversleeping does not add
    // up. At 20 passes a second, the pass 40 after the first is due 2 s after it; a late pass does
    // not sleep.
    const double due = *paceStart_ + static_cast<double>(panel.Passes() - paceFirstPass_) /
                                         panel.PassesPerSecond();
    if (due > monotonic)
      std::this_thread::sleep_for(std::chrono::duration<double>(due - monotonic));
  }
  const double now = Now(&panel);
  lastPanelTime_ = panel.Time();
  // Before Apply, so that a lever moved since the last pass is already pending and the stream's
  // older value does not overwrite it.
  SendThrottles(panel, now);
  arrived_.clear();
  source_->Poll(now, arrived_);
  for (const Datagram& datagram : arrived_) Take(datagram);
  Apply(panel, now);
}

// Several records may share a datagram; each is accepted or refused as a whole. A refused one
// leaves the newest values as they were, and the rest are still read.
void Feed::Take(const Datagram& datagram) {
  for (std::string_view text : SplitRecords(protocol_.output, datagram.text)) {
    const ParsedRecord parsed = ParseRecord(protocol_.output, text);
    std::string problem = parsed.problem;
    std::vector<HostValue> values;
    if (parsed.Ok()) {
      values = mapping_.Convert(parsed, datagram.time);
      if (const std::optional<uint32_t> id = FirstNotFinite(values))
        problem = "gives host variable " + std::to_string(*id) +
                  " a value out of range (a field too large for its conversion)";
    }
    if (!problem.empty()) {
      ++rejected_;
      // A replay names the recording's file, without its "file:" prefix, and the line; a live
      // record is numbered by arrival. After 3 accepted records, a first refusal is "record 4".
      lastProblem_ =
          (datagram.line > 0 ? settings_.source.substr(5) + ":" + std::to_string(datagram.line)
                             : "record " + std::to_string(records_ + rejected_)) +
          ": " + problem;
      // Reports thin out tenfold, at 1, 10 and 100 refusals, so that a bad stream does not flood
      // the output.
      if (report_ && (rejected_ == 1 || rejected_ >= reportedAt_ * 10)) {
        report_(rejected_ == 1 ? "feed: record refused, " + lastProblem_
                               : "feed: " + std::to_string(rejected_) +
                                     " records refused; the last: " + lastProblem_);
        reportedAt_ = rejected_;
      }
      continue;
    }
    // Replaced rather than merged: when several records arrive in one pass, only the last one
    // reaches the panel.
    newest_ = std::move(values);
    newestTime_ = datagram.time;
    simTime_ = mapping_.Number(parsed, Property::ElapsedSec);
    for (size_t engine = 0; engine < 4; ++engine) {
      newestThrottle_[engine] = mapping_.Throttle(parsed, engine);
      PendingThrottle& pending = pending_[engine];
      // 0.001 covers a throttle printed with three decimals.
      if (pending.active && newestThrottle_[engine] &&
          std::fabs(*newestThrottle_[engine] - pending.sent) <= 0.001)
        pending.active = false;
    }
    ++records_;
  }
}

void Feed::SendThrottles(Panel& panel, double now) {
  const std::vector<SentEvent>& events = panel.Events();
  bool moved = false;
  // Events are consumed even when nothing is to be sent. Several movements of one lever in a pass
  // leave its last value, and one line goes out for all levers.
  for (; eventsSeen_ < events.size(); ++eventsSeen_) {
    const SentEvent& event = events[eventsSeen_];
    if (!input_ || event.id < kThrottleEventFirst || event.id >= kThrottleEventFirst + 4) continue;
    PendingThrottle& pending = pending_[event.id - kThrottleEventFirst];
    pending.active = true;
    pending.hostValue = event.value;
    pending.sent = ThrottleFraction(event.value);
    pending.since = now;
    moved = true;
  }
  if (!moved) return;
  std::string line;
  std::string problem;
  const ProtocolSection& input = protocol_.input;
  for (size_t i = 0; i < input.chunks.size(); ++i) {
    const Chunk& chunk = input.chunks[i];
    const size_t engine = *EngineOf(chunk);
    const PendingThrottle& pending = pending_[engine];
    // A lever not dragged goes back as our quadrant shows it, which is FlightGear's own value
    // whenever the stream carries it.
    const double value =
        pending.active ? pending.sent
                       : ThrottleFraction(panel.Variables().Value(kThrottleVariables[engine]));
    const std::optional<std::string> field = Printed(chunk, value);
    if (!field) {
      ++sendFailures_;
      lastSendProblem_ = "input chunk \"" + chunk.name + "\": the value " +
                         std::to_string(chunk.offset + chunk.factor * value) +
                         " does not fit its format \"" + chunk.format.text + "\"";
      // One field that does not fit drops the whole line, since the fields are told apart by their
      // position.
      return;
    }
    if (i > 0) line += input.varSeparator;
    line += *field;
  }
  line += input.lineSeparator.empty() ? std::string("\n") : input.lineSeparator;
  // A failed send is counted but not repeated; the next line goes out when a lever moves again.
  if (input_->Send(line, problem)) {
    ++throttlesSent_;
  } else {
    ++sendFailures_;
    lastSendProblem_ = problem;
  }
}

// Runs on the newest record whether or not one came this pass, so the last values stay in force
// when the stream falls silent.
void Feed::Apply(Panel& panel, double now) {
  // A movement the stream never echoes is given up here, and the lever returns to the stream's
  // value.
  for (PendingThrottle& pending : pending_)
    if (pending.active && now - pending.since > kStaleSeconds) pending.active = false;
  VariableStore& variables = panel.Variables();
  for (const HostValue& value : newest_) {
    const auto lever = std::find(kThrottleVariables.begin(), kThrottleVariables.end(), value.id);
    if (lever != kThrottleVariables.end()) {
      const PendingThrottle& pending =
          pending_[static_cast<size_t>(lever - kThrottleVariables.begin())];
      if (pending.active) {
        variables.Set(value.id, pending.hostValue);
        continue;
      }
    }
    variables.Set(value.id, value.value);
  }
}

FeedStatus Feed::Status() const {
  FeedStatus status;
  status.source = settings_.source;
  status.records = records_;
  status.rejected = rejected_;
  status.lastProblem = lastProblem_;
  status.simTime = simTime_;
  for (size_t engine = 0; engine < 4; ++engine) status.throttles[engine] = newestThrottle_[engine];
  // Held at zero, so a clock set back does not give a negative age.
  if (newestTime_) status.age = std::max(0.0, Now(nullptr) - *newestTime_);
  status.stale = !status.age || *status.age > kStaleSeconds;
  // Tested first: a replay that has handed out its last line reads "ended" even if no record was
  // accepted. Stale is also true while still waiting.
  if (source_->Ended())
    status.state = "ended";
  else if (!newestTime_)
    status.state = "waiting";
  else
    status.state = status.stale ? "stale" : "live";
  if (input_) status.input = input_->Address().Describe();
  status.throttlesSent = throttlesSent_;
  status.sendFailures = sendFailures_;
  status.lastSendProblem = lastSendProblem_;
  return status;
}

}  // namespace panel::feed
