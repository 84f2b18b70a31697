// SPDX-License-Identifier: MIT
// The attitude director's layout: element tree, text styles, mouse areas, gauge header, name map.
#include <array>
#include <string_view>

#include "eadi/callbacks.h"
#include "eadi/elements.h"
#include "frame/frame.h"
#include "frame/records.h"

namespace {

// Every element carries this one failure list: failure key 8 with action 0, then the end entry.
const FailureEntry SharedFailureList[] = {{8, 0}, {0, 0}};

constexpr uint32_t ParentAreaHelpId = 0xA505;

// Colours are 0x00BBGGRR.
constexpr uint32_t Cyan = 0xFFFF00;
constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Magenta = 0xFF00FF;
// In this byte order the low byte is red, so this is red 255, green 128 and blue 0.
constexpr uint32_t Orange = 0x0080FF;
constexpr uint32_t Green = 0x00FF00;
constexpr uint32_t TextGround = 0x020302;  // background and highlight of every text

// Centred horizontally (1) and vertically (4), on a single line (32).
constexpr uint32_t CentredSingleLine = 37;
constexpr int32_t BoldWeight = 700;
constexpr int32_t DefaultCharSet = 1;

// ---- The tree, made from the element table ----

struct TreeRow {
  // Counts from 1, so element n sits in row n - 1.
  int number;
  int parent;
  // Points at the header common to all record types, so one list can hold sprites, sliders, icons
  // and texts alike.
  ElementHeader* element;
  // Spelled from the identifier itself; within the tree only the uniqueness check reads it.
  std::string_view name;
};

#define EADI_TREE_ROW(number, name, type, parent) {number, parent, &name.header, #name},
// Only addresses are taken here, so the table can be a compile-time constant although the elements
// are defined further down and themselves point to lists built from it.
constexpr TreeRow Tree[] = {EADI_ELEMENT_TABLE(EADI_TREE_ROW)};
#undef EADI_TREE_ROW

// Runs at compile time and stops the build when a row is inserted without renumbering the rows and
// parents after it.
constexpr bool TreeRowsAreInTreeOrder() {
  for (int row = 0; row < static_cast<int>(std::size(Tree)); ++row) {
    if (Tree[row].number != row + 1) return false;
    // A parent always comes before its children; only the root has none.
    if (Tree[row].parent >= Tree[row].number || (Tree[row].parent == 0) != (row == 0)) return false;
  }
  return true;
}

// Repeating an extern declaration with the same type is legal C++, so the compiler would accept a
// row entered twice under two numbers. This check rejects it by comparing each pair of rows once.
constexpr bool TreeNamesAreUnique() {
  for (size_t a = 0; a < std::size(Tree); ++a)
    for (size_t b = a + 1; b < std::size(Tree); ++b)
      if (Tree[a].name == Tree[b].name) return false;
  return true;
}

static_assert(std::size(Tree) == 27, "the attitude director has 27 elements");
static_assert(TreeRowsAreInTreeOrder());
static_assert(TreeNamesAreUnique());

// Adds the comparison as 0 or 1 per row. Parent 9 gives 8 (rows 10 and 21 to 27), parent 13 gives
// 0. The result sizes an array, so it has to stay constexpr.
constexpr size_t ChildCount(int parent) {
  size_t count = 0;
  for (const TreeRow& row : Tree) count += row.parent == parent;
  return count;
}

// The null-ended child list of element `parent`, its children in table order.
template <int parent>
constexpr std::array<ElementHeader*, ChildCount(parent) + 1> ChildList() {
  // The array has one slot more than there are children and starts out all null, so the last slot
  // remains as the end mark.
  std::array<ElementHeader*, ChildCount(parent) + 1> list{};
  size_t next = 0;
  // Table order becomes sibling order: for parent 9 the list is 10, 21, 22 and so on to 27, then
  // null.
  for (const TreeRow& row : Tree)
    if (row.parent == parent) list[next++] = row.element;
  return list;
}

// Gives each list static storage, so the pointer handed to an element record stays valid for the
// life of the module. It is not const because the records take a pointer to mutable entries.
template <int parent>
auto ChildListOf = ChildList<parent>();

// The child list of element `number` as its record refers to it, null for an element without
// children. Every element names its own number here, so no list can be left out.
template <int number>
constexpr ElementHeader** ChildrenOf() {
  // For a leaf such as 13 the other branch is discarded, so no list holding just the end mark is
  // created.
  if constexpr (ChildCount(number) == 0)
    return nullptr;
  else
    return ChildListOf<number>.data();
}

// Elements 9 and 12 are the two places where the tree branches; the others have one child or none.
// A row given the wrong parent near either one shows up here.
static_assert(ChildCount(9) == 8 && ChildCount(12) == 8);

// ---- Record style shared by every element below ----

// Every text of the instrument: the shared failure list, its ground colours and its style, in
// the frame's default face "Arial".
constexpr TextElement EadiText(TextFields fields) {
  // The parameter is a copy, and these six assignments overwrite whatever the caller put in the
  // same fields. A text that needs another weight or format can't get it through this function.
  fields.failures = SharedFailureList;
  fields.background = TextGround;
  fields.highlight = TextGround;
  fields.fontWeight = BoldWeight;
  fields.charSet = DefaultCharSet;
  // Windows text drawing honours vertical centring only together with the single-line flag, so the
  // three parts of this value belong together.
  fields.drawTextFormat = CentredSingleLine;
  return MakeText(fields);
}

constexpr uint32_t T = Transparent;
constexpr uint32_t TB = Transparent | Bright;
constexpr uint32_t TE = Transparent | Erase;
constexpr uint32_t TEB = Transparent | Erase | Bright;

}  // namespace

