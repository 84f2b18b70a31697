// SPDX-License-Identifier: MIT
// The painting surface, its shapes and the reduction of its colours to one 256-entry palette.
#include "tools/bitmaps/surface.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>

namespace bitmaps {

namespace {

// Paints shapes onto pixels held as floating-point colours, then reduces the result to a palette.
// A shape is a bounding box with an inside test, and shapes combine into new ones; the fill
// functions sample them and hand the covered pixels to Blend or SetExact. SeeThrough and Window
// are reserved colours that survive only in exact pixels, while blended shades are moved off them.
// Single-colour fills and exact pixels have their colour protected, and ToCanvas gives protected
// colours their palette entries before it shares out the rest among the other shades.
constexpr int SamplesPerAxis = 4;
constexpr size_t PaletteSize = 256;

uint8_t ToByte(double value) {
  // The comparison is negated because every comparison with NaN is false, which sends NaN to 0 as
  // well.
  if (!(value > 0.0)) return 0;  // also NaN
  if (value >= 255.0) return 255;
  return static_cast<uint8_t>(std::lround(value));
}

bool Reserved(Rgb colour) { return colour == SeeThrough || colour == Window; }

// The nearest colour that is neither see-through nor the window: a shade that falls there moves
// one step up, so a drawn pixel can never turn into a hole.
Rgb Drawable(Rgb colour) { return Reserved(colour) ? Rgb{2, 2, 2} : colour; }

// A weighted squared distance, fit only for comparing. Green counts most: a difference of 10 adds
// 400 in green, 300 in red and 200 in blue.
int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Gives each colour its own number for use as a map key: (10, 20, 30) becomes 0x0A141E.
uint32_t Key(Rgb colour) {
  return (static_cast<uint32_t>(colour.r) << 16) | (colour.g << 8) | colour.b;
}

// Median cut over weighted colours: split the box with the widest spread at its weighted median
// until there are `count` boxes, and take each box's weighted mean.
std::vector<Rgb> MedianCut(std::vector<std::pair<Rgb, uint32_t>> colours, size_t count) {
  // A half-open stretch of the colours. The ranges cover the vector without overlapping, so
  // sorting one leaves the others alone.
  struct Range {
    size_t begin, end;
  };
  auto channel = [](Rgb c, int axis) { return axis == 0 ? c.r : axis == 1 ? c.g : c.b; };
  // Returns the largest extent among the three channels and stores its axis; on a tie the earlier
  // channel wins.
  auto spread = [&](Range range, int& widestAxis) {
    int widest = -1;
    for (int axis = 0; axis < 3; ++axis) {
      int low = 255, high = 0;
      for (size_t i = range.begin; i < range.end; ++i) {
        low = std::min<int>(low, channel(colours[i].first, axis));
        high = std::max<int>(high, channel(colours[i].first, axis));
      }
      if (high - low > widest) {
        widest = high - low;
        widestAxis = axis;
      }
    }
    return widest;
  };
  std::vector<Range> ranges{{0, colours.size()}};
  while (ranges.size() < count) {
    size_t chosen = ranges.size();
    double bestScore = 0;
    int chosenAxis = 0;
    for (size_t index = 0; index < ranges.size(); ++index) {
      if (ranges[index].end - ranges[index].begin < 2) continue;
      int axis = 0;
      const int width = spread(ranges[index], axis);
      uint64_t weight = 0;
      for (size_t i = ranges[index].begin; i < ranges[index].end; ++i) weight += colours[i].second;
      // The root softens the pull of large areas: a box 20 wide with 100 pixels scores 200, one 5
      // wide with 10000 pixels scores 500.
      const double score = width * std::sqrt(static_cast<double>(weight));
      if (width > 0 && score > bestScore) {
        bestScore = score;
        chosen = index;
        chosenAxis = axis;
      }
    }
    // No box holds two different colours any more, so fewer than count boxes are returned.
    if (chosen == ranges.size()) break;
    const Range range = ranges[chosen];
    std::sort(colours.begin() + static_cast<ptrdiff_t>(range.begin),
              colours.begin() + static_cast<ptrdiff_t>(range.end),
              [&](const auto& a, const auto& b) {
                return channel(a.first, chosenAxis) < channel(b.first, chosenAxis);
              });
    uint64_t total = 0;
    for (size_t i = range.begin; i < range.end; ++i) total += colours[i].second;
    uint64_t running = 0;
    size_t split = range.begin + 1;
    // Stops at the first colour that brings the running weight to half. The loop ends one short of
    // the range so that the second part is never empty: weights 1, 1, 8 split into {1, 1} and {8}.
    for (size_t i = range.begin; i < range.end - 1; ++i) {
      running += colours[i].second;
      split = i + 1;
      if (running * 2 >= total) break;
    }
    ranges[chosen] = {range.begin, split};
    ranges.push_back({split, range.end});
  }
  std::vector<Rgb> means;
  for (const Range& range : ranges) {
    double r = 0, g = 0, b = 0, weight = 0;
    for (size_t i = range.begin; i < range.end; ++i) {
      const double w = colours[i].second;
      r += colours[i].first.r * w;
      g += colours[i].first.g * w;
      b += colours[i].first.b * w;
      weight += w;
    }
    // A mean can round to a reserved colour: (1, 0, 0), (0, 1, 0) and (0, 0, 1) in equal amounts
    // average to (0, 0, 0), which becomes (2, 2, 2).
    means.push_back(Drawable({ToByte(r / weight), ToByte(g / weight), ToByte(b / weight)}));
  }
  return means;
}

}  // namespace

// A reserved fill starts every pixel as an exact hole or window. Any other fill gives ordinary
// pixels, with the colour protected so that the background survives the palette reduction.
Surface::Surface(int width, int height, Rgb fill) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("a surface needs a positive size");
  const bool exact = Reserved(fill);
  pixels_.assign(static_cast<size_t>(width) * height,
                 Pixel{double(fill.r), double(fill.g), double(fill.b), exact});
  if (!exact) Protect(fill);
}

