// SPDX-License-Identifier: MIT
// Record makers for a gauge's description: each element kind, the mouse areas and the gauge
// header from named fields, so a layout reads as what it places and nothing is left to position.
//
// Every maker is constexpr: a layout's records stay static, initialised data. The fields of a
// maker's argument are written as designated initialisers in the order they are declared here;
// what is left out takes the default shown.
//
//   NeedleElement DialNeedle = MakeNeedle({
//       .image = 0x1100,
//       .pivot = {100, 100},
//       .pivotInBitmap = {4, 86},
//       .flags = Transparent,
//       .source = 61,
//       .callback = NeedleAngle,
//   });
//
// Coordinates are gauge pixels, x to the right and y downward from the top-left corner of the
// root image; every element's position is its own place on the gauge, never relative to its
// parent. Colours are 0x00BBGGRR.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/frame.h"

// The image id of an element that draws no bitmap: every text.
constexpr int32_t NoImage = -1;

// A source as an element embeds it: the host variable it reads in one role, 0 for none.
constexpr HostVariable Source(uint32_t id) { return {id, {}, {}, {}}; }

// One moving axis of a slider or a sprite: the variable, an optional callback whose result is
// used in place of the variable's value, and the pixels (or degrees) per unit of that value.
struct AxisFields {
  uint32_t source = 0;
  ValueCallback callback = nullptr;
  double scale = 0.0;
};

// ---- Elements ----

struct StaticImageFields {
  int32_t image = 0;
  GaugePoint position = {0, 0};  // the bitmap's top-left corner
  uint32_t flags = 0;
  ElementHeader** children = nullptr;  // null-ended list, or null
  const FailureEntry* failures = nullptr;
  GaugeHeader* gauge = &ModuleGaugeHeader;
};

// A needle's bitmap turned about a pivot. The angle is the callback's result, or the source's
// value when there is no callback, in degrees: positive turns the bitmap clockwise on the screen,
// negative counter-clockwise, and 0 draws it as stored. The bitmap's point `pivotInBitmap` (its
// own pixels, and it may lie outside the bitmap) is placed on the gauge point `pivot` and the
// bitmap turns about it. So a needle drawn pointing straight up in its bitmap points at 3 o'clock
// for 90, at 6 o'clock for 180 and at 9 o'clock for -90 or 270; one drawn pointing right points
// up for -90. A sprite's rotation turns the other way: a needle angle and a sprite rotation of the
// same value turn opposite ways.
struct NeedleFields {
  int32_t image = 0;
  GaugePoint pivot = {0, 0};
  GaugePoint pivotInBitmap = {0, 0};
  uint32_t flags = 0;
  ElementHeader** children = nullptr;
  const FailureEntry* failures = nullptr;
  GaugeHeader* gauge = &ModuleGaugeHeader;
  uint32_t source = 0;
  ValueCallback callback = nullptr;
  // Words the host keeps to itself; every needle of this system carries these.
  int32_t words[5] = {0, 0, 0, 1, 1};
};

// A string the host draws in a box from the element's buffer (maxChars characters and the ending
// zero), which the host provides; callbacks write into it.
struct TextFields {
  GaugePoint position = {0, 0};  // the box's top-left corner
  GaugeSize box = {0, 0};
  uint32_t flags = Bright;
  ElementHeader** children = nullptr;
  const FailureEntry* failures = nullptr;
  GaugeHeader* gauge = &ModuleGaugeHeader;
  uint32_t source = 0;  // handed to the callback; the other two sources stay empty
  ValueCallback callback = nullptr;
  ValueFunction valueFunction = nullptr;
  int32_t maxChars = 0;
  uint32_t foreground = 0xFFFFFF;
  uint32_t background = 0;
  uint32_t highlight = 0;
  char font[32] = "Arial";
  int32_t fontWeight = 700;  // bold
  int32_t charSet = 1;       // the system's default character set
  // The system's draw-text flags: centred (1), vertically centred (4), on a single line (32).
  uint32_t drawTextFormat = 37;
};