// ---- The elements, in tree order ----

StaticImageElement BackgroundImage = MakeStaticImage({
    .image = 0x1000,
    .flags = T,
    .children = ChildrenOf<1>(),
    .failures = SharedFailureList,
});

// The texture centre equals the bank pointer's pivot, so both turn about the same point; move them
// together. The callback holds pitch to 40 either way, which the scale of 2.0 turns into 80.
SpriteElement AttitudeSphere = MakeSprite({
    .image = 0x2000,
    .textureCentre = {216, 188},
    .flags = TB,
    .children = ChildrenOf<2>(),
    .failures = SharedFailureList,
    .y = {.source = 78, .callback = LimitSpherePitch, .scale = 2.0},
    .rotation = {.source = 80, .scale = -1.0},
    .textureScaleX = 0.5f,
    .textureScaleY = 0.5f,
});

// Drawn pointing right, 100 pixels right of its pivot: it stands above the pivot at angle -90.
NeedleElement BankPointer = MakeNeedle({
    .image = 0x1010,
    .pivot = {216, 188},
    .pivotInBitmap = {-100, 9},
    .flags = TEB,
    .children = ChildrenOf<3>(),
    .failures = SharedFailureList,
    .source = 80,
    .callback = BankPointerAngle,
});

// The y callback does more than place this pointer. It also updates the annunciator, reads the
// navigation flags and sets the states of both deviation scales and the visibility of the
// glide-slope pointer, all of which come later in the tree. Its own value is the selected airspeed
// minus the reading, held to 15 either way: 150 selected against 140 gives 10, scaled to 60.
SliderElement SpeedDeviationPointer = MakeSlider({
    .image = 0x1700,
    .position = {50, 175},
    .flags = TEB,
    .children = ChildrenOf<4>(),
    .failures = SharedFailureList,
    .x = {.source = 116},
    .y = {.source = 61, .callback = SpeedDeviationValue, .scale = 6.0},
});

// The callback only returns the state stored by SpeedDeviationValue: 0 while the navigation
// indications flag is set, 1 while it is not.
IconElement LocalizerScale = MakeIcon({
    .image = 0x3500,
    .position = {104, 295},
    .flags = TB,
    .children = ChildrenOf<5>(),
    .failures = SharedFailureList,
    .callback = GetLocalizerScaleState,
    .stateCount = 2,
});

// Has no callback; SpeedDeviationValue hides it when the indications flag is off and shows it
// again once the deviation is inside its window.
SliderElement GlideSlopePointer = MakeSlider({
    .image = 0x1600,
    .position = {353, 168},
    .flags = TEB,
    .children = ChildrenOf<6>(),
    .failures = SharedFailureList,
    .y = {.source = 41, .scale = 0.8},
});

// The state count says 3, yet only states 0 and 1 are ever chosen.
IconElement GlideSlopeScale = MakeIcon({
    .image = 0x3800,
    .position = {343, 85},
    .flags = TEB,
    .children = ChildrenOf<7>(),
    .failures = SharedFailureList,
    .callback = GetGlideSlopeScaleState,
    .stateCount = 3,
});

// Must stay ahead of the pitch bar. RollCommand shows or hides both bars, writes the mode text,
// refreshes the flags and may clear the heading selection, and PitchCommand then relies on those
// flags and that selection. The callback ignores its variable; its limit of 25 scales to 50.
SliderElement FdRollBar = MakeSlider({
    .image = 0x5000,
    .position = {212, 118},
    .flags = TEB,
    .children = ChildrenOf<8>(),
    .failures = SharedFailureList,
    .x = {.source = 81, .callback = RollCommand, .scale = 2.0},
});

