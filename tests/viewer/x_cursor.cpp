// SPDX-License-Identifier: MIT
// Reading the shown cursor with XFixes.
#include "x_cursor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace panel::test {

// Opens its own connection to the display, copies the cursor image out of Xlib's memory and closes
// again, returning nothing if a step yields no image.
std::optional<ShownCursor> CursorNow(const std::string& display) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return std::nullopt;
  std::optional<ShownCursor> shape;
  int eventBase = 0, errorBase = 0;
  if (XFixesQueryExtension(connection, &eventBase, &errorBase)) {
    if (XFixesCursorImage* image = XFixesGetCursorImage(connection)) {
      shape = ShownCursor{image->width, image->height, image->xhot, image->yhot, {}};
      // XFixes stores each pixel in an unsigned long, often 64 bits wide, so values are narrowed
      // one by one.
      for (int i = 0; i < image->width * image->height; ++i)
        shape->pixels.push_back(static_cast<uint32_t>(image->pixels[i]));
      XFree(image);
    }
  }
  XCloseDisplay(connection);
  return shape;
}

}  // namespace panel::test
