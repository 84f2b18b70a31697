// SPDX-License-Identifier: MIT
// The example dial: an airspeed dial whose needle and digital readout show host variable 61, and
// a click on the readout that hides or shows it.
#include <cmath>
#include <cstdio>

#include "frame/frame.h"
#include "frame/records.h"

namespace {

// Bitmap ids as add_gauge_module's IMAGES names them.
constexpr int32_t FaceBitmap = 0x1000;
constexpr int32_t NeedleBitmap = 0x1100;

constexpr uint32_t IndicatedAirspeed = 61;  // knots
// The face's scale: 0 kt straight up, 1.5 degrees clockwise per knot, up to 220 kt.
constexpr double DegreesPerKnot = 1.5;
constexpr double TopOfScale = 220.0;

double NeedleAngle(HostVariable* airspeed);
double ShowReadout(HostVariable* airspeed);
int32_t OnReadoutClick(GaugePoint* position, uint32_t event);

// ---- The elements: the face is the root, the readout and then the needle are drawn over it ----

TextElement Readout = MakeText({
    .position = {72, 128},
    .box = {56, 20},
    .source = IndicatedAirspeed,
    .callback = ShowReadout,
    .maxChars = 3,
    .foreground = 0x00FFFF,  // yellow
    .background = 0x301808,  // dark blue
});

// needle.png points straight up with its hub at (6, 78); the hub sits on the face's centre.
NeedleElement DialNeedle = MakeNeedle({
    .image = NeedleBitmap,
    .pivot = {100, 100},
    .pivotInBitmap = {6, 78},
    .flags = Transparent,
    .source = IndicatedAirspeed,
    .callback = NeedleAngle,
});

ElementHeader* FaceChildren[] = {&Readout.header, &DialNeedle.header, nullptr};

StaticImageElement Face = MakeStaticImage({
    .image = FaceBitmap,
    .flags = Transparent,
    .children = FaceChildren,
});

ElementHeader* GaugeElements[] = {&Face.header, nullptr};

// ---- The callbacks and the click ----

// The needle's angle in degrees, clockwise from straight up; a failed instrument's NaN rests it
// at 0.
double NeedleAngle(HostVariable* airspeed) {
  const double knots = VariableNumber(*airspeed);
  if (std::isnan(knots) || knots <= 0.0) return 0.0;
  return std::fmin(knots, TopOfScale) * DegreesPerKnot;
}

// Writes the whole knots into the readout, "---" when there is no number to show.
double ShowReadout(HostVariable* airspeed) {
  const double knots = VariableNumber(*airspeed);
  if (std::isnan(knots)) {
    std::snprintf(Readout.buffer, 4, "---");
  } else {
    // Held to 0..999 first, so the truncation is defined for every number, infinities included.
    const double shown = std::fmin(std::fmax(knots, 0.0), 999.0);
    std::snprintf(Readout.buffer, 4, "%3u", static_cast<unsigned>(shown) % 1000u);
  }
  return knots;
}

int32_t OnReadoutClick(GaugePoint*, uint32_t) {
  Readout.header.flags ^= Hidden;
  return 0;
}

}  // namespace

// ---- What the frame looks for in every module ----

MouseArea ModuleMouseAreas[] = {
    ParentArea(),
    ChildArea({.box = {72, 128, 56, 20},
               .cursor = CursorHand,
               .events = LeftClick,
               .handler = OnReadoutClick}),
    EndParentArea(),
    EndOfAreas(),
};

GaugeHeader ModuleGaugeHeader = MakeGaugeHeader({
    .name = "Example_Dial",
    .elements = GaugeElements,
});

const GaugeWork ModuleGaugeWork = {};

namespace {

const ElementName ElementNames[] = {
    {&Face.header, "Face"},
    {&Readout.header, "Readout"},
    {&DialNeedle.header, "DialNeedle"},
};

const AreaName AreaNames[] = {{&ModuleMouseAreas[1], "ReadoutArea"}};

}  // namespace

extern "C" {
extern GAUGE_EXPORT const GaugeNameMap NameMap;
const GaugeNameMap NameMap = MakeNameMap(ElementNames, AreaNames);
}
