// SPDX-License-Identifier: MIT
// Evaluation through the probe gauge: sources, callbacks, value functions, hidden flags, icon
// states, typed variable reads, drawn pixels and mouse dispatch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_support.h"

namespace panel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

class ProbeGauge : public ::testing::Test {
 protected:
  ProbeGauge() : panel(test::TestOptions()), gauge(panel.Load(test::kProbeGauge.string())) {}

  const TreeEntry& Element(const char* name) { return gauge.Library().Tree().Resolve(name); }
  const DrawnValues& Drawn(const char* name) { return gauge.State(Element(name)).values; }
  std::string TextOf(const char* name) { return gauge.TextOf(Element(name)); }
  std::vector<SentEvent> Events() { return panel.Events(); }

  Panel panel;
  Gauge& gauge;
};

TEST_F(ProbeGauge, CallbackResultsAndSourceValuesAreWhatIsDrawn) {
  panel.Variables().Set(80, 15);
  panel.Variables().Set(61, 5);
  panel.Variables().Set(69, -4);
  panel.Pass();
  EXPECT_EQ(Drawn("Dial").angle, 30);  // its callback doubles the source
  EXPECT_EQ(Drawn("Bar").x, 5);        // no x callback: the source's value
  EXPECT_EQ(Drawn("Bar").y, 3);        // a callback on a source without a variable still runs
  const DrawnValues& ball = Drawn("#11");
  EXPECT_EQ(ball.x, -4);
  EXPECT_EQ(ball.y, -2.5);
  EXPECT_EQ(ball.rotation, 15);
}

TEST_F(ProbeGauge, TextCallbackGetsItsFirstSourceAndTheValueFunctionItsResult) {
  panel.Pass();
  EXPECT_EQ(TextOf("Readout"), "src0");
  EXPECT_EQ(TextOf("Echo"), "42.5");
}

// Low ids sit in a table, others are hashed: the ids on either side of the line keep their own
// values, set directly or read through a bound record.
TEST(VariableSlots, IdsAtTheEdgeOfTheDirectTableKeepTheirOwnValues) {
  VariableStore variables;
  const uint32_t ids[] = {0, 1, 510, 511, 512, 513, 1023, 1024, 0xFFFFFFFF};
  for (size_t i = 0; i < std::size(ids); ++i) variables.Set(ids[i], 100.0 + i);
  for (size_t i = 0; i < std::size(ids); ++i) {
    EXPECT_EQ(variables.Value(ids[i]), 100.0 + i) << "id " << ids[i];
    EXPECT_EQ(variables.All().at(ids[i]), 100.0 + i) << "id " << ids[i];
    HostVariable record{ids[i], {}, {}, {}};
    variables.Bind(record);
    variables.Fill(record);
    EXPECT_EQ(VariableNumber(record), 100.0 + i) << "bound id " << ids[i];
  }
  // A record bound before its variable is first set reads it once set.
  HostVariable early{514, {}, {}, {}};
  variables.Bind(early);
  variables.Set(514, 7);
  variables.Fill(early);
  EXPECT_EQ(VariableNumber(early), 7);
}

TEST_F(ProbeGauge, EveryTextSourceIsFilledForTheCallback) {
  panel.Variables().Set(61, 3);
  panel.Variables().Set(65, 9);
  panel.Pass();
  EXPECT_EQ(TextOf("Pair"), "3 9");
  panel.Variables().Set(65, -4);
  panel.Pass();
  EXPECT_EQ(TextOf("Pair"), "3 -4");
}

// Rebound's callback points its source from 65 to 66 after the first pass.
TEST_F(ProbeGauge, ASourceTheGaugePointsAtAnotherVariableReadsThatOneFromTheNextPass) {
  panel.Variables().Set(65, 5);
  panel.Variables().Set(66, 7);
  panel.Pass();
  EXPECT_EQ(TextOf("Rebound"), "5");
  panel.Pass();
  EXPECT_EQ(TextOf("Rebound"), "7");
  panel.Variables().Set(66, 8);
  panel.Pass();
  EXPECT_EQ(TextOf("Rebound"), "8");
}

TEST_F(ProbeGauge, HiddenCountsAsTheUpdateLeftItOnBothSidesInTreeOrder) {
  panel.Pass();
  EXPECT_FALSE(Drawn("Early").hidden);
  EXPECT_FALSE(Drawn("Late").hidden);
  // Bar's callback hides Early, drawn before it, and Late, drawn after it, in the same pass.
  panel.Variables().Set(103, 1);
  panel.Pass();
  EXPECT_TRUE(Drawn("Early").hidden);
  EXPECT_TRUE(Drawn("Late").hidden);
  EXPECT_FALSE(Drawn("Bar").hidden);
  panel.Variables().Set(103, 0);
  panel.Pass();
  EXPECT_FALSE(Drawn("Early").hidden);
  EXPECT_FALSE(Drawn("Late").hidden);
}

TEST_F(ProbeGauge, IconStatesAreScaledTruncatedAndHeldToTheirCount) {
  // Lamp: scale 1, offset 0, three states, callback returns the source. Stepped: scale 2,
  // offset 1, four states, no callback.
  struct Case {
    double value;
    int32_t lamp;
    int32_t stepped;
  } cases[] = {
      {0, 0, 1},    {0.99, 0, 2},      {1, 1, 3},          {1.5, 1, 3},
      {2.9, 2, 3},  {5, 2, 3},         {-0.4, 0, 0},       {-1, 0, 0},
      {kNaN, 0, 0}, {kInfinity, 2, 3}, {-kInfinity, 0, 0}, {1e300, 2, 3},
  };
  for (const Case& c : cases) {
    panel.Variables().Set(41, c.value);
    panel.Pass();
    EXPECT_EQ(Drawn("Lamp").state, c.lamp) << "value " << c.value;
    EXPECT_EQ(Drawn("Stepped").state, c.stepped) << "value " << c.value;
  }
}

