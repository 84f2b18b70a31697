// The attitude director's layout: element tree, text styles, mouse areas, gauge header, name map.
#include <array>
#include <string_view>

#include "eadi/callbacks.h"
#include "eadi/elements.h"
#include "frame/frame.h"

namespace {

// Every element carries this one failure list: failure key 8 with action 0, then the end entry.
const FailureEntry SharedFailureList[] = {{8, 0}, {0, 0}};

constexpr int32_t NoImage = -1;
constexpr uint32_t ParentAreaHelpId = 0xA505;

// Colours are 0x00BBGGRR.
constexpr uint32_t Cyan = 0xFFFF00;
constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Magenta = 0xFF00FF;
constexpr uint32_t Orange = 0x0080FF;
constexpr uint32_t Green = 0x00FF00;
constexpr uint32_t TextGround = 0x020302;  // background and highlight of every text

// Centred horizontally (1) and vertically (4), on a single line (32).
constexpr uint32_t CentredSingleLine = 37;
constexpr int32_t BoldWeight = 700;
constexpr int32_t DefaultCharSet = 1;

// ---- The tree, made from the element table ----

struct TreeRow {
  int number;
  int parent;
  ElementHeader* element;
  std::string_view name;
};

#define EADI_TREE_ROW(number, name, type, parent) {number, parent, &name.header, #name},
constexpr TreeRow Tree[] = {EADI_ELEMENT_TABLE(EADI_TREE_ROW)};
#undef EADI_TREE_ROW

constexpr bool TreeRowsAreInTreeOrder() {
  for (int row = 0; row < static_cast<int>(std::size(Tree)); ++row) {
    if (Tree[row].number != row + 1) return false;
    // A parent always comes before its children; only the root has none.
    if (Tree[row].parent >= Tree[row].number || (Tree[row].parent == 0) != (row == 0)) return false;
  }
  return true;
}

constexpr bool TreeNamesAreUnique() {
  for (size_t a = 0; a < std::size(Tree); ++a)
    for (size_t b = a + 1; b < std::size(Tree); ++b)
      if (Tree[a].name == Tree[b].name) return false;
  return true;
}

static_assert(std::size(Tree) == 27, "the attitude director has 27 elements");
static_assert(TreeRowsAreInTreeOrder());
static_assert(TreeNamesAreUnique());

constexpr size_t ChildCount(int parent) {
  size_t count = 0;
  for (const TreeRow& row : Tree) count += row.parent == parent;
  return count;
}

// The null-ended child list of element `parent`, its children in table order.
template <int parent>
constexpr std::array<ElementHeader*, ChildCount(parent) + 1> ChildList() {
  std::array<ElementHeader*, ChildCount(parent) + 1> list{};
  size_t next = 0;
  for (const TreeRow& row : Tree)
    if (row.parent == parent) list[next++] = row.element;
  return list;
}

template <int parent>
auto ChildListOf = ChildList<parent>();

// The child list of element `number` as its record refers to it, null for an element without
// children. Every element names its own number here, so no list can be left out.
template <int number>
constexpr ElementHeader** ChildrenOf() {
  if constexpr (ChildCount(number) == 0)
    return nullptr;
  else
    return ChildListOf<number>.data();
}

static_assert(ChildCount(9) == 8 && ChildCount(12) == 8);

// ---- Record makers: one call per element below ----

constexpr ElementHeader Header(ElementKind kind, int32_t image, GaugePoint position, uint32_t flags,
                               ElementHeader** children = nullptr, GaugePoint offset = {0, 0}) {
  return {kind,    image,    position,          {},    offset, &ModuleGaugeHeader,
          nullptr, children, SharedFailureList, flags, {}};
}

constexpr HostVariable Source(uint32_t id) { return {id, {}, {}, {}}; }

constexpr HostVariable NoSource = Source(0);

struct Axis {
  uint32_t source;
  ValueCallback callback;
  double scale;
};

constexpr Axis Still = {0, nullptr, 0.0};

constexpr SliderElement SliderAt(int32_t image, GaugePoint position, uint32_t flags,
                                 ElementHeader** children, Axis x, Axis y) {
  return {.header = Header(Slider, image, position, flags, children),
          .xSource = Source(x.source),
          .xCallback = x.callback,
          .xScale = x.scale,
          .zero = 0,
          .ySource = Source(y.source),
          .yCallback = y.callback,
          .yScale = y.scale,
          .host = {}};
}

constexpr IconElement IconAt(int32_t image, GaugePoint position, uint32_t flags,
                             ElementHeader** children, ValueCallback state, int32_t stateCount) {
  return {.header = Header(Icon, image, position, flags, children),
          .source = NoSource,
          .callback = state,
          .zero = {},
          .scale = 1.0,
          .offset = 0,
          .stateCount = stateCount,
          .host = {}};
}

struct TextStyle {
  GaugeSize box;
  uint32_t colour;
  int32_t maxChars;
};

constexpr TextElement TextAt(ElementHeader** children, GaugePoint position, TextStyle style,
                             uint32_t firstSource = 0, ValueCallback callback = nullptr,
                             ValueFunction valueFunction = nullptr) {
  return {.header = Header(Text, NoImage, position, Bright, children),
          .sources = {Source(firstSource), NoSource, NoSource},
          .host = {},
          .callback = callback,
          .zero = {},
          .valueFunction = valueFunction,
          .buffer = nullptr,
          .zero2 = 0,
          .box = style.box,
          .zero3 = {},
          .foreground = style.colour,
          .background = TextGround,
          .highlight = TextGround,
          .host2 = {},
          .fontName = "Arial",
          .fontWeight = BoldWeight,
          .charSet = DefaultCharSet,
          .drawTextFormat = CentredSingleLine,
          .maxChars = style.maxChars,
          .host3 = {}};
}

constexpr uint32_t T = Transparent;
constexpr uint32_t TB = Transparent | Bright;
constexpr uint32_t TE = Transparent | Erase;
constexpr uint32_t TEB = Transparent | Erase | Bright;

}  // namespace

