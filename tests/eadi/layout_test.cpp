// SPDX-License-Identifier: MIT
// The attitude director's records as the host finds them: tree, texts, sources, areas, header.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/eadi/eadi_fixture.h"

namespace eadi_test {
namespace {

// Compares the records of the loaded module with tables of expected values, field by field. Tree
// rows are matched by position in a walk from the root, while the text and axis rows are looked up
// by name through the module's name map. The records are examined before install, since the host
// fills in text buffers at that point. The mouse-area test is the exception and places the gauge,
// because the area list reaches the host during install.
class LayoutTest : public EadiTest {
 protected:
  void SetUp() override {
    EadiTest::SetUp();
    // Loads the module without calling install or initialize, so the records still hold what the
    // module itself put in them.
    panel_ = std::make_unique<FakePanel>(EADI_MODULE_PATH);
  }

  std::string NameOf(const ElementHeader* element) const {
    // Searches by address, the reverse of the panel's own lookup. An element absent from the map
    // gives "?", which makes the row's comparison fail instead of throwing.
    for (int i = 0; i < Panel().Names()->elementCount; ++i)
      if (Panel().Names()->elements[i].element == element) return Panel().Names()->elements[i].name;
    return "?";
  }
  // NameOf is const and the base class has just a non-const accessor. Declaring this overload
  // hides the base one, so the non-const form is repeated below.
  const FakePanel& Panel() const { return *panel_; }
  FakePanel& Panel() { return *panel_; }