// A bitmap displaced from its position by value x scale along each axis; a positive y scale moves
// it down.
struct SliderFields {
  int32_t image = 0;
  GaugePoint position = {0, 0};  // the bitmap's top-left corner at value 0
  uint32_t flags = 0;
  ElementHeader** children = nullptr;
  const FailureEntry* failures = nullptr;
  GaugeHeader* gauge = &ModuleGaugeHeader;
  AxisFields x = {};
  AxisFields y = {};
};

// One of several bitmaps: state k shows the bitmap with id image + 3 x k, the state being the
// callback's result (or the source's value) times scale plus offset, held to 0..stateCount-1.
struct IconFields {
  int32_t image = 0;
  GaugePoint position = {0, 0};
  uint32_t flags = 0;
  ElementHeader** children = nullptr;
  const FailureEntry* failures = nullptr;
  GaugeHeader* gauge = &ModuleGaugeHeader;
  uint32_t source = 0;
  ValueCallback callback = nullptr;
  double scale = 1.0;
  int32_t offset = 0;
  int32_t stateCount = 2;
};

// A texture (bitmap `image`) shown through the window of a mask (bitmap image + 3, its top-left
// corner at the position): where the mask is (1, 1, 1) the texture shows, where it is pure black
// nothing is drawn, elsewhere the mask's own colours. The texture is centred on the gauge point
// `textureCentre`, displaced by x and y (texture pixels along its own axes) and turned
// counter-clockwise on the screen by rotation x scale degrees.
struct SpriteFields {
  int32_t image = 0;
  GaugePoint position = {0, 0};
  GaugePoint textureCentre = {0, 0};
  uint32_t flags = 0;
  ElementHeader** children = nullptr;
  const FailureEntry* failures = nullptr;
  GaugeHeader* gauge = &ModuleGaugeHeader;
  AxisFields x = {};
  AxisFields y = {};
  AxisFields rotation = {};
  float textureScaleX = 1.0f;  // texture pixels per gauge pixel
  float textureScaleY = 1.0f;
  // Words the host keeps to itself; every sprite of this system carries these.
  uint32_t words[2] = {1, 1};
};

namespace records_detail {

constexpr ElementHeader Header(ElementKind kind, int32_t image, GaugePoint position,
                               GaugePoint offset, uint32_t flags, ElementHeader** children,
                               const FailureEntry* failures, GaugeHeader* gauge) {
  return {.kind = kind,
          .imageId = image,
          .position = position,
          .previousPosition = {},
          .offset = offset,
          .gauge = gauge,
          .hostState = nullptr,
          .children = children,
          .failures = failures,
          .flags = flags,
          .reserved = {}};
}

constexpr SpriteAxis Axis(const AxisFields& axis) {
  return {.source = Source(axis.source), .callback = axis.callback, .scale = axis.scale};
}

}  // namespace records_detail

constexpr StaticImageElement MakeStaticImage(const StaticImageFields& f) {
  return {.header = records_detail::Header(StaticImage, f.image, f.position, {0, 0}, f.flags,
                                           f.children, f.failures, f.gauge),
          .image = nullptr,
          .host = {}};
}

constexpr NeedleElement MakeNeedle(const NeedleFields& f) {
  return {.header = records_detail::Header(Needle, f.image, f.pivot, f.pivotInBitmap, f.flags,
                                           f.children, f.failures, f.gauge),
          .source = Source(f.source),
          .callback = f.callback,
          .words = {f.words[0], f.words[1], f.words[2], f.words[3], f.words[4]},
          .host = {}};
}

constexpr TextElement MakeText(const TextFields& f) {
  TextElement text = {.header = records_detail::Header(Text, NoImage, f.position, {0, 0}, f.flags,
                                                       f.children, f.failures, f.gauge),
                      .sources = {Source(f.source), Source(0), Source(0)},
                      .host = {},
                      .callback = f.callback,
                      .zero = {},
                      .valueFunction = f.valueFunction,
                      .buffer = nullptr,
                      .zero2 = 0,
                      .box = f.box,
                      .zero3 = {},
                      .foreground = f.foreground,
                      .background = f.background,
                      .highlight = f.highlight,
                      .host2 = {},
                      .fontName = {},
                      .fontWeight = f.fontWeight,
                      .charSet = f.charSet,
                      .drawTextFormat = f.drawTextFormat,
                      .maxChars = f.maxChars,
                      .host3 = {}};
  for (size_t i = 0; i < sizeof text.fontName; ++i) text.fontName[i] = f.font[i];
  return text;
}