// ---- The elements, in tree order ----

StaticImageElement BackgroundImage = {
    .header = Header(StaticImage, 0x1000, {0, 0}, T, ChildrenOf<1>()),
    .image = nullptr,
    .host = {}};

SpriteElement AttitudeSphere = {
    .header = Header(Sprite, 0x2000, {0, 0}, TB, ChildrenOf<2>(), {216, 188}),
    .x = {NoSource, nullptr, 0.0},
    .y = {Source(78), LimitSpherePitch, 2.0},
    .rotation = {Source(80), nullptr, -1.0},
    .textureScaleX = 0.5f,
    .textureScaleY = 0.5f,
    .words = {1, 1},
    .host = {}};

NeedleElement BankPointer = {
    .header = Header(Needle, 0x1010, {216, 188}, TEB, ChildrenOf<3>(), {-100, 9}),
    .source = Source(80),
    .callback = BankPointerAngle,
    .words = {0, 0, 0, 1, 1},
    .host = {}};

SliderElement SpeedDeviationPointer = SliderAt(0x1700, {50, 175}, TEB, ChildrenOf<4>(),
                                               {116, nullptr, 0.0}, {61, SpeedDeviationValue, 6.0});

IconElement LocalizerScale =
    IconAt(0x3500, {104, 295}, TB, ChildrenOf<5>(), GetLocalizerScaleState, 2);

SliderElement GlideSlopePointer =
    SliderAt(0x1600, {353, 168}, TEB, ChildrenOf<6>(), Still, {41, nullptr, 0.8});

// The state count says 3, yet only states 0 and 1 are ever chosen.
IconElement GlideSlopeScale =
    IconAt(0x3800, {343, 85}, TEB, ChildrenOf<7>(), GetGlideSlopeScaleState, 3);

SliderElement FdRollBar =
    SliderAt(0x5000, {212, 118}, TEB, ChildrenOf<8>(), {81, RollCommand, 2.0}, Still);

SliderElement FdPitchBar =
    SliderAt(0x4000, {114, 184}, TEB, ChildrenOf<9>(), Still, {74, PitchCommand, -4.0});

TextElement RadioAltitudeText =
    TextAt(ChildrenOf<10>(), {314, 38}, {{64, 25}, Cyan, 4}, 1, UpdateRadioAltitude, IdentityValue);

SliderElement RisingRunway = SliderAt(0x6100, {184, 198}, TEB, ChildrenOf<11>(),
                                      {40, LimitRunwayDeviation, 2.1}, {0, RunwayHeight, 0.45});

StaticImageElement LowerBezelImage = {
    .header = Header(StaticImage, 0x7000, {0, 312}, T, ChildrenOf<12>()),
    .image = nullptr,
    .host = {}};

IconElement DecisionHeightAlert =
    IconAt(0x6900, {240, 130}, TEB, ChildrenOf<13>(), GetDecisionHeightAlertState, 2);

TextElement DecisionHeightText =
    TextAt(ChildrenOf<14>(), {275, 329}, {{51, 26}, Cyan, 3}, 1, UpdateDecisionHeightText);

TextElement DecisionHeightLabel = TextAt(ChildrenOf<15>(), {292, 312}, {{24, 18}, White, 2});

