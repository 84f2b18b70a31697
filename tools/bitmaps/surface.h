// SPDX-License-Identifier: MIT
// A full-colour painting surface with antialiased shapes, reduced to a palettised canvas at the
// end.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "tools/bitmaps/canvas.h"

namespace bitmaps {

// The two colours with a meaning of their own: pure black is see-through wherever a picture is
// drawn transparently, and (1,1,1) is the window through which a sprite's texture shows. They
// appear only where a picture puts them on purpose, never as a blend or a shade.
constexpr Rgb SeeThrough{0, 0, 0};
constexpr Rgb Window{1, 1, 1};

struct Point {
  double x;
  double y;
};

// Continuous coordinates: pixel (x, y) covers [x, x+1) x [y, y+1), its centre at (x+0.5, y+0.5).
struct Box {
  double left;
  double top;
  double right;
  double bottom;
};

struct Shape {
  Box bounds;
  std::function<bool(double x, double y)> inside;
};

using Shade = std::function<Rgb(double x, double y)>;

class Surface {
 public:
  Surface(int width, int height, Rgb fill);

  int Width() const { return width_; }
  int Height() const { return height_; }

  // Where an antialiased edge meets see-through pixels it is blended toward this colour, the one
  // the picture will be shown over; without one such edges are cut hard.
  void SetSeeThroughBackdrop(std::optional<Rgb> backdrop) { backdrop_ = backdrop; }

  // A colour that must reach the palette exactly (one the picture is specified in).
  void Protect(Rgb colour);

  // Paints `colour` over the pixel with the given coverage (0..1).
  void Blend(int x, int y, Rgb colour, double coverage);
  // Sets the pixel to exactly this colour, kept through every later reduction; the way to lay
  // see-through black and the sprite window.
  void SetExact(int x, int y, Rgb colour);

  Rgb Get(int x, int y) const;
  bool IsExact(int x, int y) const;

  // The palettised picture: exact and protected colours as they are, the rest reduced to what
  // the 256 entries leave, never to pure black or the window colour.
  Canvas ToCanvas() const;

 private:
  struct Pixel {
    double r, g, b;
    bool exact;
  };
  Pixel& At(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  const Pixel& At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  int width_;
  int height_;
  std::vector<Pixel> pixels_;
  std::vector<Rgb> protected_;
  std::optional<Rgb> backdrop_;
};

// Shapes. Angles are in degrees clockwise from straight up, as a dial reads.
Shape Rect(double left, double top, double right, double bottom);
Shape Disc(Point centre, double radius);
Shape Ellipse(Point centre, double radiusX, double radiusY);
Shape Ring(Point centre, double innerRadius, double outerRadius);
Shape Polygon(std::vector<Point> corners);
Shape Triangle(Point a, Point b, Point c);
Shape Line(Point from, Point to, double width);  // square ends
Shape Arc(Point centre, double innerRadius, double outerRadius, double fromAngle, double toAngle);
Shape RoundedRect(double left, double top, double right, double bottom, double radius);
Shape Translate(Shape shape, double dx, double dy);
// A convex polygon with every edge moved inward by `distance` (outward when negative).
std::vector<Point> Inset(const std::vector<Point>& convex, double distance);
Shape Union(Shape a, Shape b);
Shape Subtract(Shape a, Shape b);
Shape Intersect(Shape a, Shape b);

// The point at `radius` from `centre` in the direction of a dial angle.
Point OnDial(Point centre, double radius, double angle);

// Antialiased fills, 4x4 samples a pixel.
void Fill(Surface& surface, const Shape& shape, Rgb colour);
void Fill(Surface& surface, const Shape& shape, const Shade& shade);
// Hard-edged exact fill: every pixel whose centre lies inside gets exactly this colour.
void FillExact(Surface& surface, const Shape& shape, Rgb colour);

// Helpers for shading.
Rgb Mix(Rgb a, Rgb b, double t);  // t = 0 gives a, 1 gives b
Rgb Scale(Rgb colour, double factor);
// Deterministic per-pixel noise in -1..1, for surface textures.
double Noise(int x, int y, unsigned seed);

}  // namespace bitmaps
