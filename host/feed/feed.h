// SPDX-License-Identifier: MIT
// The live feed: records of FlightGear's generic protocol, from UDP or a recording, applied to
// the panel's host variables before each pass, and the quadrant's throttles sent back.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/core/panel.h"
#include "host/feed/mapping.h"
#include "host/feed/protocol.h"
#include "host/feed/recording.h"
#include "host/feed/udp.h"

namespace panel::feed {

// How a recording is replayed: at the pace it was recorded, or one recorded second per second of
// panel time, as fast as the passes run (for tests).
enum class ReplayClock { Real, Panel };

struct FeedSettings {
  std::string source;              // "udp://127.0.0.1:5500", "udp://GROUP:PORT" or "file:..."
  std::filesystem::path protocol;  // empty: DefaultProtocolFile()
  ReplayClock replayClock = ReplayClock::Real;
  std::string input;      // FlightGear's generic input, "udp://127.0.0.1:5501"; empty: none
  std::string interface;  // where a multicast group is joined; empty: the routing table's
};

// No record for this long marks the feed stale; the values hold.
inline constexpr double kStaleSeconds = 1.0;

struct FeedStatus {
  std::string source;  // as given
  // "waiting" (no record yet), "live", "stale" (none for a second), "ended" (replay done)
  std::string state;
  bool stale = true;
  uint64_t records = 0;   // taken
  uint64_t rejected = 0;  // refused, never applied
  std::string lastProblem;
  std::optional<double> age;      // seconds since the newest record
  std::optional<double> simTime;  // FlightGear's elapsed time in the newest record
  // FlightGear's four throttles, 0..1, in the newest record that carries them.
  std::array<std::optional<double>, 4> throttles;
  std::string input;  // where the throttles go; empty: nowhere
  uint64_t throttlesSent = 0;
  uint64_t sendFailures = 0;
  std::string lastSendProblem;
};

nlohmann::ordered_json StatusJson(const FeedStatus& status);

// Where records come from.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // Appends what has arrived by `now` (feed seconds), oldest first.
  virtual void Poll(double now, std::vector<Datagram>& out) = 0;
  virtual bool Ended() const { return false; }
};

class Feed {
 public:
  // Reads the protocol, opens the source and the input. Throws Error naming what is wrong.
  explicit Feed(const FeedSettings& settings);
  ~Feed();
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;

  // Adds the pass hook that applies the newest record before every pass. With
  // `paceToWallClock` the hook also holds each pass to its time on the wall clock, for front ends
  // that do not pace themselves (panelhost run with a live source). The feed must outlive the
  // panel's passes; it can be attached to the next panel when one is replaced.
  void Attach(Panel& panel, bool paceToWallClock);
  // The hook's work, for a front end that calls it itself.
  void BeforePass(Panel& panel);

  // Where refused records are told: the first one with its reason, then the count at 10, 100,
  // 1000, ... refusals, so a wrong protocol file shows at once without flooding.
  void ReportRefusalsTo(std::function<void(const std::string&)> report) {
    report_ = std::move(report);
  }

  // Live data (UDP, or a replay at its recorded pace) wants passes in real time.
  bool RealTime() const { return clock_ == ReplayClock::Real; }
  FeedStatus Status() const;
  const GenericProtocol& Protocol() const { return protocol_; }
  const FeedMapping& Mapping() const { return mapping_; }
  uint16_t ListeningPort() const;  // the UDP port records arrive on; 0 for a replay

 private:
  double Now(const Panel* panel) const;
  void SendThrottles(Panel& panel, double now);
  void Take(const Datagram& datagram);
  void Apply(Panel& panel, double now);

  FeedSettings settings_;
  GenericProtocol protocol_;
  FeedMapping mapping_;
  ReplayClock clock_;
  std::unique_ptr<RecordSource> source_;
  UdpReceiver* receiver_ = nullptr;  // the source, when it is UDP
  std::unique_ptr<UdpSender> input_;
  std::vector<Datagram> arrived_;

  std::vector<HostValue> newest_;
  std::optional<double> newestTime_;
  std::optional<double> simTime_;
  std::optional<double> newestThrottle_[4];  // FlightGear's 0..1, from the newest record
  uint64_t records_ = 0;
  uint64_t rejected_ = 0;
  std::string lastProblem_;
  std::function<void(const std::string&)> report_;
  uint64_t reportedAt_ = 0;  // the refusal count last told
  double lastPanelTime_ = 0.0;

  // A lever dragged here holds its value until FlightGear's stream shows it back.
  struct PendingThrottle {
    bool active = false;
    double hostValue = 0;
    double sent = 0;  // FlightGear's 0..1
    double since = 0;
  };
  std::array<PendingThrottle, 4> pending_;
  size_t eventsSeen_ = 0;
  uint64_t throttlesSent_ = 0;
  uint64_t sendFailures_ = 0;
  std::string lastSendProblem_;

  bool pace_ = false;
  std::optional<double> paceStart_;  // monotonic seconds at the first paced pass
  uint64_t paceFirstPass_ = 0;
};

}  // namespace panel::feed