// Adds a colour once; a duplicate would count twice towards the 256 entries.
void Surface::Protect(Rgb colour) {
  if (std::find(protected_.begin(), protected_.end(), colour) == protected_.end()) {
    protected_.push_back(colour);
  }
}

void Surface::Blend(int x, int y, Rgb colour, double coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || !(coverage > 0.0)) return;
  coverage = std::min(coverage, 1.0);
  Pixel& pixel = At(x, y);
  // Mixing with a reserved colour would leave a dark fringe. A hole therefore takes the backdrop's
  // colour first, if there is one, and mixes with that; without one, and for the window in any
  // case, the pixel is either replaced or left alone.
  if (pixel.exact && Reserved(Get(x, y))) {
    if (Get(x, y) == SeeThrough && backdrop_) {
      pixel = {double(backdrop_->r), double(backdrop_->g), double(backdrop_->b), false};
    } else if (coverage >= 0.5) {
      pixel = {double(colour.r), double(colour.g), double(colour.b), false};
      return;
    } else {
      return;  // a hard edge: mostly outside keeps the hole or the window whole
    }
  }
  // An exact pixel of an ordinary colour becomes a plain shade once painted over. A channel at 100
  // painted with 200 at coverage 0.25 becomes 125, and fractions are kept between fills.
  pixel.exact = false;
  pixel.r += (colour.r - pixel.r) * coverage;
  pixel.g += (colour.g - pixel.g) * coverage;
  pixel.b += (colour.b - pixel.b) * coverage;
}

// Replaces the pixel without mixing. A reserved colour is not protected here, since ToCanvas picks
// it up from the pixels that still hold it; a hole later painted over then takes no palette entry.
void Surface::SetExact(int x, int y, Rgb colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  At(x, y) = {double(colour.r), double(colour.g), double(colour.b), true};
  if (!Reserved(colour)) Protect(colour);
}

// Rounds the stored channels to bytes. Unlike Blend and SetExact, it makes no range check of its
// own.
Rgb Surface::Get(int x, int y) const {
  const Pixel& pixel = At(x, y);
  return {ToByte(pixel.r), ToByte(pixel.g), ToByte(pixel.b)};
}

bool Surface::IsExact(int x, int y) const { return At(x, y).exact; }

