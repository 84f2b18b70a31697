// SPDX-License-Identifier: MIT
// Latching the blinking marker lights.
#include "host/feed/marker_latch.h"

namespace panel::feed {

int MarkerLatch::Update(bool outer, bool middle, bool inner, double time) {
  const int lit = inner ? 3 : middle ? 2 : outer ? 1 : 0;
  if (lit != 0) {
    value_ = lit;
    lastLit_ = time;
  } else if (value_ != 0 && time - lastLit_ > kHoldSeconds) {
    value_ = 0;
  }
  return value_;
}

}  // namespace panel::feed
