// SPDX-License-Identifier: MIT
// From FlightGear's properties to the host variables, with the signs and units the gauges expect.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/feed/marker_latch.h"
#include "host/feed/protocol.h"
#include "host/feed/record_parser.h"

namespace panel::feed {

// The FlightGear properties the feed understands, each under one name whatever the protocol
// calls its chunk.
enum class Property {
  PitchDeg,
  RollDeg,
  TrueHeadingDeg,
  MagneticHeadingDeg,
  IndicatedSpeedKt,
  AltitudeFt,
  AltitudeAglFt,
  GroundElevationM,
  GroundElevationFt,
  VerticalSpeedFps,
  SlipSkidBall,
  TurnRateStandard,
  NavDeflection,
  NavDeflectionNorm,
  GlideSlopeDeflection,
  GlideSlopeDeflectionNorm,
  NavInRange,
  NavHasGlideSlope,
  NavIsLocalizer,
  NavBackCourse,
  NavSelectedCourseDeg,
  MarkerOuter,
  MarkerMiddle,
  MarkerInner,
  HeadingBugDeg,
  TargetAltitudeFt,
  TargetVerticalSpeedFpm,
  TargetSpeedKt,
  HeadingLock,
  AltitudeLock,
  SpeedLock,
  // The c172p's own autopilot keeps its modes as numbers: roll 0 off, 1 wings level, 2 heading,
  // 3 NAV, 4 back course, 5 approach; pitch 0 off, 1 vertical speed, 2 altitude, 3 glide slope;
  // armed roll 0 none, 1 NAV, 2 approach, 3 back course; armed pitch 0 none, 1 altitude, 2 slope.
  Kap140RollMode,
  Kap140PitchMode,
  Kap140RollArm,
  Kap140PitchArm,
  Kap140TargetAltitudeFt,
  Kap140TargetVerticalSpeedFpm,
  Throttle1,
  Throttle2,
  Throttle3,
  Throttle4,
  CurrentEngineThrottle,  // the c172p's own lever, which it copies to the engine it flies
  ElapsedSec,
  Count
};

// The engine (0..3) whose throttle a property is, if it is one.
std::optional<size_t> EngineOf(Property property);

// The property a node names ("engine" and "engine[0]" are one node), if the feed knows it.
std::optional<Property> PropertyOf(std::string_view node);
std::string_view NodeOf(Property property);  // the node as our protocol file writes it

struct HostValue {
  uint32_t id;
  double value;
};

// The host's throttle lever range: 16383 is FlightGear's full throttle 1.0.
inline constexpr double kThrottleFull = 16383.0;
inline constexpr std::array<uint32_t, 4> kThrottleVariables = {128, 163, 198, 233};
inline constexpr uint32_t kThrottleEventFirst = 0x1011C;

// Turns the records of one protocol's output section into host variables. Keeps the marker
// latch, so it sees every record in order.
// The first host variable given no finite value (a field so large that its conversion
// overflows), if any: a record giving one is refused whole.
std::optional<uint32_t> FirstNotFinite(const std::vector<HostValue>& values);

class FeedMapping {
 public:
  explicit FeedMapping(const ProtocolSection& output);

  // The host variables a parsed record sets; `time` is the record's arrival in seconds.
  std::vector<HostValue> Convert(const ParsedRecord& record, double time);
  // The host variables this protocol feeds, by id.
  const std::vector<uint32_t>& FedVariables() const { return fed_; }
  // A property's value in a record, if the protocol carries it.
  std::optional<double> Number(const ParsedRecord& record, Property property) const;
  bool Carries(Property property) const { return chunkOf_[Index(property)] >= 0; }
  // FlightGear's throttle of an engine (0..3), 0..1, if the record carries it.
  std::optional<double> Throttle(const ParsedRecord& record, size_t engine) const;

 private:
  static size_t Index(Property property) { return static_cast<size_t>(property); }
  std::array<int, static_cast<size_t>(Property::Count)> chunkOf_;
  std::vector<uint32_t> fed_;
  MarkerLatch markers_;
};

}  // namespace panel::feed