TextElement FdModeText = TextAt(ChildrenOf<16>(), {48, 62}, {{33, 18}, Magenta, 3});

SliderElement SlipBall =
    SliderAt(0x6200, {208, 373}, TE, ChildrenOf<17>(), {69, nullptr, 0.3}, Still);

TextElement MarkerText = TextAt(ChildrenOf<18>(), {105, 315}, {{24, 32}, Orange, 1}, 354,
                                UpdateMarkerLetter, IdentityValue);

SliderElement TurnPointer =
    SliderAt(0x6700, {207, 330}, TE, ChildrenOf<19>(), {70, LimitTurnValue, 0.3}, Still);

TextElement SpeedAltitudeReadout = TextAt(ChildrenOf<20>(), {180, 16}, {{64, 24}, Magenta, 5});

TextElement RadioAltitudeLabel = TextAt(ChildrenOf<21>(), {292, 38}, {{25, 20}, White, 2}, 0,
                                        RadioAltitudeLabelValue, IdentityValue);

TextElement FmaLateralSelected = TextAt(ChildrenOf<22>(), {77, 16}, {{44, 20}, White, 4});

TextElement FmaLateralActive = TextAt(ChildrenOf<23>(), {135, 16}, {{44, 20}, Green, 4});

TextElement FmaVerticalSelected = TextAt(ChildrenOf<24>(), {245, 16}, {{44, 20}, White, 3});

TextElement FmaVerticalActive = TextAt(ChildrenOf<25>(), {292, 16}, {{44, 20}, Green, 4});

TextElement FmaLateralArmed = TextAt(ChildrenOf<26>(), {77, 37}, {{44, 20}, White, 4});

TextElement FmaVerticalArmed = TextAt(ChildrenOf<27>(), {245, 38}, {{30, 20}, White, 2});

namespace {

ElementHeader* GaugeElements[] = {&BackgroundImage.header, nullptr};

}  // namespace

// ---- Mouse areas ----

MouseArea ModuleMouseAreas[] = {
    {Parent, {0, 0, 0, 0}, CursorNone, ParentAreaHelpId, 0, 0, nullptr, 0},
    {Child, {385, 190, 40, 50}, CursorUpArrow, 0, LeftClick, 0, OnUpClick, 0},
    {Child, {385, 235, 40, 50}, CursorDownArrow, 0, LeftClick, 0, OnDownClick, 0},
    {Child, {5, 65, 40, 50}, CursorHand, 0, LeftClick, 0, OnFdOnSwitch, 0},
    {Child, {5, 125, 40, 50}, CursorHand, 0, LeftClick, 0, OnFdHeadingSelectSwitch, 0},
    {Child, {5, 185, 40, 50}, CursorHand, 0, LeftClick, 0, OnAltitudeReadoutSwitch, 0},
    {EndParent, {0, 0, 0, 0}, CursorNone, 0, 0, 0, nullptr, 0},
    {EndOfList, {0, 0, 0, 0}, CursorNone, 0, 0, 0, nullptr, 0},
};
static_assert(std::size(ModuleMouseAreas) == 8);

// ---- Gauge header and the instrument's work in the gauge routines ----

// Version, gauge name, element list, the frame's routines, a zero word, size, ten zero words.
GaugeHeader ModuleGaugeHeader = {
    GaugeVersion, "Vexo_EADI", GaugeElements, GAUGE_HEADER_ROUTINES, 0, 165, {},
};

const GaugeWork ModuleGaugeWork = {
    .afterInstall = InstallInstrument,
    .afterInitialize = RegisterStandaloneVariables,
    .beforeKill = KillInstrument,
};

double IdentityValue(double value) { return value; }

// ---- Name map, made from the same tables ----

namespace {

#define EADI_ELEMENT_NAME(number, name, type, parent) {&name.header, #name},
const ElementName ElementNames[] = {EADI_ELEMENT_TABLE(EADI_ELEMENT_NAME)};
#undef EADI_ELEMENT_NAME

#define EADI_AREA_NAME(number, name) {&ModuleMouseAreas[number], #name},
const AreaName AreaNames[] = {EADI_AREA_TABLE(EADI_AREA_NAME)};
#undef EADI_AREA_NAME

static_assert(std::size(ElementNames) == std::size(Tree));
static_assert(std::size(AreaNames) == 5, "five child areas, between the parent and its end");

}  // namespace

extern "C" {
extern GAUGE_EXPORT const GaugeNameMap NameMap;
const GaugeNameMap NameMap = {ElementNames, static_cast<int32_t>(std::size(ElementNames)),
                              AreaNames, static_cast<int32_t>(std::size(AreaNames))};
}