// Counts the shades, chooses a palette, then maps the pixels to it. Exact pixels come out
// unchanged; any other goes to the nearest entry, which is its own colour if that got an entry.
Canvas Surface::ToCanvas() const {
  std::map<uint32_t, std::pair<Rgb, uint32_t>> shades;  // by colour: colour, pixel count
  // A protected colour takes up an entry even if no pixel shows it any more.
  std::vector<Rgb> fixed = protected_;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const Rgb colour = Get(x, y);
      if (At(x, y).exact) {
        if (std::find(fixed.begin(), fixed.end(), colour) == fixed.end()) fixed.push_back(colour);
        continue;
      }
      auto& entry = shades[Key(Drawable(colour))];
      entry.first = Drawable(colour);
      ++entry.second;
    }
  }
  if (fixed.size() > PaletteSize) {
    throw std::length_error("a picture has more than 256 colours that must stay exact");
  }
  std::vector<std::pair<Rgb, uint32_t>> free;
  for (const auto& [key, entry] : shades) {
    // A shade equal to a fixed colour already has an entry and must not take a second.
    if (std::find(fixed.begin(), fixed.end(), entry.first) == fixed.end()) free.push_back(entry);
  }
  std::vector<Rgb> palette = fixed;
  // With 10 fixed colours, 240 free ones fit unchanged, while 300 are cut down to at most 246.
  if (fixed.size() + free.size() <= PaletteSize) {
    for (const auto& entry : free) palette.push_back(entry.first);
  } else {
    for (Rgb mean : MedianCut(free, PaletteSize - fixed.size())) {
      // Means can coincide with each other or with a fixed colour, so duplicates are dropped.
      if (std::find(palette.begin(), palette.end(), mean) == palette.end()) palette.push_back(mean);
    }
  }

  std::map<uint32_t, Rgb> nearest;
  auto closest = [&](Rgb colour) {
    // The palette is searched once per distinct colour; later pixels of that colour reuse the
    // stored answer.
    auto [found, fresh] = nearest.try_emplace(Key(colour));
    if (fresh) {
      int best = -1;
      for (Rgb candidate : palette) {
        // Skipping the reserved entries keeps a dark painted pixel from turning into a hole or
        // window.
        if (Reserved(candidate)) continue;
        const int distance = Distance(colour, candidate);
        if (best < 0 || distance < best) {
          best = distance;
          found->second = candidate;
        }
      }
    }
    return found->second;
  };

  auto final = [&](int x, int y) {
    return At(x, y).exact ? Get(x, y) : closest(Drawable(Get(x, y)));
  };
  // The canvas starts filled with a colour of the palette, so it adds no entry of its own.
  Canvas canvas(width_, height_, final(0, 0));
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) canvas.Set(x, y, final(x, y));
  }
  return canvas;
}

// The right and bottom edges are excluded, so two rectangles that share an edge never both claim a
// point on it.
Shape Rect(double left, double top, double right, double bottom) {
  return {{left, top, right, bottom},
          [=](double x, double y) { return x >= left && x < right && y >= top && y < bottom; }};
}

Shape Disc(Point centre, double radius) { return Ellipse(centre, radius, radius); }

// Dividing by the radii reduces the test to a unit circle: with radii 20 and 10, a point 10 across
// and 5 down gives 0.25 + 0.25, which is inside.
Shape Ellipse(Point centre, double radiusX, double radiusY) {
  return {{centre.x - radiusX, centre.y - radiusY, centre.x + radiusX, centre.y + radiusY},
          [=](double x, double y) {
            const double dx = (x - centre.x) / radiusX, dy = (y - centre.y) / radiusY;
            return dx * dx + dy * dy <= 1.0;
          }};
}

Shape Ring(Point centre, double innerRadius, double outerRadius) {
  return {{centre.x - outerRadius, centre.y - outerRadius, centre.x + outerRadius,
           centre.y + outerRadius},
          [=](double x, double y) {
            const double d2 = (x - centre.x) * (x - centre.x) + (y - centre.y) * (y - centre.y);
            return d2 <= outerRadius * outerRadius && d2 >= innerRadius * innerRadius;
          }};
}

Shape Polygon(std::vector<Point> corners) {
  // Starts inside out so that the first corner sets all four sides.
  Box bounds{1e9, 1e9, -1e9, -1e9};
  for (Point p : corners) {
    bounds.left = std::min(bounds.left, p.x);
    bounds.top = std::min(bounds.top, p.y);
    bounds.right = std::max(bounds.right, p.x);
    bounds.bottom = std::max(bounds.bottom, p.y);
  }
  return {bounds, [corners = std::move(corners)](double x, double y) {
            // Even-odd rule by crossings of a ray to the right.
            bool inside = false;
            for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
              const Point a = corners[i], b = corners[j];
              // The first test passes only for an edge that spans y, so a horizontal edge never
              // reaches the division. For the point (5, 5) in a square from 0 to 10, only the
              // right edge is crossed: an odd count, so inside.
              if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
                inside = !inside;
              }
            }
            return inside;
          }};
}

Shape Triangle(Point a, Point b, Point c) { return Polygon({a, b, c}); }