TEST_F(ProbeGauge, FlagVariablesAreReadAsAWordWithTheRestOfThePlaceZero) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0x48, "00000048 clean"}, {0x8, "00000008 clean"},  {4294967295.0, "FFFFFFFF clean"},
      {-1, "FFFFFFFF clean"},   {72.9, "00000048 clean"}, {kNaN, "00000000 clean"},
      {1e20, "00000000 clean"},
  };
  for (const Case& c : cases) {
    panel.Variables().Set(46, c.value);
    panel.Pass();
    EXPECT_EQ(TextOf("FlagWord"), c.text) << "value " << c.value;
  }
}

TEST_F(ProbeGauge, SlidersAreDrawnDisplacedByValueTimesScale) {
  const uint32_t red = 0xFFFF0000u, backdrop = 0xFF0A141Eu;
  struct Case {
    double x;
    int32_t left;
  } cases[] = {{0, 2}, {5, 7}, {5.4, 7}, {-2, 0}};
  for (const Case& c : cases) {
    panel.Variables().Set(61, c.x);
    panel.Pass();
    const Framebuffer frame = panel.Picture(gauge);
    ASSERT_EQ(frame.width, 20);
    // Bar is 2x2 at (2, 4) moved by (x × 1, 3 × 1).
    EXPECT_EQ(frame.At(c.left, 7), red) << "x " << c.x;
    EXPECT_EQ(frame.At(c.left + 1, 8), red) << "x " << c.x;
    if (c.left > 0) {
      EXPECT_EQ(frame.At(c.left - 1, 7), backdrop) << "x " << c.x;
    }
    EXPECT_EQ(frame.At(c.left + 2, 7), backdrop) << "x " << c.x;
    EXPECT_EQ(frame.At(c.left, 6), backdrop) << "x " << c.x;
  }
}

TEST_F(ProbeGauge, HiddenElementsAreNotDrawn) {
  const uint32_t red = 0xFFFF0000u, backdrop = 0xFF0A141Eu;
  panel.Pass();
  EXPECT_EQ(panel.Picture(gauge).At(0, 0), red);   // Early
  EXPECT_EQ(panel.Picture(gauge).At(17, 1), red);  // Late
  panel.Variables().Set(103, 1);
  panel.Pass();
  EXPECT_EQ(panel.Picture(gauge).At(0, 0), backdrop);
  EXPECT_EQ(panel.Picture(gauge).At(17, 1), backdrop);
}

TEST_F(ProbeGauge, ClicksGoToTheFirstChildAreaThatHoldsThePoint) {
  struct Case {
    GaugePoint point;
    std::optional<uint32_t> event;  // the handler's event, none when no area takes the click
  } cases[] = {
      {{2, 2}, 0x2000},  {{9, 9}, 0x2000},  {{7, 3}, 0x2000},  // Left comes before Overlap
      {{10, 0}, 0x2001}, {{14, 9}, 0x2001}, {{15, 3}, 0x2002}, {{19, 9}, 0x2002},
      {{20, 3}, {}},     {{24, 3}, {}},  // Edge reaches past the gauge's right side
      {{3, 10}, {}},     {{-1, 3}, {}},     {{3, -1}, {}},
  };
  for (const Case& c : cases) {
    const size_t before = panel.Events().size();
    const bool handled = panel.Click(gauge, c.point);
    EXPECT_EQ(handled, c.event.has_value()) << c.point.x << "," << c.point.y;
    if (!c.event) {
      EXPECT_EQ(panel.Events().size(), before);
      continue;
    }
    ASSERT_EQ(panel.Events().size(), before + 1);
    EXPECT_EQ(panel.Events().back().id, *c.event) << c.point.x << "," << c.point.y;
    EXPECT_EQ(panel.Events().back().value, c.point.x * 100 + c.point.y);  // gauge pixels
  }
}

TEST_F(ProbeGauge, DragsGoToTheFirstAreaWhoseMaskHasTheDrag) {
  EXPECT_EQ(gauge.HitArea({2, 2}, LeftDrag), &gauge.Library().ResolveArea("Whole"));
  EXPECT_EQ(gauge.HitArea({7, 2}, LeftDrag), &gauge.Library().ResolveArea("Overlap"));
  EXPECT_EQ(gauge.HitArea({7, 2}, LeftClick), &gauge.Library().ResolveArea("Left"));
}

TEST_F(ProbeGauge, CursorsFollowTheAreaUnderThePointer) {
  EXPECT_EQ(gauge.CursorAt({2, 2}), CursorHand);
  EXPECT_EQ(gauge.CursorAt({12, 2}), CursorUpArrow);
  EXPECT_EQ(gauge.CursorAt({16, 2}), CursorDownArrow);
  EXPECT_EQ(gauge.CursorAt({30, 2}), CursorNone);
}

TEST_F(ProbeGauge, AGaugePlacedAgainAfterItsKillStartsAfresh) {
  ModuleLibrary& library = gauge.Library();
  panel.Variables().Set(103, 1);
  panel.Pass();
  panel.Remove(gauge);
  EXPECT_EQ(panel.FindGauge("ProbeGauge"), nullptr);
  panel.Variables().Set(103, 0);
  Gauge& again = panel.Place(library);
  EXPECT_EQ(again.TextOf(library.Tree().Resolve("Echo")), "");
  EXPECT_TRUE(panel.Click(again, {2, 2}));
  panel.Pass();
  EXPECT_FALSE(again.State(library.Tree().Resolve("Early")).values.hidden);
}

}  // namespace
}  // namespace panel