constexpr SliderElement MakeSlider(const SliderFields& f) {
  return {.header = records_detail::Header(Slider, f.image, f.position, {0, 0}, f.flags, f.children,
                                           f.failures, f.gauge),
          .xSource = Source(f.x.source),
          .xCallback = f.x.callback,
          .xScale = f.x.scale,
          .zero = 0,
          .ySource = Source(f.y.source),
          .yCallback = f.y.callback,
          .yScale = f.y.scale,
          .host = {}};
}

constexpr IconElement MakeIcon(const IconFields& f) {
  return {.header = records_detail::Header(Icon, f.image, f.position, {0, 0}, f.flags, f.children,
                                           f.failures, f.gauge),
          .source = Source(f.source),
          .callback = f.callback,
          .zero = {},
          .scale = f.scale,
          .offset = f.offset,
          .stateCount = f.stateCount,
          .host = {}};
}

constexpr SpriteElement MakeSprite(const SpriteFields& f) {
  return {.header = records_detail::Header(Sprite, f.image, f.position, f.textureCentre, f.flags,
                                           f.children, f.failures, f.gauge),
          .x = records_detail::Axis(f.x),
          .y = records_detail::Axis(f.y),
          .rotation = records_detail::Axis(f.rotation),
          .textureScaleX = f.textureScaleX,
          .textureScaleY = f.textureScaleY,
          .words = {f.words[0], f.words[1]},
          .host = {}};
}

// ---- Mouse areas ----
//
// A gauge's list: ParentArea(), its ChildArea records, EndParentArea(), EndOfAreas(). The host
// calls a child's handler for the events in its mask that happen inside its box.

struct AreaFields {
  GaugeBox box = {0, 0, 0, 0};  // gauge pixels
  int32_t cursor = CursorNone;
  uint32_t helpId = 0;
  uint32_t events = 0;  // MouseEventMask bits
  MouseHandler handler = nullptr;
  uint32_t eventId = 0;
};

// Opens the gauge's group; its box, all 0, covers the whole gauge.
constexpr MouseArea ParentArea(uint32_t helpId = 0) {
  return {Parent, {0, 0, 0, 0}, CursorNone, helpId, 0, 0, nullptr, 0};
}

constexpr MouseArea ChildArea(const AreaFields& f) {
  return {Child, f.box, f.cursor, f.helpId, f.events, f.eventId, f.handler, 0};
}

constexpr MouseArea EndParentArea() {
  return {EndParent, {0, 0, 0, 0}, CursorNone, 0, 0, 0, nullptr, 0};
}

constexpr MouseArea EndOfAreas() {
  return {EndOfList, {0, 0, 0, 0}, CursorNone, 0, 0, 0, nullptr, 0};
}

// ---- The gauge header ----

struct GaugeHeaderFields {
  const char* name = nullptr;          // the gauge name; the module's file is this name plus ".gau"
  ElementHeader** elements = nullptr;  // null-ended, holding only the root (a static image)
  uint32_t size = 0;                   // no code of this system reads it
};

constexpr GaugeHeader MakeGaugeHeader(const GaugeHeaderFields& f) {
  return {GaugeVersion, f.name, f.elements, GAUGE_HEADER_ROUTINES, 0, f.size, {}};
}

// The name map the host shows elements and areas by, from two tables of the layout.
template <size_t elementCount, size_t areaCount>
constexpr GaugeNameMap MakeNameMap(const ElementName (&elements)[elementCount],
                                   const AreaName (&areas)[areaCount]) {
  return {elements, static_cast<int32_t>(elementCount), areas, static_cast<int32_t>(areaCount)};
}