// The negative scale turns a positive command into a smaller y, which is higher on the gauge: the
// limit of 15 becomes -60.
SliderElement FdPitchBar = MakeSlider({
    .image = 0x4000,
    .position = {114, 184},
    .flags = TEB,
    .children = ChildrenOf<9>(),
    .failures = SharedFailureList,
    .y = {.source = 74, .callback = PitchCommand, .scale = -4.0},
});

// UpdateRadioAltitude writes this text itself and returns its variable unchanged. The same call
// also fills the RA label and the speed or altitude readout, shows or hides the runway and sets
// the decision-height alert.
TextElement RadioAltitudeText = EadiText({
    .position = {314, 38},
    .box = {64, 25},
    .children = ChildrenOf<10>(),
    .source = 1,
    .callback = UpdateRadioAltitude,
    .valueFunction = IdentityValue,
    .maxChars = 4,
    .foreground = Cyan,
});

// The callback limits x to 44 either way, so the scale of 2.1 gives at most 92.4. The y value has
// no source: RunwayHeight returns a constant 200, which scales to 90.
SliderElement RisingRunway = MakeSlider({
    .image = 0x6100,
    .position = {184, 198},
    .flags = TEB,
    .children = ChildrenOf<11>(),
    .failures = SharedFailureList,
    .x = {.source = 40, .callback = LimitRunwayDeviation, .scale = 2.1},
    .y = {.callback = RunwayHeight, .scale = 0.45},
});

// Comes after the sphere, pointers, command bars and runway, so it is painted over whatever they
// draw below its top edge at 312. The texts and pointers placed on it are its children and follow
// it.
StaticImageElement LowerBezelImage = MakeStaticImage({
    .image = 0x7000,
    .position = {0, 312},
    .flags = T,
    .children = ChildrenOf<12>(),
    .failures = SharedFailureList,
});

// The state was decided in UpdateRadioAltitude. With a decision height of 200, a radio altitude of
// 199 gives 1 and exactly 200 gives 0.
IconElement DecisionHeightAlert = MakeIcon({
    .image = 0x6900,
    .position = {240, 130},
    .flags = TEB,
    .children = ChildrenOf<13>(),
    .failures = SharedFailureList,
    .callback = GetDecisionHeightAlertState,
    .stateCount = 2,
});

TextElement DecisionHeightText = EadiText({
    .position = {275, 329},
    .box = {51, 26},
    .children = ChildrenOf<14>(),
    .source = 1,
    .callback = UpdateDecisionHeightText,
    .maxChars = 3,
    .foreground = Cyan,
});

// Has no callback; UpdateDecisionHeightText writes "DH" here along with the number.
TextElement DecisionHeightLabel = EadiText({
    .position = {292, 312},
    .box = {24, 18},
    .children = ChildrenOf<15>(),
    .maxChars = 2,
    .foreground = White,
});

// Filled by RollCommand with "HDG", "NAV" or three blanks when the flight director is off.
TextElement FdModeText = EadiText({
    .position = {48, 62},
    .box = {33, 18},
    .children = ChildrenOf<16>(),
    .maxChars = 3,
    .foreground = Magenta,
});

SliderElement SlipBall = MakeSlider({
    .image = 0x6200,
    .position = {208, 373},
    .flags = TE,
    .children = ChildrenOf<17>(),
    .failures = SharedFailureList,
    .x = {.source = 69, .scale = 0.3},
});

TextElement MarkerText = EadiText({
    .position = {105, 315},
    .box = {24, 32},
    .children = ChildrenOf<18>(),
    .source = 354,
    .callback = UpdateMarkerLetter,
    .valueFunction = IdentityValue,
    .maxChars = 1,
    .foreground = Orange,
});

// The limit of 170 either way scales to 51.
SliderElement TurnPointer = MakeSlider({
    .image = 0x6700,
    .position = {207, 330},
    .flags = TE,
    .children = ChildrenOf<19>(),
    .failures = SharedFailureList,
    .x = {.source = 70, .callback = LimitTurnValue, .scale = 0.3},
});

// Written by UpdateRadioAltitude, which shows altitude only when the readout switch is on and the
// radio altitude is 2500 or more, and airspeed otherwise.
TextElement SpeedAltitudeReadout = EadiText({
    .position = {180, 16},
    .box = {64, 24},
    .children = ChildrenOf<20>(),
    .maxChars = 5,
    .foreground = Magenta,
});

TextElement RadioAltitudeLabel = EadiText({
    .position = {292, 38},
    .box = {25, 20},
    .children = ChildrenOf<21>(),
    .callback = RadioAltitudeLabelValue,
    .valueFunction = IdentityValue,
    .maxChars = 2,
    .foreground = White,
});

