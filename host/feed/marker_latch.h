// SPDX-License-Identifier: MIT
// The marker-beacon letter held steady while FlightGear blinks the beacon's light.
#pragma once

namespace panel::feed {

// FlightGear lights a marker about 0.4 s and darkens it about 0.2 s (up to 0.3 s measured) for as
// long as the aircraft is over the beacon; the letter must not flicker with it.
class MarkerLatch {
 public:
  static constexpr double kHoldSeconds = 0.75;  // longer than a dark phase, shorter than a beacon

  // The beacon lights of one record at `time` seconds; the result is the host's marker value:
  // 0 none, 1 outer, 2 middle, 3 inner.
  int Update(bool outer, bool middle, bool inner, double time);
  int Value() const { return value_; }

 private:
  int value_ = 0;
  double lastLit_ = 0.0;
};

}  // namespace panel::feed