// Builds a rectangle by moving both ends half the width to either side, with flat ends. From (0,
// 0) to (10, 0) at width 4 the corners lie at y = 2 and y = -2. The ends must differ, as their
// distance is a divisor.
Shape Line(Point from, Point to, double width) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double length = std::hypot(dx, dy);
  const double nx = -dy / length * width / 2, ny = dx / length * width / 2;
  return Polygon({{from.x + nx, from.y + ny},
                  {to.x + nx, to.y + ny},
                  {to.x - nx, to.y - ny},
                  {from.x - nx, from.y - ny}});
}

// Angles are in degrees clockwise from straight up, with y growing downwards: 0 is above the
// centre, 90 to its right.
Point OnDial(Point centre, double radius, double angle) {
  const double radians = angle * std::numbers::pi / 180.0;
  return {centre.x + radius * std::sin(radians), centre.y - radius * std::cos(radians)};
}

// Measures angles as OnDial does, but atan2 yields -180 to 180, so both limits belong in that
// range with fromAngle the smaller.
Shape Arc(Point centre, double innerRadius, double outerRadius, double fromAngle, double toAngle) {
  Shape ring = Ring(centre, innerRadius, outerRadius);
  return {ring.bounds, [=, inRing = ring.inside](double x, double y) {
            if (!inRing(x, y)) return false;
            const double angle = std::atan2(x - centre.x, centre.y - y) * 180.0 / std::numbers::pi;
            return angle >= fromAngle && angle <= toAngle;
          }};
}

// Measures from the nearest point of the rectangle shrunk by the radius, which rounds only the
// corners. The radius may be at most half the shorter side, since clamp needs its low limit no
// higher than its high one.
Shape RoundedRect(double left, double top, double right, double bottom, double radius) {
  return {{left, top, right, bottom}, [=](double x, double y) {
            if (x < left || x >= right || y < top || y >= bottom) return false;
            const double cx = std::clamp(x, left + radius, right - radius);
            const double cy = std::clamp(y, top + radius, bottom - radius);
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
          }};
}

// Moves the sample point back by the offset rather than changing the shape's own test.
Shape Translate(Shape shape, double dx, double dy) {
  return {{shape.bounds.left + dx, shape.bounds.top + dy, shape.bounds.right + dx,
           shape.bounds.bottom + dy},
          [inside = shape.inside, dx, dy](double x, double y) { return inside(x - dx, y - dy); }};
}

// Shifts each edge inward and intersects neighbouring edges, so corner i of the result belongs to
// corner i of the input. Insetting a square from 0 to 10 by 2 gives one from 2 to 8. Repeated
// corners or neighbouring edges in one line would make a divisor zero.
std::vector<Point> Inset(const std::vector<Point>& convex, double distance) {
  // Orientation decides which side is inward.
  double area = 0;
  for (size_t i = 0; i < convex.size(); ++i) {
    const Point a = convex[i], b = convex[(i + 1) % convex.size()];
    area += a.x * b.y - b.x * a.y;
  }
  // The sum is twice the signed area. For (0, 0), (10, 0), (10, 10), (0, 10) it is positive, and
  // the first edge's normal becomes (0, 1), towards the inside.
  const double side = area > 0 ? 1.0 : -1.0;
  struct Edge {
    Point point, direction;
  };
  std::vector<Edge> edges;
  for (size_t i = 0; i < convex.size(); ++i) {
    const Point a = convex[i], b = convex[(i + 1) % convex.size()];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const Point direction{(b.x - a.x) / length, (b.y - a.y) / length};
    const Point normal{-direction.y * side, direction.x * side};  // points inward
    edges.push_back({{a.x + normal.x * distance, a.y + normal.y * distance}, direction});
  }
  std::vector<Point> corners;
  for (size_t i = 0; i < edges.size(); ++i) {
    const Edge& e = edges[(i + edges.size() - 1) % edges.size()];
    const Edge& f = edges[i];
    const double cross = e.direction.x * f.direction.y - e.direction.y * f.direction.x;
    // How far to go along e from its shifted point to meet the line of f.
    const double t =
        ((f.point.x - e.point.x) * f.direction.y - (f.point.y - e.point.y) * f.direction.x) / cross;
    corners.push_back({e.point.x + e.direction.x * t, e.point.y + e.direction.y * t});
  }
  return corners;
}

