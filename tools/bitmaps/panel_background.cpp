// SPDX-License-Identifier: MIT
// panelbackground: draws the example jet panel's background bitmap (a dark panel under a glare
// shield, pure black where the windscreen shows the outside) and writes it as an 8-bit BMP.
#include <cmath>
#include <fstream>
#include <iostream>

#include "tools/bitmaps/canvas.h"

namespace {

using bitmaps::Canvas;
using bitmaps::Rgb;

constexpr int kWidth = 900;
constexpr int kHeight = 540;
constexpr int kShieldTop = 130;

// The glare shield's lower edge: lowest in the middle, rising towards the sides.
int ShieldBottom(int x) {
  const double across = (x - kWidth / 2.0) / (kWidth / 2.0);
  return static_cast<int>(std::lround(196 - 34 * across * across));
}

void Fill(Canvas& canvas, int left, int top, int right, int bottom, Rgb colour) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) canvas.Set(x, y, colour);
}

// A recess an instrument sits in, with a lit lower and a shaded upper lip.
void Recess(Canvas& canvas, int left, int top, int right, int bottom) {
  Fill(canvas, left - 6, top - 6, right + 6, bottom + 6, {24, 26, 29});
  Fill(canvas, left - 6, bottom + 4, right + 6, bottom + 6, {70, 76, 82});
  Fill(canvas, left - 6, top - 6, right + 6, top - 4, {14, 15, 17});
}

void Screw(Canvas& canvas, int cx, int cy) {
  for (int y = -4; y <= 4; ++y)
    for (int x = -4; x <= 4; ++x) {
      const int distance = x * x + y * y;
      if (distance <= 16)
        canvas.Set(cx + x, cy + y, distance <= 9 ? Rgb{92, 98, 104} : Rgb{40, 43, 47});
    }
  for (int x = -2; x <= 2; ++x) canvas.Set(cx + x, cy, {30, 32, 35});
}

Canvas Draw() {
  Canvas canvas(kWidth, kHeight, {46, 51, 56});
  // Above the shield the windscreen: pure black, where the simulator shows the outside view.
  for (int x = 0; x < kWidth; ++x) {
    for (int y = 0; y < kShieldTop; ++y) canvas.Set(x, y, {0, 0, 0});
    const int bottom = ShieldBottom(x);
    for (int y = kShieldTop; y < bottom; ++y)
      canvas.Set(x, y, y < kShieldTop + 3 ? Rgb{58, 62, 66} : Rgb{26, 28, 30});
    for (int y = bottom; y < bottom + 3; ++y) canvas.Set(x, y, {12, 13, 14});
  }
  // The windscreen's centre post.
  Fill(canvas, kWidth / 2 - 7, 0, kWidth / 2 + 7, kShieldTop, {30, 33, 36});
  // The panel's edges and the recesses of the attitude director and the throttle quadrant.
  Fill(canvas, 0, kHeight - 4, kWidth, kHeight, {20, 22, 24});
  Recess(canvas, 40, 210, 370, 525);
  Recess(canvas, 600, 300, 830, 500);
  for (const auto& [x, y] : {std::pair{26, 220},
                             {384, 220},
                             {26, 515},
                             {384, 515},
                             {586, 310},
                             {844, 310},
                             {586, 490},
                             {844, 490}})
    Screw(canvas, x, y);
  return canvas;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: panelbackground FILE.bmp\n";
    return 2;
  }
  const std::vector<uint8_t> bytes = bitmaps::BmpFile(Draw());
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::cerr << "panelbackground: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
