// SPDX-License-Identifier: MIT
// Text writes and the defined float-to-integer truncation of the attitude director.
#include "eadi/texts.h"

#include <cmath>
#include <limits>

int32_t TruncateTowardZero(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

void WriteText(TextElement& text, const char* string) {
  if (text.buffer == nullptr || text.maxChars < 0) return;
  int32_t length = 0;
  while (length < text.maxChars && string[length] != '\0') {
    text.buffer[length] = string[length];
    ++length;
  }
  text.buffer[length] = '\0';
}

// The "%*d" conversion for the widths the readouts use, without the formatted-print machinery,
// which was most of an update pass: right-aligned in blanks, a minus sign before the digits.
void FormatWholeNumber(char* out, int width, int32_t number) {
  char digits[10];
  int count = 0;
  uint32_t magnitude =
      number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const int length = count + (number < 0 ? 1 : 0);
  int at = 0;
  for (int pad = width - length; pad > 0; --pad) out[at++] = ' ';
  if (number < 0) out[at++] = '-';
  while (count > 0) out[at++] = digits[--count];
  out[at] = '\0';
}

void WriteWholeNumber(TextElement& text, int width, double value) {
  // Wide enough for any 32-bit number in any width used here.
  char formatted[32];
  FormatWholeNumber(formatted, width < 20 ? width : 20, TruncateTowardZero(value));
  WriteText(text, formatted);
}
