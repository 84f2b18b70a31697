// SPDX-License-Identifier: MIT
// Where each element kind puts its bitmap: the geometry both drawing paths share.
#pragma once

#include <optional>

#include "frame/gauge.h"
#include "host/render/pixels.h"
#include "host/render/scene.h"

namespace panel::render {

// Top-left corner of an unturned bitmap in frame pixels.
struct ImagePlacement {
  int64_t left = 0;
  int64_t top = 0;
};

inline ImagePlacement PlaceAtPosition(const ElementHeader& element) {
  return {element.position.x, element.position.y};
}

// A slider moves by value x scale per axis, rounded to the nearest pixel.
inline ImagePlacement PlaceSlider(const SliderElement& slider, const DrawnValues& values) {
  return {slider.header.position.x + RoundToPixel(values.x * slider.xScale),
          slider.header.position.y + RoundToPixel(values.y * slider.yScale)};
}

// State k of an icon shows the bitmap three ids further on per state; none when that id cannot
// exist.
inline std::optional<uint32_t> IconBitmapId(const ElementHeader& icon, int32_t state) {
  const int64_t id = static_cast<int64_t>(static_cast<uint32_t>(icon.imageId)) + 3 * int64_t{state};
  if (id <= 0 || id > int64_t{UINT32_MAX}) return std::nullopt;
  return static_cast<uint32_t>(id);
}

// The sprite's mask is the bitmap three ids after its texture.
inline std::optional<uint32_t> SpriteMaskId(const ElementHeader& sprite) {
  return IconBitmapId(sprite, 1);
}

// An affine map from frame coordinates to a source bitmap's coordinates. Used with
// ForPixelCentres, Source(px, py) of frame pixel (px, py) is the place to sample in texel-centre
// coordinates: (0, 0) is the middle of the bitmap's top-left pixel.
struct SourceMap {
  double originX = 0.0;
  double originY = 0.0;
  double xPerFrameX = 1.0;  // source x per frame x
  double yPerFrameX = 0.0;  // source y per frame x
  double xPerFrameY = 0.0;
  double yPerFrameY = 1.0;

  double SourceX(double x, double y) const { return originX + x * xPerFrameX + y * xPerFrameY; }
  double SourceY(double x, double y) const { return originY + x * yPerFrameX + y * yPerFrameY; }

  SourceMap ForPixelCentres() const {
    SourceMap centred = *this;
    centred.originX = SourceX(0.5, 0.5) - 0.5;
    centred.originY = SourceY(0.5, 0.5) - 0.5;
    return centred;
  }
};

// A needle's bitmap turned clockwise by the angle about the pivot (the position on the gauge),
// which is the offset's place in the bitmap's own pixels.
inline SourceMap NeedleMap(const ElementHeader& needle, double angleDegrees) {
  const SinCos turn = SinCosDegrees(angleDegrees);
  const double px = needle.position.x;
  const double py = needle.position.y;
  SourceMap map;
  map.xPerFrameX = turn.cos;
  map.xPerFrameY = turn.sin;
  map.yPerFrameX = -turn.sin;
  map.yPerFrameY = turn.cos;
  map.originX = needle.offset.x - turn.cos * px - turn.sin * py;
  map.originY = needle.offset.y + turn.sin * px - turn.cos * py;
  return map;
}

// The frame pixels that a turned needle bitmap can touch, one pixel of margin for the filter.
inline PixelRect NeedleBounds(const ElementHeader& needle, double angleDegrees, int32_t width,
                              int32_t height) {
  const SinCos turn = SinCosDegrees(angleDegrees);
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (const double bx : {0.0, static_cast<double>(width)}) {
    for (const double by : {0.0, static_cast<double>(height)}) {
      const double dx = bx - needle.offset.x;
      const double dy = by - needle.offset.y;
      const double fx = needle.position.x + turn.cos * dx - turn.sin * dy;
      const double fy = needle.position.y + turn.sin * dx + turn.cos * dy;
      minX = std::min(minX, fx);
      maxX = std::max(maxX, fx);
      minY = std::min(minY, fy);
      maxY = std::max(maxY, fy);
    }
  }
  return {RoundToPixel(std::floor(minX)) - 1, RoundToPixel(std::floor(minY)) - 1,
          RoundToPixel(std::ceil(maxX)) + 1, RoundToPixel(std::ceil(maxY)) + 1};
}

// The sprite's texture, centred on the offset, displaced along its own axes by value x scale
// texture pixels, turned counter-clockwise on the screen by rotation x scale degrees about that
// centre, at texture-scale texture pixels per gauge pixel.
inline SourceMap SphereMap(const SpriteElement& sprite, const DrawnValues& values,
                           int32_t textureWidth, int32_t textureHeight) {
  const SinCos turn = SinCosDegrees(values.rotation * sprite.rotation.scale);
  const double scaleX = FiniteOr(sprite.textureScaleX, 0.0);
  const double scaleY = FiniteOr(sprite.textureScaleY, 0.0);
  const double shiftX = FiniteOr(values.x * sprite.x.scale, 0.0);
  const double shiftY = FiniteOr(values.y * sprite.y.scale, 0.0);
  const double cx = sprite.header.offset.x;
  const double cy = sprite.header.offset.y;
  SourceMap map;
  map.xPerFrameX = scaleX * turn.cos;
  map.xPerFrameY = -scaleX * turn.sin;
  map.yPerFrameX = scaleY * turn.sin;
  map.yPerFrameY = scaleY * turn.cos;
  map.originX = textureWidth / 2.0 - shiftX - map.xPerFrameX * cx - map.xPerFrameY * cy;
  map.originY = textureHeight / 2.0 - shiftY - map.yPerFrameX * cx - map.yPerFrameY * cy;
  return map;
}

}  // namespace panel::render
