// SPDX-License-Identifier: MIT
// The attitude director's pictures: bezel, sphere texture and mask, pointers, scales and legends.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/bitmaps/pictures.h"

namespace bitmaps {

namespace {

constexpr int GaugeWidth = 430, GaugeHeight = 411;

constexpr Rgb Display{7, 7, 7};
constexpr Rgb White{255, 255, 255};
constexpr Rgb LightGrey{212, 212, 212};
constexpr Rgb Sky{17, 66, 248};
constexpr Rgb Ground{104, 24, 24};
constexpr Rgb Orange{255, 128, 0};
constexpr Rgb Yellow{255, 255, 0};
constexpr Rgb SymbolYellow{251, 251, 0};
constexpr Rgb BankRed{210, 50, 50};
constexpr Rgb PointerGreen{64, 255, 64};
constexpr Rgb BallGrey{40, 40, 40};
constexpr Rgb TrackGrey{146, 146, 146};
constexpr Rgb TurnGround{8, 8, 8};
constexpr Rgb BezelGrey{66, 67, 70};
constexpr Rgb Outline{36, 36, 38};

// The display area framed by the bezel, and where the lower bezel's upper edge cuts across it.
constexpr double DisplayLeft = 46, DisplayTop = 8, DisplayRight = 384, DisplayBottom = 403;
constexpr double LowerBezelTop = 312;  // gauge row of the lower bezel picture's first row
constexpr double LowerEdge = 315;      // gauge row where the lower bezel's drawn part begins

// The sphere: where its texture turns, and the window of the mask.
constexpr Point SphereCentre{216, 188};
constexpr double WindowRadius = 132, WindowTop = 72, WindowBottom = 319;

Canvas Blank(int width, int height) { return Surface(width, height, SeeThrough).ToCanvas(); }

// Brushed dark-grey metal, lit from above, with a bevel along the outer edge.
Rgb BezelShade(double x, double y) {
  const int px = static_cast<int>(x), py = static_cast<int>(y);
  const double grain =
      0.05 * Noise(px, py, 11) + 0.04 * Noise(0, py, 12) + 0.02 * Noise(px / 7, py, 13);
  const double light = 1.08 - 0.16 * y / GaugeHeight;
  double bevel = 1.0;
  const double fromTop = y, fromLeft = x, fromBottom = GaugeHeight - y, fromRight = GaugeWidth - x;
  if (std::min(fromTop, fromLeft) < 3) bevel = 1.35;
  if (std::min(fromBottom, fromRight) < 3) bevel = 0.62;
  return Scale(BezelGrey, (1.0 + grain) * light * bevel);
}

void Screw(Surface& surface, Point centre) {
  Fill(surface, Disc(centre, 6.0), Rgb{30, 30, 32});
  Fill(surface, Disc(centre, 5.0), [=](double x, double y) {
    const double t = std::clamp(((x - centre.x) + (y - centre.y)) / 10.0 + 0.5, 0.0, 1.0);
    return Mix(Rgb{150, 150, 154}, Rgb{70, 70, 74}, t);
  });
  Fill(surface, Line(OnDial(centre, 4.5, 45), OnDial(centre, 4.5, 225), 1.6), Rgb{34, 34, 36});
}

// The right-hand knob that sets the decision height, with arrows over its up and down areas.
void Knob(Surface& surface) {
  const Point centre{405, 237};
  Fill(surface, Disc(centre, 17), Rgb{26, 26, 28});
  Fill(surface, Disc(centre, 15.5), [=](double x, double y) {
    const double angle = std::atan2(y - centre.y, x - centre.x);
    const double ridge = std::cos(angle * 24) > 0 ? 1.0 : 0.7;
    const double t = std::clamp((y - centre.y + 15.5) / 31.0, 0.0, 1.0);
    return Scale(Mix(Rgb{120, 120, 124}, Rgb{48, 48, 52}, t), ridge);
  });
  Fill(surface, Disc(centre, 11), [=](double x, double y) {
    const double t = std::clamp(((x - centre.x) + (y - centre.y)) / 22.0 + 0.5, 0.0, 1.0);
    return Mix(Rgb{132, 132, 136}, Rgb{62, 62, 66}, t);
  });
  Fill(surface, Line(OnDial(centre, 2, 0), OnDial(centre, 10, 0), 2), Rgb{230, 230, 230});
  Fill(surface, Triangle({405, 198}, {397, 210}, {413, 210}), Rgb{176, 176, 176});
  Fill(surface, Triangle({405, 276}, {397, 264}, {413, 264}), Rgb{176, 176, 176});
}

// The bezel frame and the display it surrounds, drawn in gauge coordinates shifted up by
// `originY`; the lower bezel picture is the same frame seen from row 312 down.
void Bezel(Surface& surface, double originY) {
  auto place = [=](Shape shape) { return Translate(std::move(shape), 0, -originY); };
  Fill(surface, place(RoundedRect(0, 0, GaugeWidth, GaugeHeight, 22)),
       [=](double x, double y) { return BezelShade(x, y + originY); });
  // A shadowed lip where the frame drops to the glass.
  Fill(surface,
       place(RoundedRect(DisplayLeft - 4, DisplayTop - 4, DisplayRight + 4, DisplayBottom + 4, 17)),
       Rgb{28, 28, 30});
  Fill(surface,
       place(RoundedRect(DisplayLeft - 1.5, DisplayTop - 1.5, DisplayRight + 1.5,
                         DisplayBottom + 1.5, 15)),
       Rgb{54, 54, 58});
  Fill(surface, place(RoundedRect(DisplayLeft, DisplayTop, DisplayRight, DisplayBottom, 14)),
       Display);
  for (Point screw : {Point{23, 22}, Point{407, 22}, Point{23, 389}, Point{407, 389}}) {
    Screw(surface, {screw.x, screw.y - originY});
  }
}

Canvas Background() {
  Surface surface(GaugeWidth, GaugeHeight, SeeThrough);
  surface.Protect(White);
  Bezel(surface, 0);
  Knob(surface);
  // The speed-deviation scale: long and short ticks in turn, long first.
  const int tickRows[] = {114, 147, 182, 216, 250};
  for (int i = 0; i < 5; ++i) {
    const bool isLong = i % 2 == 0;
    const double top = isLong ? tickRows[i] - 1 : tickRows[i] - 1;
    FillExact(surface, Rect(54, top, isLong ? 86 : 79, top + (isLong ? 3 : 2)), White);
  }
  // The flight-director switch's flag, set in a dark recess.
  Fill(surface, Rect(15, 71, 31, 100), Rgb{22, 22, 24});
  FillExact(surface, Rect(17, 73, 29, 98), Rgb{186, 186, 186});
  FillExact(surface, Rect(17, 73, 29, 74), Rgb{222, 222, 222});
  FillExact(surface, Rect(17, 97, 29, 98), Rgb{140, 140, 140});
  // The sphere's place: see-through, hard-edged, so only the sphere shows there.
  FillExact(surface, Disc({213, 188}, 125), SeeThrough);
  return surface.ToCanvas();
}

Canvas LowerBezel() {
  Surface surface(GaugeWidth, 98, SeeThrough);
  Bezel(surface, LowerBezelTop);
  // Above the upper edge the sphere and the pictures beneath show through.
  FillExact(surface, Rect(DisplayLeft - 4, 0, DisplayRight + 4, LowerEdge - LowerBezelTop),
            SeeThrough);
  Fill(surface,
       Rect(DisplayLeft, LowerEdge - LowerBezelTop, DisplayRight, LowerEdge - LowerBezelTop + 1.5),
       Rgb{70, 70, 74});
  // The sideslip ball's track with its two cage lines.
  Fill(surface, RoundedRect(154, 60, 283, 78, 4), TrackGrey);
  FillExact(surface, Rect(158, 61, 279, 77), TrackGrey);
  Fill(surface, Rect(205, 60, 206.5, 78), Rgb{24, 24, 24});
  Fill(surface, Rect(223.5, 60, 225, 78), Rgb{24, 24, 24});
  return surface.ToCanvas();
}

Canvas BankPointer() {
  Surface surface(13, 17, SeeThrough);
  FillExact(surface, Triangle({0, 0}, {0, 17}, {13, 8.5}), BankRed);
  return surface.ToCanvas();
}

Canvas GlideSlopePointer() {
  Surface surface(31, 29, SeeThrough);
  surface.SetSeeThroughBackdrop(Display);
  Fill(surface, Triangle({9, 14.5}, {31, 4}, {31, 25}), PointerGreen);
  return surface.ToCanvas();
}

Canvas SpeedDeviationPointer() {
  Surface surface(31, 29, SeeThrough);
  surface.SetSeeThroughBackdrop(Display);
  Fill(surface, Ring({15.5, 14.5}, 7.2, 10.5), Orange);
  return surface.ToCanvas();
}

Canvas SphereTexture(const Font& font) {
  Surface surface(256, 256, Sky);
  FillExact(surface, Rect(0, 129, 256, 256), Ground);
  FillExact(surface, Rect(0, 127, 256, 129), White);
  // Pitch marks every 10.5 rows, short and long in turn; 21 rows are ten degrees.
  for (int step = 1; step <= 12; ++step) {
    const bool isLong = step % 2 == 0;
    const int above = static_cast<int>(std::floor(128 - step * 10.5));
    const double left = isLong ? 118 : 124, right = isLong ? 139 : 132;
    for (int row : {above, 255 - above}) {
      FillExact(surface, Rect(left, row, right, row + 1), White);
      if (step == 4 || step == 8) {
        const char* label = step == 4 ? "2" : "4";
        DrawText(surface, font, label, {left - 5.5, row + 0.5}, 7, White);
        DrawText(surface, font, label, {right + 5.5, row + 0.5}, 7, White);
      }
    }
  }
  return surface.ToCanvas();
}

// Draws a convex outline of `width` in `colour` that leaves the inside as it was.
void HollowTriangle(Surface& surface, const std::vector<Point>& corners, double width, Rgb colour) {
  Fill(surface, Subtract(Polygon(corners), Polygon(Inset(corners, width))), colour);
}

Canvas SphereMask() {
  Surface surface(431, 411, SeeThrough);
  surface.SetSeeThroughBackdrop(Display);
  surface.Protect(White);
  FillExact(surface,
            Intersect(Disc(SphereCentre, WindowRadius), Rect(0, WindowTop, 431, WindowBottom)),
            Window);
  // The bank scale: a blue band over the top of the window with its marks.
  Fill(surface, Arc(SphereCentre, 116, 133, -60, 60), Sky);
  for (double angle : {-60.0, -30.0, 30.0, 60.0}) {
    Fill(surface, Line(OnDial(SphereCentre, 116.5, angle), OnDial(SphereCentre, 133, angle), 3),
         White);
  }
  for (double angle : {-20.0, -10.0, 10.0, 20.0}) {
    Fill(surface, Line(OnDial(SphereCentre, 122, angle), OnDial(SphereCentre, 133, angle), 2.5),
         White);
  }
  Fill(surface,
       Triangle(OnDial(SphereCentre, 116.5, 0), OnDial(SphereCentre, 133.5, -3.6),
                OnDial(SphereCentre, 133.5, 3.6)),
       White);
  for (double angle : {-45.0, 45.0}) {
    HollowTriangle(surface,
                   {OnDial(SphereCentre, 117, angle), OnDial(SphereCentre, 132, angle - 3.2),
                    OnDial(SphereCentre, 132, angle + 3.2)},
                   1.6, White);
  }
  // Two reference lines across the window.
  FillExact(surface, Rect(98, 145, 335, 147), White);
  FillExact(surface, Rect(98, 162, 335, 164), White);
  // The aircraft symbol: a flat yellow wedge, shaded darker toward its trailing edge, the sphere
  // showing through a cut-out with a dark lip.
  const std::vector<Point> wedge = {{216.5, 168}, {335, 199}, {98, 199}};
  const std::vector<Point> cut = {{216.5, 180}, {302, 199}, {131, 199}};
  surface.Protect(SymbolYellow);
  Fill(surface, Polygon(wedge), [](double, double y) {
    return Mix(SymbolYellow, Rgb{214, 200, 0}, std::clamp((y - 176) / 23, 0.0, 1.0));
  });
  FillExact(surface, Polygon(cut), Rgb{96, 84, 0});
  FillExact(surface, Polygon(Inset(cut, 1.4)), Window);
  return surface.ToCanvas();
}

// Light-grey dots with a dark rim, so they read over the sphere as over the display.
void Dot(Surface& surface, Point centre, double radius) {
  FillExact(surface, Disc(centre, radius + 1.2), Outline);
  Fill(surface, Disc(centre, radius), LightGrey);
}

Canvas LocalizerScale() {
  Surface surface(214, 20, SeeThrough);
  for (double column : {24.5, 67.5, 110.5, 154.5, 197.5}) {
    Dot(surface, {column, 10}, column == 110.5 ? 5.5 : 3.8);
  }
  return surface.ToCanvas();
}

Canvas GlideSlopeScale() {
  Surface surface(22, 197, SeeThrough);
  const double rows[] = {11.5, 55.5, 97.5, 141.5, 184.5};
  for (int i = 0; i < 5; ++i) Dot(surface, {11, rows[i]}, i % 2 == 0 ? 5.5 : 3.8);
  return surface.ToCanvas();
}

Canvas SolidBar(int width, int height) {
  Surface surface(width, height, Orange);
  return surface.ToCanvas();
}

Canvas SlipBall() {
  Surface surface(15, 15, SeeThrough);
  surface.SetSeeThroughBackdrop(TrackGrey);
  Fill(surface, Disc({7.5, 7.5}, 7.5), BallGrey);
  Fill(surface, Disc({5.2, 5.0}, 2.2), Rgb{70, 70, 72});
  return surface.ToCanvas();
}

Canvas TurnPointer() {
  Surface surface(19, 14, TurnGround);
  Fill(surface, Triangle({9.5, 1}, {1.5, 13}, {17.5, 13}), Yellow);
  return surface.ToCanvas();
}

Canvas DecisionHeightLegend(const Font& font) {
  Surface surface(54, 50, SeeThrough);
  surface.SetSeeThroughBackdrop(Display);
  DrawTextInBox(surface, font, "ВПР", {5, 14, 49, 34}, Yellow);
  return surface.ToCanvas();
}

}  // namespace

std::vector<ModulePicture> EadiPictures(const Font& font) {
  std::vector<ModulePicture> pictures;
  pictures.push_back({0x1000, Background()});
  pictures.push_back({0x1010, BankPointer()});
  pictures.push_back({0x1600, GlideSlopePointer()});
  pictures.push_back({0x1700, SpeedDeviationPointer()});
  pictures.push_back({0x2000, SphereTexture(font)});
  pictures.push_back({0x2003, SphereMask()});
  pictures.push_back({0x3500, LocalizerScale()});
  pictures.push_back({0x3503, Blank(214, 20)});
  pictures.push_back({0x3800, Blank(22, 197)});
  pictures.push_back({0x3803, GlideSlopeScale()});
  pictures.push_back({0x4000, SolidBar(204, 8)});
  pictures.push_back({0x5000, SolidBar(8, 140)});
  pictures.push_back({0x6100, Blank(68, 120)});
  pictures.push_back({0x6200, SlipBall()});
  pictures.push_back({0x6700, TurnPointer()});
  pictures.push_back({0x6900, Blank(36, 33)});
  pictures.push_back({0x6903, DecisionHeightLegend(font)});
  pictures.push_back({0x7000, LowerBezel()});
  return pictures;
}

}  // namespace bitmaps
