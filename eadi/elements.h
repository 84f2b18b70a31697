// SPDX-License-Identifier: MIT
// The attitude director's element tree as one table, and the elements the callbacks reach.
#pragma once

#include "frame/gauge.h"

// Tree order (the drawing order): number, name, record type, number of the parent element (0 for
// the root). The layout's child lists, the name map and the row checks are all made from this one
// table, so the tree and its names cannot drift apart.
#define EADI_ELEMENT_TABLE(X)                    \
  X(1, BackgroundImage, StaticImageElement, 0)   \
  X(2, AttitudeSphere, SpriteElement, 1)         \
  X(3, BankPointer, NeedleElement, 2)            \
  X(4, SpeedDeviationPointer, SliderElement, 3)  \
  X(5, LocalizerScale, IconElement, 4)           \
  X(6, GlideSlopePointer, SliderElement, 5)      \
  X(7, GlideSlopeScale, IconElement, 6)          \
  X(8, FdRollBar, SliderElement, 7)              \
  X(9, FdPitchBar, SliderElement, 8)             \
  X(10, RadioAltitudeText, TextElement, 9)       \
  X(11, RisingRunway, SliderElement, 10)         \
  X(12, LowerBezelImage, StaticImageElement, 11) \
  X(13, DecisionHeightAlert, IconElement, 12)    \
  X(14, DecisionHeightText, TextElement, 12)     \
  X(15, DecisionHeightLabel, TextElement, 12)    \
  X(16, FdModeText, TextElement, 12)             \
  X(17, SlipBall, SliderElement, 12)             \
  X(18, MarkerText, TextElement, 12)             \
  X(19, TurnPointer, SliderElement, 12)          \
  X(20, SpeedAltitudeReadout, TextElement, 12)   \
  X(21, RadioAltitudeLabel, TextElement, 9)      \
  X(22, FmaLateralSelected, TextElement, 9)      \
  X(23, FmaLateralActive, TextElement, 9)        \
  X(24, FmaVerticalSelected, TextElement, 9)     \
  X(25, FmaVerticalActive, TextElement, 9)       \
  X(26, FmaLateralArmed, TextElement, 9)         \
  X(27, FmaVerticalArmed, TextElement, 9)

#define EADI_DECLARE_ELEMENT(number, name, type, parent) extern type name;
EADI_ELEMENT_TABLE(EADI_DECLARE_ELEMENT)
#undef EADI_DECLARE_ELEMENT

// The switch and click areas, by their place in the gauge's mouse-area list: number, name.
#define EADI_AREA_TABLE(X)        \
  X(1, UpClickArea)               \
  X(2, DownClickArea)             \
  X(3, FdOnSwitchArea)            \
  X(4, FdHeadingSelectSwitchArea) \
  X(5, AltitudeReadoutSwitchArea)
