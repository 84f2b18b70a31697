// SPDX-License-Identifier: MIT
// The pointer's cursor as the X server shows it (XFixes), to tell the areas' cursors apart.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace panel::test {

struct ShownCursor {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  std::vector<uint32_t> pixels;  // ARGB, row by row

  bool operator==(const ShownCursor&) const = default;
};

// For test messages: size and hot spot.
inline std::ostream& operator<<(std::ostream& out, const ShownCursor& cursor) {
  return out << cursor.width << "x" << cursor.height << " cursor, hot spot " << cursor.hotX << ","
             << cursor.hotY;
}

// The cursor shown now on the display; nothing when the display or XFixes is not there.
std::optional<ShownCursor> CursorNow(const std::string& display);

}  // namespace panel::test