Shape Union(Shape a, Shape b) {
  return {{std::min(a.bounds.left, b.bounds.left), std::min(a.bounds.top, b.bounds.top),
           std::max(a.bounds.right, b.bounds.right), std::max(a.bounds.bottom, b.bounds.bottom)},
          [a = a.inside, b = b.inside](double x, double y) { return a(x, y) || b(x, y); }};
}

// Removing b can only shrink a, so the bounds of a still hold.
Shape Subtract(Shape a, Shape b) {
  return {a.bounds,
          [a = a.inside, b = b.inside](double x, double y) { return a(x, y) && !b(x, y); }};
}

// Shapes that lie apart can give bounds with left beyond right; the combined inside test accepts
// no point then.
Shape Intersect(Shape a, Shape b) {
  return {{std::max(a.bounds.left, b.bounds.left), std::max(a.bounds.top, b.bounds.top),
           std::min(a.bounds.right, b.bounds.right), std::min(a.bounds.bottom, b.bounds.bottom)},
          [a = a.inside, b = b.inside](double x, double y) { return a(x, y) && b(x, y); }};
}

namespace {

// Tests 16 points per pixel, at the centres of a 4 by 4 grid, and reports the share that hit: 12
// hits give 0.75. The bounds are widened by a pixel and clipped to the surface, and pixels without
// a hit are skipped.
template <typename Paint>
void ForEachCovered(const Surface& surface, const Shape& shape, Paint paint) {
  const int left = std::max(0, static_cast<int>(std::floor(shape.bounds.left)) - 1);
  const int top = std::max(0, static_cast<int>(std::floor(shape.bounds.top)) - 1);
  const int right = std::min(surface.Width(), static_cast<int>(std::ceil(shape.bounds.right)) + 1);
  const int bottom =
      std::min(surface.Height(), static_cast<int>(std::ceil(shape.bounds.bottom)) + 1);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      int hits = 0;
      for (int sy = 0; sy < SamplesPerAxis; ++sy) {
        for (int sx = 0; sx < SamplesPerAxis; ++sx) {
          hits += shape.inside(x + (sx + 0.5) / SamplesPerAxis, y + (sy + 0.5) / SamplesPerAxis);
        }
      }
      if (hits) paint(x, y, double(hits) / (SamplesPerAxis * SamplesPerAxis));
    }
  }
}

}  // namespace

// Protecting the colour keeps the body of the shape unchanged by palette reduction; only the mixed
// shades at its edge may shift.
void Fill(Surface& surface, const Shape& shape, Rgb colour) {
  surface.Protect(colour);
  ForEachCovered(surface, shape,
                 [&](int x, int y, double coverage) { surface.Blend(x, y, colour, coverage); });
}

// The shade is taken once per pixel, at its centre. Its colours are not protected, because a
// gradient could use up the palette.
void Fill(Surface& surface, const Shape& shape, const Shade& shade) {
  ForEachCovered(surface, shape, [&](int x, int y, double coverage) {
    surface.Blend(x, y, shade(x + 0.5, y + 0.5), coverage);
  });
}

// Tests only the pixel's centre, so edges are hard and no mixed shades arise around a hole or
// window.
void FillExact(Surface& surface, const Shape& shape, Rgb colour) {
  const int left = std::max(0, static_cast<int>(std::floor(shape.bounds.left)));
  const int top = std::max(0, static_cast<int>(std::floor(shape.bounds.top)));
  const int right = std::min(surface.Width(), static_cast<int>(std::ceil(shape.bounds.right)));
  const int bottom = std::min(surface.Height(), static_cast<int>(std::ceil(shape.bounds.bottom)));
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      if (shape.inside(x + 0.5, y + 0.5)) surface.SetExact(x, y, colour);
    }
  }
}

// t = 0 gives a and t = 1 gives b; values outside that range extrapolate until ToByte clamps them.
Rgb Mix(Rgb a, Rgb b, double t) {
  return {ToByte(a.r + (b.r - a.r) * t), ToByte(a.g + (b.g - a.g) * t),
          ToByte(a.b + (b.b - a.b) * t)};
}

// A factor above 1 brightens, and each channel stops at 255: (200, 100, 50) times 1.5 gives (255,
// 150, 75).
Rgb Scale(Rgb colour, double factor) {
  return {ToByte(colour.r * factor), ToByte(colour.g * factor), ToByte(colour.b * factor)};
}

// Hashes position and seed with wrapping unsigned arithmetic, so the same arguments give the same
// value on every run. The low 16 bits map to -1 for 0 and 1 for 65535.
double Noise(int x, int y, unsigned seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFF) / 32767.5 - 1.0;
}

}  // namespace bitmaps
