// SPDX-License-Identifier: MIT
// The throttle quadrant's layout: its element tree, mouse areas, gauge header and name map.
#include "frame/frame.h"
#include "frame/records.h"
#include "throttles/throttles.h"

namespace {

constexpr int32_t QuadrantBitmap = 0x1000;
constexpr int32_t LeverRestRow = 100;
constexpr uint32_t LeverHelpId = 0xA019;
// The lever travels 95 rows over the full forward range of 16384.
constexpr double LeverScale = -95.0 / 16384.0;

// Every lever: no x source, the engine's throttle position as y source, no callbacks.
constexpr SliderElement Lever(int32_t bitmap, int32_t column, uint32_t throttleVariable) {
  return MakeSlider({
      .image = bitmap,
      .position = {column, LeverRestRow},
      .flags = Transparent | Erase,
      .y = {.source = throttleVariable, .scale = LeverScale},
  });
}

SliderElement Lever1 = Lever(0x1003, 3, 128);
SliderElement Lever2 = Lever(0x1006, 49, 163);
SliderElement Lever3 = Lever(0x1009, 95, 198);
SliderElement Lever4 = Lever(0x100C, 141, 233);

ElementHeader* QuadrantChildren[] = {&Lever1.header, &Lever2.header, &Lever3.header, &Lever4.header,
                                     nullptr};

StaticImageElement Quadrant = MakeStaticImage({
    .image = QuadrantBitmap,
    .flags = Transparent,
    .children = QuadrantChildren,
});

ElementHeader* GaugeElements[] = {&Quadrant.header, nullptr};

// The event id stays 0 in the record: each column's handler knows its engine.
constexpr MouseArea LeverColumn(int32_t x, MouseHandler handler) {
  return ChildArea({.box = {x, 0, 47, 159},
                    .cursor = CursorHand,
                    .helpId = LeverHelpId,
                    .events = LeftDrag,
                    .handler = handler});
}

}  // namespace

GaugeHeader ModuleGaugeHeader = MakeGaugeHeader({
    .name = "QM_tharsis.throttles",
    .elements = GaugeElements,
    .size = 57,
});

MouseArea ModuleMouseAreas[] = {
    ParentArea(),
    LeverColumn(0, Lever1Handler),
    LeverColumn(47, Lever2Handler),
    LeverColumn(93, Lever3Handler),
    LeverColumn(139, Lever4Handler),
    EndParentArea(),
    EndOfAreas(),
};

// The quadrant adds nothing of its own to install, initialize or kill.
const GaugeWork ModuleGaugeWork = {};

namespace {

const ElementName ElementNames[] = {
    {&Quadrant.header, "Quadrant"}, {&Lever1.header, "Lever1"}, {&Lever2.header, "Lever2"},
    {&Lever3.header, "Lever3"},     {&Lever4.header, "Lever4"},
};

const AreaName AreaNames[] = {
    {&ModuleMouseAreas[1], "Lever1Column"},
    {&ModuleMouseAreas[2], "Lever2Column"},
    {&ModuleMouseAreas[3], "Lever3Column"},
    {&ModuleMouseAreas[4], "Lever4Column"},
};

}  // namespace

extern "C" {
extern GAUGE_EXPORT const GaugeNameMap NameMap;
const GaugeNameMap NameMap = MakeNameMap(ElementNames, AreaNames);
}
