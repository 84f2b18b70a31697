// SPDX-License-Identifier: MIT
// The throttle quadrant's lever handlers, called through the module's mouse areas as a host would.
#include <gtest/gtest.h>

#include <climits>

#include "tests/throttles/loaded_module.h"

namespace throttle_test {
namespace {

// Loads the built throttle module, installs its gauge against a recording fake host and calls the
// mouse handlers directly with pointer positions. Installation hands over the mouse areas that the
// tests then index by lever. Each drag clears the recorded events first, so the event it returns
// comes from that call alone. The fake host is global, so its state is reset before each test,
// including any image height a test has changed.
class LeverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = {};
    // The fakes must be in place before install, which reports the mouse areas through them.
    module.Imports().entries[0].serviceTable = &services;
    module.Gauge().install(0);
    ASSERT_NE(host.installedAreas, nullptr);
  }
  // Runs before the fixture's members are destroyed, while the module is still loaded.
  void TearDown() override { module.Gauge().kill(); }

  // The Child areas in list order, one per lever column.
  MouseArea& Column(int lever) { return host.installedAreas[lever]; }

  SentEvent Drag(int lever, int32_t x, int32_t y) {
    host.events.clear();
    GaugePoint position{x, y};
    EXPECT_EQ(Column(lever).handler(&position, LeftDrag), 0);
    EXPECT_EQ(host.events.size(), 1u) << "a drag sends exactly one event";
    // EXPECT_EQ does not stop the function, so an empty list needs its own result; back() on it
    // would be undefined.
    return host.events.empty() ? SentEvent{} : host.events.back();
  }

  LoadedModule module{THROTTLES_MODULE};
  HostServiceTable services = FakeServices();
};

TEST_F(LeverTest, PointerHeightMapsOntoTheWholeThrottleRange) {
  struct Case {
    int32_t y;
    int32_t value;
  };
  // At height 160 one pixel is worth 128: y = 80 gives 16383 - 10240 = 6143. At 160 the same sum
  // gives -4097, so the range's end, -4096, is expected. For the far positions a 32-bit product
  // such as 105023 * 20480 would exceed INT32_MAX.
  const Case cases[] = {
      {0, 16383},         {1, 16255},         {80, 6143},       {127, 127},       {128, -1},
      {158, -3841},       {159, -3969},       {160, -4096},     {-1, 16383},      {161, -4096},
      {200, -4096},       {-1000000, 16383},  {1000000, -4096}, {-104703, 16383}, {105023, -4096},
      {INT32_MIN, 16383}, {INT32_MAX, -4096},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Drag(1, 10, c.y).value, c.value) << "pointer at y = " << c.y;
  }
}

TEST_F(LeverTest, EachColumnSendsItsEnginesEventWhereverThePointerIsAcross) {
  for (int lever = 1; lever <= 4; ++lever) {
    const GaugeBox box = Column(lever).box;
    for (int32_t x : {box.x, box.x + box.width / 2, box.x + box.width - 1}) {
      EXPECT_EQ(Drag(lever, x, 80), (SentEvent{0x1011Cu + lever - 1, 6143}))
          << "lever " << lever << " at x = " << x;
    }
  }
}

TEST_F(LeverTest, QuadrantHeightIsReadAtEveryDrag) {
  EXPECT_EQ(Drag(2, 60, 160).value, -4096);
  host.rootImage.height = 320;  // the host reloaded a taller quadrant image
  // Halfway down 320 gives the value that y = 80 gives at height 160.
  EXPECT_EQ(Drag(2, 60, 160).value, 6143);
  EXPECT_EQ(Drag(2, 60, 320).value, -4096);
}

TEST_F(LeverTest, NameMapNamesTheTreeAndTheColumns) {
  const GaugeNameMap& names = module.Names();
  ElementHeader* root = module.Gauge().elements[0];
  ASSERT_EQ(names.elementCount, 5);
  EXPECT_EQ(names.elements[0].element, root);
  EXPECT_STREQ(names.elements[0].name, "Quadrant");
  const uint32_t throttleVariables[] = {128, 163, 198, 233};
  for (int lever = 1; lever <= 4; ++lever) {
    const ElementHeader* child = root->children[lever - 1];
    EXPECT_EQ(names.elements[lever].element, child);
    EXPECT_EQ(names.elements[lever].name, "Lever" + std::to_string(lever));
    EXPECT_EQ(reinterpret_cast<const SliderElement*>(child)->ySource.id,
              throttleVariables[lever - 1]);
  }
  EXPECT_EQ(root->children[4], nullptr);
  ASSERT_EQ(names.areaCount, 4);
  for (int lever = 1; lever <= 4; ++lever) {
    EXPECT_EQ(names.areas[lever - 1].area, &Column(lever));
    EXPECT_EQ(names.areas[lever - 1].name, "Lever" + std::to_string(lever) + "Column");
  }
}

}  // namespace
}  // namespace throttle_test
