// SPDX-License-Identifier: MIT
// Small helpers of the attitude director's callbacks: text writes, number conversion, limits and
// the Hidden flag.
#pragma once

#include <cstdint>

#include "frame/gauge.h"

// Copies at most the element's maximum number of characters and always terminates, so a longer
// string shows as its first characters.
void WriteText(TextElement& text, const char* string);

// Writes the value truncated toward zero, right-aligned in `width` characters ("%4d" for 4).
void WriteWholeNumber(TextElement& text, int width, double value);

// "%*d" of a 32-bit number into `out`, which holds at least max(width, 11) + 1 characters.
void FormatWholeNumber(char* out, int width, int32_t number);

// Truncation toward zero that is defined for every double: NaN gives 0, values beyond the 32-bit
// range give its nearest end.
int32_t TruncateTowardZero(double value);

// A value beyond ±limit becomes that limit; a value equal to a limit passes.
inline double Limit(double value, double limit) {
  if (value > limit) return limit;
  if (value < -limit) return -limit;
  return value;
}

// Brings an angle difference into -180..+180 by one turn either way.
inline double WrapAngleDifference(double difference) {
  if (difference > 180) return difference - 360;
  if (difference < -180) return difference + 360;
  return difference;
}

// A bank in the 0 to 360 form, as -180..+180.
inline double SignedAngle(double angle) { return angle > 180 ? angle - 360 : angle; }

// Only Hidden changes; the element's other flags stay as they are.
inline void SetHidden(ElementHeader& element) { element.flags |= Hidden; }
inline void ClearHidden(ElementHeader& element) { element.flags &= ~static_cast<uint32_t>(Hidden); }
