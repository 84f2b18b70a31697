// SPDX-License-Identifier: MIT
// The readouts' number texts against the C library's own "%*d" and the defined truncation.
#include "eadi/texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// FormatWholeNumber is handed no buffer size, so the caller must provide the room: the widest case
// below takes 12 characters and a terminator, which 32 bytes hold.
std::string Formatted(int width, int32_t number) {
  char out[32];
  FormatWholeNumber(out, width, number);
  return out;
}

std::string Printed(int width, int32_t number) {
  char out[32];
  std::snprintf(out, sizeof out, "%*d", width, static_cast<int>(number));
  return out;
}

TEST(WholeNumberText, MatchesFormattedPrintAtEveryWidthUsed) {
  // The values sit on both sides of each change in length. At width 3, 99 is padded to " 99", 999
  // and -99 fill the field, since the sign counts as a character, and 1000 outgrows it.
  const int32_t numbers[] = {0,
                             1,
                             -1,
                             9,
                             -9,
                             10,
                             99,
                             -99,
                             100,
                             999,
                             -999,
                             1000,
                             2499,
                             2500,
                             9999,
                             -9999,
                             10000,
                             99999,
                             -99999,
                             123456,
                             -123456,
                             32767,
                             -32768,
                             65536,
                             std::numeric_limits<int32_t>::max(),
                             std::numeric_limits<int32_t>::min()};
  // A width is a minimum and never cuts digits: 1000 at width 3 still prints four characters. The
  // 11 is the exact length of -2147483648, and 12 pads even that by one blank.
  for (int width : {0, 1, 3, 4, 5, 11, 12})
    for (int32_t number : numbers)
      EXPECT_EQ(Formatted(width, number), Printed(width, number))
          << "width " << width << ", number " << number;
}

// Casting NaN or an out-of-range double to an integer is undefined in C++, so those inputs have
// fixed answers here: 0 for NaN, the nearer int32_t limit for the rest. The case -1.5 to -1 tells
// truncation from flooring, which would give -2.
TEST(WholeNumberText, TruncationIsDefinedForEveryDouble) {
  const struct {
    double value;
    int32_t truncated;
  } cases[] = {
      {std::nan(""), 0},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()},
      {-std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::min()},
      {1e300, std::numeric_limits<int32_t>::max()},
      {-1e300, std::numeric_limits<int32_t>::min()},
      {2499.999, 2499},
      {-0.999, 0},
      {-1.5, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(TruncateTowardZero(c.value), c.truncated) << c.value;
}

}  // namespace