  template <typename Record>
  const Record& As(const std::string& name) {
    // Unchecked cast: the name must belong to an element of this record type, or unrelated memory
    // is compared. An unknown name throws in the lookup.
    return *reinterpret_cast<const Record*>(Panel().Element(name));
  }
};

// One element as the walk must find it; a row's place in the table is part of what is tested.
struct TreeRow {
  const char* name;
  int32_t kind;
  // The texts have no bitmap and carry -1 here.
  int32_t image;
  GaugePoint position;
  GaugePoint offset;
  uint32_t flags;
  // The parent's name, or an empty string for the root, which has none.
  const char* parent;
};

constexpr uint32_t T = Transparent, E = Erase, B = Bright;

// Rows stand in the order of the walk, a parent before its children. The first 12 form a chain,
// each the child of the one above, down to LowerBezelImage. Its 8 children follow, and then the 7
// remaining children of FdPitchBar, which come late because the whole branch below
// RadioAltitudeText is visited first. Moving a row without moving the element breaks the test at
// that position.
const TreeRow Tree[] = {
    {"BackgroundImage", StaticImage, 0x1000, {0, 0}, {0, 0}, T, ""},
    {"AttitudeSphere", Sprite, 0x2000, {0, 0}, {216, 188}, T | B, "BackgroundImage"},
    {"BankPointer", Needle, 0x1010, {216, 188}, {-100, 9}, T | E | B, "AttitudeSphere"},
    {"SpeedDeviationPointer", Slider, 0x1700, {50, 175}, {0, 0}, T | E | B, "BankPointer"},
    {"LocalizerScale", Icon, 0x3500, {104, 295}, {0, 0}, T | B, "SpeedDeviationPointer"},
    {"GlideSlopePointer", Slider, 0x1600, {353, 168}, {0, 0}, T | E | B, "LocalizerScale"},
    {"GlideSlopeScale", Icon, 0x3800, {343, 85}, {0, 0}, T | E | B, "GlideSlopePointer"},
    {"FdRollBar", Slider, 0x5000, {212, 118}, {0, 0}, T | E | B, "GlideSlopeScale"},
    {"FdPitchBar", Slider, 0x4000, {114, 184}, {0, 0}, T | E | B, "FdRollBar"},
    {"RadioAltitudeText", Text, -1, {314, 38}, {0, 0}, B, "FdPitchBar"},
    {"RisingRunway", Slider, 0x6100, {184, 198}, {0, 0}, T | E | B, "RadioAltitudeText"},
    {"LowerBezelImage", StaticImage, 0x7000, {0, 312}, {0, 0}, T, "RisingRunway"},
    {"DecisionHeightAlert", Icon, 0x6900, {240, 130}, {0, 0}, T | E | B, "LowerBezelImage"},
    {"DecisionHeightText", Text, -1, {275, 329}, {0, 0}, B, "LowerBezelImage"},
    {"DecisionHeightLabel", Text, -1, {292, 312}, {0, 0}, B, "LowerBezelImage"},
    {"FdModeText", Text, -1, {48, 62}, {0, 0}, B, "LowerBezelImage"},
    {"SlipBall", Slider, 0x6200, {208, 373}, {0, 0}, T | E, "LowerBezelImage"},
    {"MarkerText", Text, -1, {105, 315}, {0, 0}, B, "LowerBezelImage"},
    {"TurnPointer", Slider, 0x6700, {207, 330}, {0, 0}, T | E, "LowerBezelImage"},
    {"SpeedAltitudeReadout", Text, -1, {180, 16}, {0, 0}, B, "LowerBezelImage"},
    {"RadioAltitudeLabel", Text, -1, {292, 38}, {0, 0}, B, "FdPitchBar"},
    {"FmaLateralSelected", Text, -1, {77, 16}, {0, 0}, B, "FdPitchBar"},
    {"FmaLateralActive", Text, -1, {135, 16}, {0, 0}, B, "FdPitchBar"},
    {"FmaVerticalSelected", Text, -1, {245, 16}, {0, 0}, B, "FdPitchBar"},
    {"FmaVerticalActive", Text, -1, {292, 16}, {0, 0}, B, "FdPitchBar"},
    {"FmaLateralArmed", Text, -1, {77, 37}, {0, 0}, B, "FdPitchBar"},
    {"FmaVerticalArmed", Text, -1, {245, 38}, {0, 0}, B, "FdPitchBar"},
};

void Walk(const ElementHeader* element, const ElementHeader* parent,
          std::vector<std::pair<const ElementHeader*, const ElementHeader*>>& order) {
  // Recorded before the children, which gives the same order in which the test host installs and
  // evaluates elements. The parent is noted here as it is at hand in the recursion.
  order.emplace_back(element, parent);
  // Leaves may have a null child list; other lists end with a null pointer.
  if (element->children)
    for (ElementHeader** child = element->children; *child; ++child) Walk(*child, element, order);
}

TEST_F(LayoutTest, TreeHoldsTheElementsInDrawingOrderWithTheirFields) {
  const GaugeHeader* header = Panel().Header();
  // Stops the test before the walk would follow a null root.
  ASSERT_NE(header->elements[0], nullptr);
  EXPECT_EQ(header->elements[1], nullptr) << "the element list holds only the root";

  std::vector<std::pair<const ElementHeader*, const ElementHeader*>> order;
  Walk(header->elements[0], nullptr, order);
  // The loop below indexes the table with the walk's positions, so a difference in length has to
  // end the test here.
  ASSERT_EQ(order.size(), std::size(Tree));
  // With equal counts and a matching name at each position, the name map can hold no extra
  // element.
  ASSERT_EQ(Panel().Names()->elementCount, static_cast<int32_t>(std::size(Tree)));

  // The contents of the root's list are checked once here; in the loop the other elements need
  // just the same address.
  const FailureEntry* sharedFailures = order[0].first->failures;
  ASSERT_NE(sharedFailures, nullptr);
  EXPECT_EQ(sharedFailures[0].key, 8u);
  EXPECT_EQ(sharedFailures[0].action, 0u);
  EXPECT_EQ(sharedFailures[1].key, 0u);

  for (size_t i = 0; i < order.size(); ++i) {
    const TreeRow& row = Tree[i];
    const ElementHeader* element = order[i].first;
    SCOPED_TRACE(row.name);
    EXPECT_EQ(NameOf(element), row.name) << "tree position " << i + 1;
    // The root is recorded with a null parent, which must not be looked up.
    EXPECT_EQ(order[i].second ? NameOf(order[i].second) : "", row.parent);
    EXPECT_EQ(element->kind, row.kind);
    EXPECT_EQ(element->imageId, row.image);
    EXPECT_EQ(element->position.x, row.position.x);
    EXPECT_EQ(element->position.y, row.position.y);
    EXPECT_EQ(element->offset.x, row.offset.x);
    EXPECT_EQ(element->offset.y, row.offset.y);
    EXPECT_EQ(element->flags, row.flags) << "no element starts hidden";
    EXPECT_EQ(element->gauge, header);
    EXPECT_EQ(element->failures, sharedFailures) << "one failure list for every element";
    // The combined value is 0 when both words are 0.
    EXPECT_EQ(element->reserved[0] | element->reserved[1], 0u);
  }
}

// The fields in which the texts differ; what they have in common is checked in the test itself.
struct TextRow {
  const char* name;
  GaugeSize box;
  uint32_t colour;
  // Does not count the terminator: the test host allocates one character more.
  int32_t maxChars;
  // Id 0 means that no variable feeds the text, and the test host then supplies 0.
  uint32_t firstSource;
  // Callback and value function are tested apart, as DecisionHeightText has the first without the
  // second.
  bool callback;
  bool valueFunction;
};

// Looked up by name, so the order is free here, unlike in the tree table. The 13 rows cover the
// texts of the tree; a new text needs a row in both tables.
const TextRow Texts[] = {
    {"RadioAltitudeText", {64, 25}, 0xFFFF00, 4, 1, true, true},
    {"DecisionHeightText", {51, 26}, 0xFFFF00, 3, 1, true, false},
    {"DecisionHeightLabel", {24, 18}, 0xFFFFFF, 2, 0, false, false},
    {"FdModeText", {33, 18}, 0xFF00FF, 3, 0, false, false},
    {"MarkerText", {24, 32}, 0x0080FF, 1, 354, true, true},
    {"SpeedAltitudeReadout", {64, 24}, 0xFF00FF, 5, 0, false, false},
    {"RadioAltitudeLabel", {25, 20}, 0xFFFFFF, 2, 0, true, true},
    {"FmaLateralSelected", {44, 20}, 0xFFFFFF, 4, 0, false, false},
    {"FmaLateralActive", {44, 20}, 0x00FF00, 4, 0, false, false},
    {"FmaVerticalSelected", {44, 20}, 0xFFFFFF, 3, 0, false, false},
    {"FmaVerticalActive", {44, 20}, 0x00FF00, 4, 0, false, false},
    {"FmaLateralArmed", {44, 20}, 0xFFFFFF, 4, 0, false, false},
    {"FmaVerticalArmed", {30, 20}, 0xFFFFFF, 2, 0, false, false},
};

TEST_F(LayoutTest, TextsShareOneStyleAndCarryTheirOwnBoxColourAndLength) {
  for (const TextRow& row : Texts) {
    SCOPED_TRACE(row.name);
    const TextElement& text = As<TextElement>(row.name);
    EXPECT_EQ(text.box.width, row.box.width);
    EXPECT_EQ(text.box.height, row.box.height);
    EXPECT_EQ(text.foreground, row.colour);
    EXPECT_EQ(text.maxChars, row.maxChars);
    EXPECT_EQ(text.sources[0].id, row.firstSource);
    // The second and third source are unused in these texts, and one comparison covers both ids.
    EXPECT_EQ(text.sources[1].id | text.sources[2].id, 0u);
    EXPECT_EQ(text.callback != nullptr, row.callback);
    EXPECT_EQ(text.valueFunction != nullptr, row.valueFunction);
    if (text.valueFunction) {
      // The function must return its argument unchanged. A negative fraction reveals a clamp at 0,
      // a lost sign or a cut to whole numbers, and -3.25 has an exact binary form, so plain
      // equality works.
      EXPECT_EQ(text.valueFunction(-3.25), -3.25);
    }
    EXPECT_EQ(text.background, 0x020302u);
    EXPECT_EQ(text.highlight, 0x020302u);
    // Compares the characters, so the texts need not share one string.
    EXPECT_STREQ(text.fontName, "Arial");
    EXPECT_EQ(text.fontWeight, 700);
    EXPECT_EQ(text.charSet, 1);
    EXPECT_EQ(text.drawTextFormat, 37u);
    // Holds before install alone: after that the host has stored its own buffer here.
    EXPECT_EQ(text.buffer, nullptr) << "the host provides the buffer";
  }
}

// One axis of a slider or sprite. The axis is named by text because the two record types keep
// their axes in different fields.
struct AxisRow {
  const char* element;
  const char* axis;
  uint32_t source;
  // Without a callback the source's own value moves the image.
  bool callback;
  double scale;
};

// Source 0 without a callback is an axis that stays at 0, as both axes of a pointer rarely move.
// RisingRunway's y has source 0 with a callback, so its value comes from the callback alone. The
// rotation row applies to the sprite, since sliders have no such axis.
const AxisRow Axes[] = {
    {"AttitudeSphere", "x", 0, false, 0},
    {"AttitudeSphere", "y", 78, true, 2},
    {"AttitudeSphere", "rotation", 80, false, -1},
    {"SpeedDeviationPointer", "x", 116, false, 0},
    {"SpeedDeviationPointer", "y", 61, true, 6},
    {"GlideSlopePointer", "x", 0, false, 0},
    {"GlideSlopePointer", "y", 41, false, 0.8},
    {"FdRollBar", "x", 81, true, 2},
    {"FdRollBar", "y", 0, false, 0},
    {"FdPitchBar", "x", 0, false, 0},
    {"FdPitchBar", "y", 74, true, -4},
    {"RisingRunway", "x", 40, true, 2.1},
    {"RisingRunway", "y", 0, true, 0.45},
    {"SlipBall", "x", 69, false, 0.3},
    {"SlipBall", "y", 0, false, 0},
    {"TurnPointer", "x", 70, true, 0.3},
    {"TurnPointer", "y", 0, false, 0},
};

TEST_F(LayoutTest, MovingImagesHaveTheirSourcesCallbacksAndScales) {
  for (const AxisRow& row : Axes) {
    SCOPED_TRACE(std::string(row.element) + " " + row.axis);
    const ElementHeader* element = Panel().Element(row.element);
    const HostVariable* source;
    ValueCallback callback;
    double scale;
    // Anything that is not a sprite is read as a slider below, so the table must not name elements
    // of another kind.
    if (element->kind == Sprite) {
      const auto& sprite = *reinterpret_cast<const SpriteElement*>(element);
      // A name other than x or y selects the rotation, so a misspelt axis would be compared with
      // the wrong data.
      const SpriteAxis& axis = std::string(row.axis) == "x"   ? sprite.x
                               : std::string(row.axis) == "y" ? sprite.y
                                                              : sprite.rotation;
      source = &axis.source, callback = axis.callback, scale = axis.scale;
    } else {
      const auto& slider = *reinterpret_cast<const SliderElement*>(element);
      // For a slider a name other than x means y.
      const bool x = std::string(row.axis) == "x";
      source = x ? &slider.xSource : &slider.ySource;
      callback = x ? slider.xCallback : slider.yCallback;
      scale = x ? slider.xScale : slider.yScale;
      EXPECT_EQ(slider.zero, 0u);
    }
    EXPECT_EQ(source->id, row.source);
    EXPECT_EQ(callback != nullptr, row.callback);
    // Exact comparison works because the scale is stored, not computed. It also catches a loss of
    // precision: 0.8 kept as a float would come back as about 0.80000001 and fail.
    EXPECT_EQ(scale, row.scale);
  }

  const auto& sphere = As<SpriteElement>("AttitudeSphere");
  EXPECT_EQ(sphere.textureScaleX, 0.5f);
  EXPECT_EQ(sphere.textureScaleY, 0.5f);
  EXPECT_EQ(sphere.words[0], 1u);
  EXPECT_EQ(sphere.words[1], 1u);

  const auto& pointer = As<NeedleElement>("BankPointer");
  EXPECT_EQ(pointer.source.id, 80u);
  EXPECT_NE(pointer.callback, nullptr);
  const int32_t words[] = {0, 0, 0, 1, 1};
  // Compares 20 bytes, five 32-bit words, in one step; a failure therefore does not say which word
  // differs.
  EXPECT_EQ(std::memcmp(pointer.words, words, sizeof words), 0);

  const struct {
    const char* name;
    int32_t stateCount;
  } icons[] = {{"LocalizerScale", 2}, {"GlideSlopeScale", 3}, {"DecisionHeightAlert", 2}};
  for (const auto& row : icons) {
    SCOPED_TRACE(row.name);
    const auto& icon = As<IconElement>(row.name);
    // With no source variable, the icon's state is decided by its callback.
    EXPECT_EQ(icon.source.id, 0u);
    EXPECT_NE(icon.callback, nullptr);
    // Scale 1 and offset 0 leave the callback's result as it is: the test host computes 2 * 1 + 0
    // = 2.
    EXPECT_EQ(icon.scale, 1.0);
    EXPECT_EQ(icon.offset, 0);
    EXPECT_EQ(icon.stateCount, row.stateCount);
  }
}

TEST_F(LayoutTest, MouseAreasOpenWithTheParentAndNameTheFiveChildren) {
  // The expected list with its framing records: a parent, five children, the end of the parent and
  // the end of the list, 8 entries together.
  const struct {
    int32_t type;
    GaugeBox box;
    int32_t cursor;
    uint32_t helpId;
    uint32_t mask;
    const char* name;
  } areas[] = {
      {Parent, {0, 0, 0, 0}, CursorNone, 0xA505, 0, ""},
      {Child, {385, 190, 40, 50}, CursorUpArrow, 0, LeftClick, "UpClickArea"},
      {Child, {385, 235, 40, 50}, CursorDownArrow, 0, LeftClick, "DownClickArea"},
      {Child, {5, 65, 40, 50}, CursorHand, 0, LeftClick, "FdOnSwitchArea"},
      {Child, {5, 125, 40, 50}, CursorHand, 0, LeftClick, "FdHeadingSelectSwitchArea"},
      {Child, {5, 185, 40, 50}, CursorHand, 0, LeftClick, "AltitudeReadoutSwitchArea"},
      {EndParent, {0, 0, 0, 0}, CursorNone, 0, 0, ""},
      {EndOfList, {0, 0, 0, 0}, CursorNone, 0, 0, ""},
  };
  // Install is what hands the list to the host; before it the panel's pointer is null. The
  // handlers called below also need a placed gauge.
  Place();
  const MouseArea* list = Panel().MouseAreas();
  ASSERT_NE(list, nullptr);
  // The name map covers the five clickable children, not the three framing records.
  ASSERT_EQ(Panel().Names()->areaCount, 5);
  // Reads as many records as are expected and does not search for the end mark, so a list of the
  // wrong length shows up as a wrong type.
  for (size_t i = 0; i < std::size(areas); ++i) {
    SCOPED_TRACE(i);
    const MouseArea& area = list[i];
    EXPECT_EQ(area.type, areas[i].type);
    EXPECT_EQ(area.box.x, areas[i].box.x);
    EXPECT_EQ(area.box.y, areas[i].box.y);
    EXPECT_EQ(area.box.width, areas[i].box.width);
    EXPECT_EQ(area.box.height, areas[i].box.height);
    EXPECT_EQ(area.cursor, areas[i].cursor);
    EXPECT_EQ(area.helpId, areas[i].helpId);
    EXPECT_EQ(area.eventMask, areas[i].mask);
    EXPECT_EQ(area.eventId, 0u);
    EXPECT_EQ(area.zero, 0u);
    // Framing records must have no handler, and children must have one.
    EXPECT_EQ(area.handler != nullptr, area.type == Child);
    if (area.type == Child) {
      // The name map has to point into the list the host received; a copy with equal contents
      // would fail.
      EXPECT_EQ(Panel().Area(areas[i].name), &area);
      // The point lies outside the child's box. The handler is called directly, so no hit test
      // rejects it and it must still return 0.
      GaugePoint point = {0, 0};
      EXPECT_EQ(area.handler(&point, LeftClick), 0) << "every handler returns 0";
    }
  }
}

TEST_F(LayoutTest, HeaderLinkageAndImportRecordDescribeTheOneGauge) {
  const GaugeHeader* header = Panel().Header();
  EXPECT_EQ(header->version, 610);
  EXPECT_STREQ(header->name, "Vexo_EADI");
  EXPECT_EQ(header->size, 165u);
  EXPECT_EQ(header->zero, 0u);
  for (uint32_t word : header->zero2) EXPECT_EQ(word, 0u);
  // These five share one signature and fit in one list; install and generate take an extra
  // argument, so they are checked separately below.
  for (auto routine :
       {header->query, header->initialize, header->update, header->draw, header->kill})
    EXPECT_NE(routine, nullptr);
  EXPECT_NE(header->install, nullptr);
  EXPECT_NE(header->generate, nullptr);

  const ModuleLinkage* linkage = Panel().Linkage();
  EXPECT_EQ(linkage->moduleId, 0x13);
  // The linkage must lead to the very header the panel drives, and the null entry after it shows
  // that the module offers one gauge.
  EXPECT_EQ(linkage->gauges[0], header);
  EXPECT_EQ(linkage->gauges[1], nullptr);
}

}  // namespace
}  // namespace eadi_test
