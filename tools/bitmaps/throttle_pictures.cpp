// SPDX-License-Identifier: MIT
// The throttle quadrant's pictures: the quadrant with its four channels, and the four levers.
#include <cmath>
#include <numbers>
#include <string>

#include "tools/bitmaps/pictures.h"

namespace bitmaps {

namespace {

constexpr int QuadrantWidth = 184, QuadrantHeight = 160;
constexpr double BodyTop = 30, BodyBottom = 135, BodyLeft = 3, BodyRight = 183;
constexpr int LeverWidth = 41, LeverHeight = 37;
constexpr int FirstChannel = 3, ChannelPitch = 46;

constexpr Rgb FrameGrey{54, 56, 60};
constexpr Rgb ChannelLight{158, 160, 164};
constexpr Rgb ChannelDark{72, 74, 78};
constexpr Rgb SlotDark{18, 18, 20};
constexpr Rgb MarkGrey{208, 208, 208};
constexpr Rgb MarkRed{150, 22, 22};
constexpr Rgb White{255, 255, 255};

Canvas Quadrant() {
  Surface surface(QuadrantWidth, QuadrantHeight, SeeThrough);
  Fill(surface, RoundedRect(BodyLeft, BodyTop, BodyRight, BodyBottom, 4), [](double x, double y) {
    const double grain = Noise(static_cast<int>(x), static_cast<int>(y), 7) * 0.06;
    const double rim = (y < BodyTop + 2 || y > BodyBottom - 2) ? 0.8 : 1.0;
    return Scale(FrameGrey, (1.0 + grain) * rim);
  });
  for (int channel = 0; channel < 4; ++channel) {
    const double left = FirstChannel + ChannelPitch * channel + 2;
    const double right = left + 37;
    const double centre = (left + right) / 2;
    // Lit from the front: brightest at mid-travel, falling off toward both ends of the channel.
    Fill(surface, Rect(left, BodyTop + 3, right, BodyBottom - 3), [=](double x, double y) {
      const double along = std::sin(std::numbers::pi * (y - BodyTop) / (BodyBottom - BodyTop));
      const double across = 0.9 + 0.1 * std::sin(std::numbers::pi * (x - left) / (right - left));
      return Scale(Mix(ChannelDark, ChannelLight, std::pow(along, 0.7)), across);
    });
    Fill(surface, Rect(left, BodyTop + 3, left + 1, BodyBottom - 3), Rgb{190, 192, 196});
    Fill(surface, Rect(right - 1, BodyTop + 3, right, BodyBottom - 3), Rgb{40, 42, 46});
    Fill(surface, RoundedRect(centre - 3, BodyTop + 8, centre + 3, BodyBottom - 8, 3), SlotDark);
    Fill(surface, Rect(centre - 3, BodyTop + 11, centre - 2, BodyBottom - 11), Rgb{36, 36, 40});
    // Detent marks across both edges of the channel: two light ones and the reverse stop in red.
    for (auto [row, colour] : {std::pair{48, MarkGrey}, {86, MarkGrey}, {110, MarkRed}}) {
      Fill(surface, Rect(left - 2, row, left + 8, row + 2), colour);
      Fill(surface, Rect(right - 8, row, right + 2, row + 2), colour);
    }
  }
  return surface.ToCanvas();
}

// The knob's shade at a row: bevelled edges, a stepped upper band, the light band across the
// middle and a ribbed grip below.
Rgb LeverRow(int row) {
  if (row == 0) return {70, 70, 74};
  if (row <= 2) return {168, 168, 172};
  if (row <= 14) return Mix(Rgb{128, 128, 132}, Rgb{96, 96, 100}, (row - 3) / 11.0);
  if (row == 15 || row == 21) return {66, 66, 70};
  if (row <= 20) return Mix(Rgb{222, 222, 226}, Rgb{188, 188, 192}, std::abs(row - 17.5) / 2.5);
  if (row == 36) return {52, 52, 56};
  return (row - 22) % 3 == 2 ? Rgb{74, 74, 78} : Rgb{112, 112, 116};
}

Canvas Lever(const Font& font, int engine) {
  Surface surface(LeverWidth, LeverHeight, Rgb{100, 100, 104});
  Fill(surface, Rect(0, 0, LeverWidth, LeverHeight), [](double x, double y) {
    // Rounded across like a grip, with a lit left edge and a shadowed right one.
    double across = 0.72 + 0.28 * std::sin(std::numbers::pi * x / LeverWidth);
    if (x < 1) across = 1.15;
    if (x > LeverWidth - 1) across = 0.5;
    return Scale(LeverRow(static_cast<int>(y)), across);
  });
  DrawText(surface, font, std::to_string(engine), {LeverWidth / 2.0, 9}, 10, White);
  return surface.ToCanvas();
}

}  // namespace

std::vector<ModulePicture> ThrottlePictures(const Font& font) {
  std::vector<ModulePicture> pictures;
  pictures.push_back({0x1000, Quadrant()});
  for (int engine = 1; engine <= 4; ++engine) {
    pictures.push_back({static_cast<uint32_t>(0x1000 + 3 * engine), Lever(font, engine)});
  }
  return pictures;
}

}  // namespace bitmaps
