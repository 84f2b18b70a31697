// SPDX-License-Identifier: MIT
// Laying out the contact sheet: half-size thumbnails by box filter, captions under each.
#include "host/demo/contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace panel::demo {
namespace {

// Shrinks pictures to thumbnails and arranges them in a grid under a title. ContactSheet sizes
// every cell for the largest thumbnail, then unpacks and pastes each one and writes its PanelClock
// time and caption below it. The caller's CaptionWriter supplies the line height that the layout
// is built on.
constexpr int32_t kGap = 10;
constexpr uint32_t kSheetColour = 0x1C1F24;
constexpr uint32_t kTimeColour = 0x9FB3C8;
constexpr uint32_t kCaptionColour = 0xF2F2F2;

// Cuts the picture off at the sheet's right and bottom edges only, so left and top must not be
// negative.
void Paste(Framebuffer& sheet, const Framebuffer& picture, int32_t left, int32_t top) {
  for (int32_t y = 0; y < picture.height && top + y < sheet.height; ++y)
    for (int32_t x = 0; x < picture.width && left + x < sheet.width; ++x)
      sheet.pixels[static_cast<size_t>(top + y) * sheet.width + left + x] = picture.At(x, y);
}

}  // namespace

Framebuffer Thumbnail(const Framebuffer& picture) {
  // The division drops an odd last column or row: a picture 5 wide gives a thumbnail 2 wide.
  Framebuffer half(picture.width / 2, picture.height / 2);
  for (int32_t y = 0; y < half.height; ++y) {
    for (int32_t x = 0; x < half.width; ++x) {
      uint32_t sum[3] = {0, 0, 0};
      for (int32_t dy = 0; dy < 2; ++dy)
        for (int32_t dx = 0; dx < 2; ++dx) {
          const uint32_t p = picture.At(2 * x + dx, 2 * y + dy);
          sum[0] += (p >> 16) & 0xFF;
          sum[1] += (p >> 8) & 0xFF;
          sum[2] += p & 0xFF;
        }
      // Adding 2 rounds the mean to nearest: a channel sum of 43 gives 45 / 4 = 11.
      half.pixels[static_cast<size_t>(y) * half.width + x] =
          0xFF000000u | ((sum[0] + 2) / 4) << 16 | ((sum[1] + 2) / 4) << 8 | ((sum[2] + 2) / 4);
    }
  }
  return half;
}

std::string PanelClock(double seconds) {
  // Rounding comes before the split into minutes, so 59.5 seconds reads "1:00" and not "0:60";
  // negative times read "0:00".
  const long whole = std::lround(std::max(0.0, seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

Framebuffer ContactSheet(const std::vector<Moment>& moments, const std::string& title,
                         int32_t columns, CaptionWriter& captions) {
  int32_t cellWidth = 0, thumbHeight = 0;
  for (const Moment& moment : moments) {
    cellWidth = std::max(cellWidth, moment.thumbnail.width);
    thumbHeight = std::max(thumbHeight, moment.thumbnail.height);
  }
  const int32_t line = captions.LineHeight();
  const int32_t cellHeight = thumbHeight + line + 6;
  // Rounds up so that a part-filled row counts: 12 moments in 5 columns need 16 / 5 = 3 rows.
  // columns must be above zero.
  const int32_t rows = (static_cast<int32_t>(moments.size()) + columns - 1) / columns;
  const int32_t width = std::max(kGap + columns * (cellWidth + kGap), 320);
  const int32_t titleHeight = line + 2 * kGap;
  Framebuffer sheet(width, titleHeight + rows * (cellHeight + kGap), 0xFF000000u | kSheetColour);
  captions.Draw(sheet, kGap, kGap, title, kCaptionColour);
  for (size_t i = 0; i < moments.size(); ++i) {
    const int32_t left = kGap + static_cast<int32_t>(i % columns) * (cellWidth + kGap);
    // Cells fill row by row: with 5 columns, index 7 lands in column 2 of row 1, both counted from
    // 0.
    const int32_t top = titleHeight + static_cast<int32_t>(i / columns) * (cellHeight + kGap);
    Paste(sheet, Unpack(moments[i].thumbnail), left, top);
    const std::string clock = PanelClock(moments[i].time);
    captions.Draw(sheet, left, top + thumbHeight + 4, clock, kTimeColour);
    captions.Draw(sheet, left + captions.Width(clock + "  "), top + thumbHeight + 4,
                  moments[i].caption, kCaptionColour);
  }
  return sheet;
}

}  // namespace panel::demo
