// SPDX-License-Identifier: MIT
// The throttle quadrant in the host: every column's throttle values at the edges, the events they
// send, the variables they move and the levers drawn where those variables put them.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "test_support.h"

namespace panel {
namespace {

constexpr uint32_t kEngine1Throttle = 0x1011C;
constexpr uint32_t kThrottleVariables[4] = {128, 163, 198, 233};
// The pixel columns that belong to one lever's area alone, left and right edge.
constexpr int32_t kColumnEdges[4][2] = {{0, 46}, {47, 92}, {94, 138}, {140, 183}};

class Throttles : public ::testing::Test {
 protected:
  Throttles() : panel(test::TestOptions()), gauge(panel.Load(test::kThrottles)) { panel.Pass(); }

  // Presses in the column at row `pressRow` and holds the button down to row `row`, as a pilot
  // pulling a lever past the quadrant's edge does.
  void Drag(int32_t x, int32_t pressRow, int32_t row) {
    MouseArea* area = gauge.HitArea({x, pressRow}, LeftDrag);
    ASSERT_NE(area, nullptr) << "no area at " << x << "," << pressRow;
    panel.DragTo(gauge, *area, {x, pressRow});
    panel.DragTo(gauge, *area, {x, row});
    panel.Pass();
  }

  Panel panel;
  Gauge& gauge;
};

TEST_F(Throttles, EveryColumnSendsItsEnginesThrottleOverTheWholeRange) {
  struct Case {
    int32_t row;
    int32_t value;
  } cases[] = {
      {0, 16383},
      {1, 16255},
      {80, 6143},
      {127, 127},
      {128, -1},
      {158, -3841},
      // Rows the areas do not reach, reached by holding the button from inside.
      {159, -3969},
      {160, -4096},
      {-1, 16383},
      {161, -4096},
      {200, -4096},
      {-5000, 16383},
  };
  for (int lever = 0; lever < 4; ++lever)
    for (int32_t x : kColumnEdges[lever])
      for (const Case& c : cases) {
        SCOPED_TRACE("lever " + std::to_string(lever + 1) + " x " + std::to_string(x) + " row " +
                     std::to_string(c.row));
        Drag(x, 80, c.row);
        ASSERT_FALSE(panel.Events().empty());
        EXPECT_EQ(panel.Events().back().id, kEngine1Throttle + lever);
        EXPECT_EQ(panel.Events().back().value, c.value);
        EXPECT_EQ(panel.Variables().Value(kThrottleVariables[lever]), c.value);
        EXPECT_EQ(gauge.State(gauge.Library().Tree().Entries()[lever + 1]).values.y, c.value);
      }
}

TEST_F(Throttles, SharedPixelColumnsGoToTheLeftLeverAndNoAreaReachesPastTheGauge) {
  EXPECT_EQ(gauge.HitArea({93, 80}, LeftDrag), &gauge.Library().ResolveArea("Lever2Column"));
  EXPECT_EQ(gauge.HitArea({139, 80}, LeftDrag), &gauge.Library().ResolveArea("Lever3Column"));
  EXPECT_EQ(gauge.HitArea({183, 80}, LeftDrag), &gauge.Library().ResolveArea("Lever4Column"));
  for (GaugePoint outside :
       {GaugePoint{184, 80}, GaugePoint{185, 80}, GaugePoint{10, 159}, GaugePoint{10, -1}})
    EXPECT_EQ(gauge.HitArea(outside, LeftDrag), nullptr) << outside.x << "," << outside.y;
  EXPECT_EQ(gauge.HitArea({10, 80}, LeftClick), nullptr) << "the levers take drags only";
  EXPECT_EQ(gauge.CursorAt({10, 80}), CursorHand);
}

// The lever bitmap has no pure black, so a lever drawn with its top-left at (left, top) shows
// exactly its bitmap there (as far as it lies inside the gauge).
bool LeverDrawnAt(const Framebuffer& frame, const Bitmap& lever, int32_t left, int32_t top) {
  for (int32_t y = 0; y < lever.height && top + y < frame.height; ++y)
    for (int32_t x = 0; x < lever.width; ++x)
      if ((frame.At(left + x, top + y) & 0xFFFFFFu) != lever.Pixel(x, y)) return false;
  return true;
}

TEST_F(Throttles, LeversAreDrawnWhereTheirVariablesPutThem) {
  const Bitmap* lever = gauge.Library().Bitmaps().Find(0x1003);
  ASSERT_NE(lever, nullptr);
  struct Case {
    double value;
    int32_t top;  // 100 − value × 95/16384, to the nearest row
  } cases[] = {{0, 100}, {16384, 5}, {6143, 64}, {-4096, 124}, {16383, 5}};
  for (const Case& c : cases) {
    panel.Variables().Set(128, c.value);
    panel.Pass();
    const Framebuffer frame = panel.Picture(gauge);
    EXPECT_TRUE(LeverDrawnAt(frame, *lever, 3, c.top)) << "value " << c.value;
    EXPECT_FALSE(LeverDrawnAt(frame, *lever, 3, c.top - 1)) << "value " << c.value;
    EXPECT_FALSE(LeverDrawnAt(frame, *lever, 3, c.top + 1)) << "value " << c.value;
  }
}

TEST(ThrottleScript, ADragInColumnOneMovesLeverOne) {
  test::TempFolder folder;
  const auto script = folder.Write("drag.panel", R"(load QM_tharsis.throttles
pass
drag QM_tharsis.throttles 10 80
expect event 0x1011C 6143
expect var 128 6143
expect QM_tharsis.throttles Lever1 y 6143
png frames/drag.png
)");
  const test::ProcessResult result =
      test::RunPanelhost({"run", script.string(), "--json"}, folder.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");

  const auto state = nlohmann::json::parse(result.out);
  EXPECT_EQ(state["events"],
            nlohmann::json::parse(R"([{"id": "0x1011C", "idNumber": 65820, "value": 6143}])"));
  EXPECT_EQ(state["variables"]["128"], 6143);
  EXPECT_EQ(state["variables"]["163"], 0);
  const auto& lever = state["gauges"]["QM_tharsis.throttles"]["elements"]["Lever1"];
  EXPECT_EQ(lever,
            nlohmann::json::parse(R"({"kind": "slider", "x": 0.0, "y": 6143.0, "hidden": false})"));
  EXPECT_EQ(state["gauges"]["QM_tharsis.throttles"]["size"], nlohmann::json::parse("[184, 160]"));

  // Lever 1's top at row 100 − 6143 × 95/16384 = 64.4, the other levers at rest on row 100.
  const Framebuffer frame = ReadPng(folder.Path() / "frames/drag.png");
  ASSERT_EQ(frame.width, 184);
  ASSERT_EQ(frame.height, 160);
  Panel reference(test::TestOptions());
  const BitmapSet& bitmaps = reference.Open(test::kThrottles).Bitmaps();
  EXPECT_TRUE(LeverDrawnAt(frame, *bitmaps.Find(0x1003), 3, 64));
  EXPECT_FALSE(LeverDrawnAt(frame, *bitmaps.Find(0x1003), 3, 100));
  EXPECT_TRUE(LeverDrawnAt(frame, *bitmaps.Find(0x1006), 49, 100));
  EXPECT_TRUE(LeverDrawnAt(frame, *bitmaps.Find(0x100C), 141, 100));
}

}  // namespace
}  // namespace panel
