// SPDX-License-Identifier: MIT
// The feed's two tables: FlightGear nodes by property, and every host variable the feed sets with
// the conversion from FlightGear's signs and units to ours.
#include "host/feed/mapping.h"

#include <algorithm>
#include <cmath>

namespace panel::feed {

namespace {

using enum Property;

struct PropertyNode {
  Property property;
  std::string_view node;  // without "[0]": FlightGear's "engine" and "engine[0]" are one node
};

constexpr PropertyNode kNodes[] = {
    {PitchDeg, "/orientation/pitch-deg"},
    {RollDeg, "/orientation/roll-deg"},
    {TrueHeadingDeg, "/orientation/heading-deg"},
    {MagneticHeadingDeg, "/orientation/heading-magnetic-deg"},
    {IndicatedSpeedKt, "/instrumentation/airspeed-indicator/indicated-speed-kt"},
    {AltitudeFt, "/position/altitude-ft"},
    {AltitudeAglFt, "/position/altitude-agl-ft"},
    {GroundElevationM, "/position/ground-elev-m"},
    {GroundElevationFt, "/position/ground-elev-ft"},
    {VerticalSpeedFps, "/velocities/vertical-speed-fps"},
    {SlipSkidBall, "/instrumentation/slip-skid-ball/indicated-slip-skid"},
    {TurnRateStandard, "/instrumentation/turn-indicator/indicated-turn-rate"},
    {NavDeflection, "/instrumentation/nav/heading-needle-deflection"},
    {NavDeflectionNorm, "/instrumentation/nav/heading-needle-deflection-norm"},
    {GlideSlopeDeflection, "/instrumentation/nav/gs-needle-deflection"},
    {GlideSlopeDeflectionNorm, "/instrumentation/nav/gs-needle-deflection-norm"},
    {NavInRange, "/instrumentation/nav/in-range"},
    {NavHasGlideSlope, "/instrumentation/nav/has-gs"},
    {NavIsLocalizer, "/instrumentation/nav/nav-loc"},
    {NavBackCourse, "/instrumentation/nav/back-course-btn"},
    {NavSelectedCourseDeg, "/instrumentation/nav/radials/selected-deg"},
    {MarkerOuter, "/instrumentation/marker-beacon/outer"},
    {MarkerMiddle, "/instrumentation/marker-beacon/middle"},
    {MarkerInner, "/instrumentation/marker-beacon/inner"},
    {HeadingBugDeg, "/autopilot/settings/heading-bug-deg"},
    {TargetAltitudeFt, "/autopilot/settings/target-altitude-ft"},
    {TargetVerticalSpeedFpm, "/autopilot/settings/vertical-speed-fpm"},
    {TargetSpeedKt, "/autopilot/settings/target-speed-kt"},
    {HeadingLock, "/autopilot/locks/heading"},
    {AltitudeLock, "/autopilot/locks/altitude"},
    {SpeedLock, "/autopilot/locks/speed"},
    {Kap140RollMode, "/autopilot/KAP140/locks/roll-mode"},
    {Kap140PitchMode, "/autopilot/KAP140/locks/pitch-mode"},
    {Kap140RollArm, "/autopilot/KAP140/locks/roll-arm"},
    {Kap140PitchArm, "/autopilot/KAP140/locks/pitch-arm"},
    {Kap140TargetAltitudeFt, "/autopilot/KAP140/settings/target-alt-ft"},
    {Kap140TargetVerticalSpeedFpm, "/autopilot/KAP140/settings/target-pressure-rate-fpm"},
    {Throttle1, "/controls/engines/engine/throttle"},
    {Throttle2, "/controls/engines/engine[1]/throttle"},
    {Throttle3, "/controls/engines/engine[2]/throttle"},
    {Throttle4, "/controls/engines/engine[3]/throttle"},
    {CurrentEngineThrottle, "/controls/engines/current-engine/throttle"},
    {ElapsedSec, "/sim/time/elapsed-sec"},
};

constexpr bool NodesInPropertyOrder() {
  for (size_t i = 0; i < std::size(kNodes); ++i)
    if (static_cast<size_t>(kNodes[i].property) != i) return false;
  return std::size(kNodes) == static_cast<size_t>(Count);
}
static_assert(NodesInPropertyOrder(), "one node per property, in the order of Property");

std::string Normalised(std::string_view node) {
  std::string path;
  while (!node.empty() && node.front() == ' ') node.remove_prefix(1);
  for (size_t i = 0; i < node.size(); ++i) {
    if (node.substr(i, 3) == "[0]" && (i + 3 == node.size() || node[i + 3] == '/')) {
      i += 2;
      continue;
    }
    path += node[i];
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (!path.empty() && path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

// One record's values by property; a property the protocol does not carry is absent.
struct Flight {
  std::array<const FieldValue*, static_cast<size_t>(Count)> fields{};
  int marker = 0;

  std::optional<double> operator()(Property property) const {
    const FieldValue* field = fields[static_cast<size_t>(property)];
    return field ? std::optional<double>(field->number) : std::nullopt;
  }
  const std::string* Text(Property property) const {
    const FieldValue* field = fields[static_cast<size_t>(property)];
    return field ? &field->text : nullptr;
  }
  bool Has(Property property) const { return fields[static_cast<size_t>(property)] != nullptr; }
  bool IsSet(Property property) const { return (*this)(property).value_or(0.0) != 0.0; }
};

using Value = std::optional<double>;

constexpr double kMetresPerFoot = 0.3048;
constexpr double kNeedleFullScale = 127.0;        // the host's full deflection, either needle
constexpr double kNavFullScaleDeflection = 10.0;  // FlightGear's, heading needle
constexpr double kGsFullScaleDeflection = 3.5;    // FlightGear's, glide-slope needle
// FlightGear's ball is ten times the lateral over the normal specific force: positive when the
// side force pushes right, which leaves the ball to the left. It has no bound (5 and more in a
// stall); its c172p turns a unit into 5.7° of the ball's tube and stops at ±9.3°, ±1.62 units.
// The simulator's own ball variable is a signed byte that stops at ±127 with the ball at its
// stop: at 0.3 px a unit the 15 px ball, at rest at x 208, then spans x 170 to 261, inside its
// track of x 154 to 282. So the c172p's stop is ours, and nothing carries the ball further.
constexpr double kBallStop = 127.0;
constexpr double kBallPerSlipSkid = -kBallStop / 1.62;
// FlightGear's turn indicator counts standard-rate turns (3°/s), right positive; ours 40 a
// degree per second, so the pointer's ±170 stop lies past 1.4 standard rates.
constexpr double kTurnPerStandardRate = 120.0;

double Circle360(double degrees) {
  const double turned = std::fmod(degrees, 360.0);
  return turned < 0 ? turned + 360.0 : turned;
}

template <typename F>
Value Map(Value value, F convert) {
  return value ? Value(convert(*value)) : std::nullopt;
}

Value First(Value preferred, Value otherwise) { return preferred ? preferred : otherwise; }

// The autopilot's locks as the host's hold words. An absent lock leaves its words unfed.
bool Lock(const Flight& f, Property lock, std::initializer_list<std::string_view> modes) {
  const std::string* text = f.Text(lock);
  if (!text) return false;
  for (std::string_view mode : modes)
    if (*text == mode) return true;
  return false;
}
bool NavigationHold(const Flight& f) { return Lock(f, HeadingLock, {"nav1-hold"}); }
bool OnLocalizer(const Flight& f) { return f.IsSet(NavIsLocalizer); }
Value Hold(const Flight& f, Property lock, bool engaged) {
  return f.Has(lock) ? Value(engaged ? 1.0 : 0.0) : std::nullopt;
}

// The c172p's autopilot, where the protocol carries its modes.
bool Kap140(const Flight& f) { return f.Has(Kap140RollMode) || f.Has(Kap140PitchMode); }
bool Kap140Mode(const Flight& f, Property mode, std::initializer_list<int> values) {
  const Value value = f(mode);
  if (!value) return false;
  for (int v : values)
    if (*value == v) return true;
  return false;
}
enum Kap140Roll { RollOff, RollLevel, RollHeading, RollNav, RollBackCourse, RollApproach };
enum Kap140Pitch { PitchOff, PitchVerticalSpeed, PitchAltitude, PitchGlideSlope };
enum Kap140RollArmed { ArmedNone, ArmedNav, ArmedApproach, ArmedBackCourse };
// A lateral radio mode engaged or armed: the gauge shows it armed until its needle is captured.
bool Kap140Radio(const Flight& f, int engaged, int armed) {
  return Kap140Mode(f, Kap140RollMode, {engaged}) || Kap140Mode(f, Kap140RollArm, {armed});
}
Value Kap140Hold(bool engaged) { return Value(engaged ? 1.0 : 0.0); }

Value AutopilotMaster(const Flight& f) {
  if (Kap140(f))
    return Kap140Hold(!Kap140Mode(f, Kap140RollMode, {RollOff}) ||
                      !Kap140Mode(f, Kap140PitchMode, {PitchOff}));
  if (!f.Has(HeadingLock) && !f.Has(AltitudeLock) && !f.Has(SpeedLock)) return std::nullopt;
  for (Property lock : {HeadingLock, AltitudeLock, SpeedLock})
    if (const std::string* text = f.Text(lock); text && !text->empty()) return 1.0;
  return 0.0;
}

// Navigation flags: 0x40 lets the localizer and glide-slope indications and the glide-slope
// pitch command work, so it needs a received localizer with a glide slope; 0x08 makes the flight
// director steer the heading bug, which is all it can do without a received course.
Value NavigationFlags(const Flight& f) {
  if (!f.Has(NavInRange)) return std::nullopt;
  const bool inRange = f.IsSet(NavInRange);
  uint32_t flags = 0;
  if (inRange && f.IsSet(NavIsLocalizer) && f.IsSet(NavHasGlideSlope)) flags |= 0x40;
  if (!inRange) flags |= 0x08;
  return static_cast<double>(flags);
}

struct HostRule {
  uint32_t id;
  Value (*value)(const Flight&);
};

// Every host variable the feed sets. FlightGear counts roll positive right and pitch positive nose
// up; its needles deflect positive to fly right and fly up, ±10 and ±3.5 at full scale.
constexpr HostRule kHostRules[] = {
    {2,  // ground elevation, 1/256 m
     [](const Flight& f) {
       if (Value metres = f(GroundElevationM)) return Value(*metres * 256.0);
       if (Value feet = f(GroundElevationFt)) return Value(*feet * kMetresPerFoot * 256.0);
       if (f.Has(AltitudeFt) && f.Has(AltitudeAglFt))
         return Value((*f(AltitudeFt) - *f(AltitudeAglFt)) * kMetresPerFoot * 256.0);
       return Value();
     }},
    {40,  // course to the right is positive, ±127
     [](const Flight& f) {
       return First(Map(f(NavDeflectionNorm), [](double v) { return v * kNeedleFullScale; }),
                    Map(f(NavDeflection),
                        [](double v) { return v * kNeedleFullScale / kNavFullScaleDeflection; }));
     }},
    {41,  // slope below is positive: FlightGear's fly-up needle is our negative
     [](const Flight& f) {
       return First(
           Map(f(GlideSlopeDeflectionNorm), [](double v) { return 0.0 - v * kNeedleFullScale; }),
           Map(f(GlideSlopeDeflection),
               [](double v) { return 0.0 - v * kNeedleFullScale / kGsFullScaleDeflection; }));
     }},
    {45, [](const Flight& f) { return Map(f(NavSelectedCourseDeg), Circle360); }},
    {46, NavigationFlags},
    {61, [](const Flight& f) { return f(IndicatedSpeedKt); }},
    {65,  // climbing is positive, 1/256 m/s
     [](const Flight& f) {
       return Map(f(VerticalSpeedFps), [](double v) { return v * kMetresPerFoot * 256.0; });
     }},
    {69,  // ball right is positive, within the variable's ±127
     [](const Flight& f) {
       return Map(f(SlipSkidBall),
                  [](double v) { return std::clamp(v * kBallPerSlipSkid, -kBallStop, kBallStop); });
     }},
    {70,  // turning right is positive
     [](const Flight& f) {
       return Map(f(TurnRateStandard), [](double v) { return v * kTurnPerStandardRate; });
     }},
    {73,
     [](const Flight& f) {
       return Map(f(AltitudeFt), [](double v) { return v * kMetresPerFoot; });
     }},
    {74, [](const Flight& f) { return f(AltitudeFt); }},
    {77,
     [](const Flight& f) {
       return Map(f(PitchDeg), [](double v) { return 0.0 - v; });
     }},                                                // nose down
    {78, [](const Flight& f) { return f(PitchDeg); }},  // nose up
    {79,  // left bank in the 0..360 form: 10° right is 350
     [](const Flight& f) { return Map(f(RollDeg), [](double v) { return Circle360(0.0 - v); }); }},
    {80,
     [](const Flight& f) { return Map(f(RollDeg), [](double v) { return 0.0 - v; }); }},  // left
    {81,  // the heading bug is magnetic, so the heading compared with it must be too
     [](const Flight& f) {
       return Map(First(f(MagneticHeadingDeg), f(TrueHeadingDeg)), Circle360);
     }},
    {103, AutopilotMaster},
    {105,  // NAV hold: a course held on a VOR
     [](const Flight& f) {
       if (Kap140(f)) return Kap140Hold(Kap140Radio(f, RollNav, ArmedNav));
       return Hold(f, HeadingLock, NavigationHold(f) && !OnLocalizer(f));
     }},
    {106,
     [](const Flight& f) {
       if (Kap140(f)) return Kap140Hold(Kap140Mode(f, Kap140RollMode, {RollHeading}));
       return Hold(f, HeadingLock, Lock(f, HeadingLock, {"dg-heading-hold", "true-heading-hold"}));
     }},
    {107, [](const Flight& f) { return Map(f(HeadingBugDeg), Circle360); }},
    {108,  // altitude hold, and climbing or descending at a set rate towards the altitude
     [](const Flight& f) {
       if (Kap140(f))
         return Kap140Hold(Kap140Mode(f, Kap140PitchMode, {PitchVerticalSpeed, PitchAltitude}));
       return Hold(f, AltitudeLock,
                   Lock(f, AltitudeLock, {"altitude-hold", "agl-hold", "vertical-speed-hold"}));
     }},
    {109, [](const Flight& f) { return First(f(Kap140TargetAltitudeFt), f(TargetAltitudeFt)); }},
    {112,  // approach hold: the localizer held; a glide-slope lock under heading hold is not one
     [](const Flight& f) {
       if (Kap140(f)) return Kap140Hold(Kap140Radio(f, RollApproach, ArmedApproach));
       return Hold(f, HeadingLock, NavigationHold(f) && OnLocalizer(f) && !f.IsSet(NavBackCourse));
     }},
    {113,
     [](const Flight& f) {
       if (Kap140(f)) return Kap140Hold(Kap140Radio(f, RollBackCourse, ArmedBackCourse));
       return Hold(f, HeadingLock, NavigationHold(f) && OnLocalizer(f) && f.IsSet(NavBackCourse));
     }},
    {115,  // the c172p's autopilot holds no airspeed
     [](const Flight& f) {
       if (Kap140(f)) return Kap140Hold(false);
       return Hold(f, SpeedLock,
                   Lock(f, SpeedLock, {"speed-with-throttle", "speed-with-pitch-trim"}));
     }},
    {116, [](const Flight& f) { return f(TargetSpeedKt); }},
    {120,  // the set rate counts only while the autopilot climbs or descends at it
     [](const Flight& f) {
       if (Kap140(f)) {
         const Value rate = f(Kap140TargetVerticalSpeedFpm);
         if (!rate || Kap140Mode(f, Kap140PitchMode, {PitchVerticalSpeed})) return rate;
         return Value(0.0);
       }
       const Value rate = f(TargetVerticalSpeedFpm);
       if (!rate || !f.Has(AltitudeLock) || Lock(f, AltitudeLock, {"vertical-speed-hold"}))
         return rate;
       return Value(0.0);
     }},
    {128,
     [](const Flight& f) {
       return Map(First(f(Throttle1), f(CurrentEngineThrottle)),
                  [](double v) { return v * kThrottleFull; });
     }},
    {163,
     [](const Flight& f) { return Map(f(Throttle2), [](double v) { return v * kThrottleFull; }); }},
    {198,
     [](const Flight& f) { return Map(f(Throttle3), [](double v) { return v * kThrottleFull; }); }},
    {233,
     [](const Flight& f) { return Map(f(Throttle4), [](double v) { return v * kThrottleFull; }); }},
    {354,  // the marker latched across FlightGear's blinking
     [](const Flight& f) {
       if (!f.Has(MarkerOuter) && !f.Has(MarkerMiddle) && !f.Has(MarkerInner)) return Value();
       return Value(f.marker);
     }},
};

constexpr bool RulesAscend() {
  for (size_t i = 1; i < std::size(kHostRules); ++i)
    if (kHostRules[i - 1].id >= kHostRules[i].id) return false;
  return true;
}
static_assert(RulesAscend(), "one rule per host variable, by id");

}  // namespace

std::optional<Property> PropertyOf(std::string_view node) {
  const std::string path = Normalised(node);
  for (const PropertyNode& row : kNodes)
    if (row.node == path) return row.property;
  return std::nullopt;
}

std::optional<size_t> EngineOf(Property property) {
  switch (property) {
    case Throttle1:
    case CurrentEngineThrottle:
      return 0;
    case Throttle2:
      return 1;
    case Throttle3:
      return 2;
    case Throttle4:
      return 3;
    default:
      return std::nullopt;
  }
}

std::optional<double> FeedMapping::Throttle(const ParsedRecord& record, size_t engine) const {
  static constexpr Property kLevers[] = {Throttle1, Throttle2, Throttle3, Throttle4};
  if (engine >= std::size(kLevers)) return std::nullopt;
  if (std::optional<double> value = Number(record, kLevers[engine])) return value;
  return engine == 0 ? Number(record, CurrentEngineThrottle) : std::nullopt;
}

std::string_view NodeOf(Property property) { return kNodes[static_cast<size_t>(property)].node; }

FeedMapping::FeedMapping(const ProtocolSection& output) {
  chunkOf_.fill(-1);
  for (size_t i = 0; i < output.chunks.size(); ++i)
    if (std::optional<Property> property = PropertyOf(output.chunks[i].node);
        property && chunkOf_[Index(*property)] < 0)
      chunkOf_[Index(*property)] = static_cast<int>(i);
  // A record of zeros tells which rules this protocol can feed.
  const FieldValue zero;
  Flight probe;
  for (size_t p = 0; p < probe.fields.size(); ++p)
    if (chunkOf_[p] >= 0) probe.fields[p] = &zero;
  for (const HostRule& rule : kHostRules)
    if (rule.value(probe)) fed_.push_back(rule.id);
}

std::optional<double> FeedMapping::Number(const ParsedRecord& record, Property property) const {
  const int chunk = chunkOf_[Index(property)];
  if (chunk < 0 || static_cast<size_t>(chunk) >= record.fields.size()) return std::nullopt;
  return record.fields[static_cast<size_t>(chunk)].number;
}

std::optional<uint32_t> FirstNotFinite(const std::vector<HostValue>& values) {
  for (const HostValue& value : values)
    if (!std::isfinite(value.value)) return value.id;
  return std::nullopt;
}

std::vector<HostValue> FeedMapping::Convert(const ParsedRecord& record, double time) {
  Flight flight;
  for (size_t p = 0; p < flight.fields.size(); ++p)
    if (chunkOf_[p] >= 0 && static_cast<size_t>(chunkOf_[p]) < record.fields.size())
      flight.fields[p] = &record.fields[static_cast<size_t>(chunkOf_[p])];
  flight.marker = markers_.Update(flight.IsSet(MarkerOuter), flight.IsSet(MarkerMiddle),
                                  flight.IsSet(MarkerInner), time);
  std::vector<HostValue> values;
  values.reserve(fed_.size());
  for (const HostRule& rule : kHostRules)
    if (Value value = rule.value(flight)) values.push_back({rule.id, *value});
  return values;
}

}  // namespace panel::feed
