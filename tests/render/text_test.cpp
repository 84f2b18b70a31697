// SPDX-License-Identifier: MIT
// Texts: the buffer's string centred on one line in its box, in its colour, over its background.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/render/scene_builder.h"

namespace panel::testing {
namespace {

constexpr GaugeSize kFrame{200, 100};
constexpr uint32_t kUnder = 0xFF406080u;
constexpr uint32_t kBackground = 0x020302;  // near-black, the same in either byte order

// Where the glyphs put ink inside a box: pixels that are not the background.
struct Ink {
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  int fullCoverage = 0;  // pixels exactly of the text colour
  bool Any() const { return left <= right; }
};

Ink InkIn(const Framebuffer& frame, GaugePoint at, GaugeSize box, uint32_t textRgb) {
  Ink ink;
  for (int32_t y = at.y; y < at.y + box.height; ++y)
    for (int32_t x = at.x; x < at.x + box.width; ++x) {
      const uint32_t rgb = Rgb(frame.At(x, y));
      if (rgb == kBackground) continue;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
      if (rgb == textRgb) ++ink.fullCoverage;
    }
  return ink;
}

class TextTest : public ::testing::TestWithParam<RenderPath> {
 protected:
  Framebuffer DrawOne(GaugePoint at, GaugeSize box, uint32_t bgr, int32_t maxChars,
                      const std::string& shown) {
    SceneBuilder builder;
    builder.AddText(at, box, bgr, maxChars, shown);
    return Render(builder, GetParam(), kFrame, kUnder);
  }
};

TEST_P(TextTest, StringIsCentredInItsBoxInItsColourOverTheBackground) {
  const struct {
    std::string shown;
    uint32_t bgr;
    uint32_t rgb;
  } cases[] = {
      {"HDG", 0x00FF00, 0x00FF00}, {"HDG*", 0x00FF00, 0x00FF00}, {"VS", 0xFF00FF, 0xFF00FF},
      {"NAV", 0x0080FF, 0xFF8000},  // colours are blue in the high byte
      {"LOC", 0xFFFF00, 0x00FFFF},
  };
  const GaugePoint at{77, 16};
  const GaugeSize box{44, 20};
  for (const auto& c : cases) {
    const Framebuffer frame = DrawOne(at, box, c.bgr, 4, c.shown);
    const Ink ink = InkIn(frame, at, box, c.rgb);
    ASSERT_TRUE(ink.Any()) << c.shown;
    EXPECT_GT(ink.fullCoverage, 10) << c.shown;
    EXPECT_LE(std::abs((ink.left - at.x) - (at.x + box.width - 1 - ink.right)), 2) << c.shown;
    EXPECT_LE(std::abs((ink.top - at.y) - (at.y + box.height - 1 - ink.bottom)), 2) << c.shown;
    // Every pixel of the box is the background, the text colour or a blend between the two.
    for (int32_t y = at.y; y < at.y + box.height; ++y)
      for (int32_t x = at.x; x < at.x + box.width; ++x) {
        const uint32_t rgb = Rgb(frame.At(x, y));
        for (int shift : {0, 8, 16}) {
          const uint32_t low = std::min((kBackground >> shift) & 0xFF, (c.rgb >> shift) & 0xFF);
          const uint32_t high = std::max((kBackground >> shift) & 0xFF, (c.rgb >> shift) & 0xFF);
          ASSERT_GE((rgb >> shift) & 0xFF, low) << c.shown << " " << x << "," << y;
          ASSERT_LE((rgb >> shift) & 0xFF, high) << c.shown << " " << x << "," << y;
        }
      }
    // Nothing outside the box.
    for (int32_t y = 0; y < kFrame.height; ++y)
      for (int32_t x = 0; x < kFrame.width; ++x)
        if (x < at.x || y < at.y || x >= at.x + box.width || y >= at.y + box.height) {
          ASSERT_EQ(frame.At(x, y), kUnder) << c.shown << " " << x << "," << y;
        }
  }
}

TEST_P(TextTest, LetterHeightFollowsTheBoxHeight) {
  const struct {
    GaugeSize box;
    int32_t lowest, highest;  // capital height in pixels
  } cases[] = {
      {{44, 20}, 10, 12},  // a line of about 16 pixels
      {{24, 18}, 9, 11},
      {{24, 32}, 15, 18},
  };
  for (const auto& c : cases) {
    const Framebuffer frame = DrawOne({10, 10}, c.box, 0xFFFFFF, 1, "H");
    const Ink ink = InkIn(frame, {10, 10}, c.box, kWhite);
    ASSERT_TRUE(ink.Any());
    EXPECT_GE(ink.bottom - ink.top + 1, c.lowest) << c.box.height;
    EXPECT_LE(ink.bottom - ink.top + 1, c.highest) << c.box.height;
  }
}

TEST_P(TextTest, WindowsWeightsChooseTheFace) {
  // 700 is bold and 400 regular; passed to fontconfig unconverted, both would come out bold.
  const auto inkOf = [&](int32_t weight) {
    SceneBuilder builder;
    TextElement& text = builder.AddText({10, 10}, {44, 20}, 0xFFFFFF, 4, "IIII");
    text.fontWeight = weight;
    return InkIn(Render(builder, GetParam(), kFrame, kUnder), {10, 10}, {44, 20}, kWhite)
        .fullCoverage;
  };
  const int bold = inkOf(700);
  const int regular = inkOf(400);
  EXPECT_GT(bold, regular * 3 / 2) << "bold " << bold << ", regular " << regular;
}

TEST_P(TextTest, BlanksAndEmptyBuffersFillTheBoxWithTheBackground) {
  for (const std::string shown : {"    ", ""}) {
    const Framebuffer frame = DrawOne({5, 5}, {44, 20}, 0xFFFFFF, 4, shown);
    EXPECT_FALSE(InkIn(frame, {5, 5}, {44, 20}, kWhite).Any()) << "'" << shown << "'";
    EXPECT_EQ(Rgb(frame.At(5, 5)), kBackground);
    EXPECT_EQ(Rgb(frame.At(48, 24)), kBackground);
    EXPECT_EQ(frame.At(49, 24), kUnder);
  }
}

TEST_P(TextTest, NoMoreThanTheMaximumNumberOfCharactersIsDrawn) {
  SceneBuilder longer;
  TextElement& text = longer.AddText({10, 10}, {30, 20}, 0xFFFFFF, 3, "GS ");
  text.maxChars = 2;  // the buffer's third character lies beyond the element's maximum
  SceneBuilder exact;
  exact.AddText({10, 10}, {30, 20}, 0xFFFFFF, 2, "GS");
  EXPECT_EQ(MaxChannelDifference(Render(longer, GetParam(), kFrame, kUnder),
                                 Render(exact, GetParam(), kFrame, kUnder)),
            0);
  // Without a buffer the box still shows its background.
  text.buffer = nullptr;
  const Framebuffer empty = Render(longer, GetParam(), kFrame, kUnder);
  EXPECT_EQ(Rgb(empty.At(20, 20)), kBackground);
}

TEST_P(TextTest, TextsPartlyOutsideTheFrameAreClipped) {
  const Framebuffer frame =
      DrawOne({kFrame.width - 20, kFrame.height - 10}, {44, 20}, 0xFFFFFF, 4, "HDG*");
  EXPECT_EQ(Rgb(frame.At(kFrame.width - 20, kFrame.height - 10)), kBackground);
  EXPECT_EQ(frame.At(kFrame.width - 21, kFrame.height - 10), kUnder);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, TextTest,
                         ::testing::Values(RenderPath::Generic, RenderPath::Fast),
                         [](const auto& info) { return PathName(info.param); });

}  // namespace
}  // namespace panel::testing