// The six Fma texts have neither source nor callback, so their content depends on text written
// into them. WriteText stops at maxChars, so a five-letter string would show its first four
// letters here.
TextElement FmaLateralSelected = EadiText({
    .position = {77, 16},
    .box = {44, 20},
    .children = ChildrenOf<22>(),
    .maxChars = 4,
    .foreground = White,
});

TextElement FmaLateralActive = EadiText({
    .position = {135, 16},
    .box = {44, 20},
    .children = ChildrenOf<23>(),
    .maxChars = 4,
    .foreground = Green,
});

TextElement FmaVerticalSelected = EadiText({
    .position = {245, 16},
    .box = {44, 20},
    .children = ChildrenOf<24>(),
    .maxChars = 3,
    .foreground = White,
});

TextElement FmaVerticalActive = EadiText({
    .position = {292, 16},
    .box = {44, 20},
    .children = ChildrenOf<25>(),
    .maxChars = 4,
    .foreground = Green,
});

TextElement FmaLateralArmed = EadiText({
    .position = {77, 37},
    .box = {44, 20},
    .children = ChildrenOf<26>(),
    .maxChars = 4,
    .foreground = White,
});

TextElement FmaVerticalArmed = EadiText({
    .position = {245, 38},
    .box = {30, 20},
    .children = ChildrenOf<27>(),
    .maxChars = 2,
    .foreground = White,
});

namespace {

// Only the root is listed; the other 26 elements are reached through the child lists.
ElementHeader* GaugeElements[] = {&BackgroundImage.header, nullptr};

}  // namespace

// ---- Mouse areas ----

MouseArea ModuleMouseAreas[] = {
    ParentArea(ParentAreaHelpId),
    ChildArea({.box = {385, 190, 40, 50},
               .cursor = CursorUpArrow,
               .events = LeftClick,
               .handler = OnUpClick}),
    ChildArea({.box = {385, 235, 40, 50},
               .cursor = CursorDownArrow,
               .events = LeftClick,
               .handler = OnDownClick}),
    ChildArea({.box = {5, 65, 40, 50},
               .cursor = CursorHand,
               .events = LeftClick,
               .handler = OnFdOnSwitch}),
    ChildArea({.box = {5, 125, 40, 50},
               .cursor = CursorHand,
               .events = LeftClick,
               .handler = OnFdHeadingSelectSwitch}),
    ChildArea({.box = {5, 185, 40, 50},
               .cursor = CursorHand,
               .events = LeftClick,
               .handler = OnAltitudeReadoutSwitch}),
    EndParentArea(),
    EndOfAreas(),
};
// One parent, five children, the parent's end and the end of the list.
static_assert(std::size(ModuleMouseAreas) == 8);

// ---- Gauge header and the instrument's work in the gauge routines ----

GaugeHeader ModuleGaugeHeader = MakeGaugeHeader({
    .name = "Vexo_EADI",
    .elements = GaugeElements,
    .size = 165,
});

// KillInstrument closes the shared view and mapping that InstallInstrument opened, and skips
// either one that is null, so a failed opening needs no special case.
const GaugeWork ModuleGaugeWork = {
    .afterInstall = InstallInstrument,
    .afterInitialize = RegisterStandaloneVariables,
    .beforeKill = KillInstrument,
};

// Serves texts whose callback has already written the characters, so the value passes through
// unchanged.
double IdentityValue(double value) { return value; }

// ---- Name map, made from the same tables ----

namespace {

#define EADI_ELEMENT_NAME(number, name, type, parent) {&name.header, #name},
const ElementName ElementNames[] = {EADI_ELEMENT_TABLE(EADI_ELEMENT_NAME)};
#undef EADI_ELEMENT_NAME

// The number is used directly as an index. Entry 0 is the parent area, so the children start at 1.
// The checks compare only counts, so reordering the mouse areas means reordering the area table to
// match.
#define EADI_AREA_NAME(number, name) {&ModuleMouseAreas[number], #name},
const AreaName AreaNames[] = {EADI_AREA_TABLE(EADI_AREA_NAME)};
#undef EADI_AREA_NAME

static_assert(std::size(ElementNames) == std::size(Tree));
static_assert(std::size(AreaNames) == 5, "five child areas, between the parent and its end");

}  // namespace

extern "C" {
// A const object at namespace scope has internal linkage in C++, so this extern declaration is
// needed for the map to be exported; the surrounding block keeps its name unmangled.
extern GAUGE_EXPORT const GaugeNameMap NameMap;
const GaugeNameMap NameMap = MakeNameMap(ElementNames, AreaNames);
}
