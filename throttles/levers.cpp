// SPDX-License-Identifier: MIT
// The lever handlers: a drag in a lever's column sets that engine's throttle from the pointer's
// height.
#include <algorithm>

#include "frame/frame.h"
#include "throttles/throttles.h"

int32_t ThrottleFromPointer(int64_t y, int64_t height) {
  // 64-bit throughout: a 32-bit product of the distance and 20479 overflows once the pointer is
  // about 105,000 rows away, and the clamp would then see a wrapped value.
  const int64_t distance = height - y;
  const int64_t scaled = distance * (ThrottleMaximum - ThrottleMinimum) / height;
  return static_cast<int32_t>(
      std::clamp<int64_t>(scaled + ThrottleMinimum, ThrottleMinimum, ThrottleMaximum));
}

namespace {

int32_t SendLeverEvent(uint32_t eventId, const GaugePoint* position) {
  // The quadrant's height is read anew at each call, from the root image the host loaded.
  const GaugeSize* quadrant = reinterpret_cast<const StaticImageElement*>(GaugeRoot())->image;
  Services()->SendEvent(eventId, ThrottleFromPointer(position->y, quadrant->height));
  return 0;
}

}  // namespace

int32_t Lever1Handler(GaugePoint* position, uint32_t) {
  return SendLeverEvent(ThrottleEventEngine1 + 0, position);
}
int32_t Lever2Handler(GaugePoint* position, uint32_t) {
  return SendLeverEvent(ThrottleEventEngine1 + 1, position);
}
int32_t Lever3Handler(GaugePoint* position, uint32_t) {
  return SendLeverEvent(ThrottleEventEngine1 + 2, position);
}
int32_t Lever4Handler(GaugePoint* position, uint32_t) {
  return SendLeverEvent(ThrottleEventEngine1 + 3, position);
}
