// Text writes and the defined float-to-integer truncation of the attitude director.
#include "eadi/texts.h"

#include <cmath>
#include <cstdio>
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

void WriteWholeNumber(TextElement& text, int width, double value) {
  // Wide enough for any 32-bit number in any width used here.
  char formatted[32];
  std::snprintf(formatted, sizeof formatted, "%*d", width,
                static_cast<int>(TruncateTowardZero(value)));
  WriteText(text, formatted);
}
