// SPDX-License-Identifier: MIT
// The kept panel window against windows composed from scratch: the same pixels after every pass.
#include "host/panels/kept_window.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <sstream>

#include "tests/panels/panel_fixture.h"

namespace panel::panels {
namespace {

using test::FirstDifference;

// A grey panel with a black windscreen; the director scaled down, the quadrant scaled up and
// again small over the director's lower corner, so that boxes overlap and filters reach across.
constexpr const char* kPanelFile =
    "[Window Titles]\nWindow00=Main\n[Window00]\nfile=panel.bmp\n"
    "gauge00=Vexo_EADI, 20, 15, 330\n"
    "gauge01=QM_tharsis.throttles, 380, 40, 300\n"
    "gauge02=QM_tharsis.throttles, 280, 250, 97\n";

// What a texture holds that got only the changed rectangles of each update.
void Apply(const Framebuffer& picture, std::span<const render::PixelRect> changed,
           Framebuffer& texture) {
  if (texture.width != picture.width || texture.height != picture.height)
    texture = Framebuffer(picture.width, picture.height, 0xDEADBEEFu);
  for (const render::PixelRect& rect : changed) {
    ASSERT_FALSE(rect.Empty());
    ASSERT_TRUE(rect.left >= 0 && rect.top >= 0 && rect.right <= picture.width &&
                rect.bottom <= picture.height);
    for (int64_t y = rect.top; y < rect.bottom; ++y)
      for (int64_t x = rect.left; x < rect.right; ++x)
        texture.pixels[static_cast<size_t>(y * picture.width + x)] =
            picture.pixels[static_cast<size_t>(y * picture.width + x)];
  }
}

TEST(KeptWindow, ComposedPassByPassItIsTheWindowComposedFromScratch) {
  struct Case {
    Sampling sampling;
    int32_t width, height;  // the window's drawn size
  } cases[] = {
      {Sampling::Bilinear, 700, 500},  // the window's own size
      {Sampling::Bilinear, 913, 652},  // an odd enlargement
      {Sampling::Bilinear, 431, 308},  // shrunk
      {Sampling::Nearest, 1050, 750},  // crisp 1.5x
  };
  const uint32_t ids[] = {2,  40, 41, 45,  46,  61,  65,  69,  70,  73,  74,  77,  78,
                          79, 80, 81, 103, 105, 106, 112, 113, 120, 128, 163, 198, 233};
  const double wild[] = {0.0, -1e9, 1e9, 180.0, std::numeric_limits<double>::quiet_NaN()};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                 (c.sampling == Sampling::Nearest ? " nearest" : " bilinear"));
    test::TempFolder folder;
    test::WriteBmp(folder.Path() / "Panel.bmp", 700, 500,
                   [](int x, int y) { return y < 12 ? 0u : 0x404448u + (x % 7) * 0x010101u; });
    Panel panel(test::PanelOptionsForTests());
    const auto layout = PanelLayout::Load(folder.Write("panel.cfg", kPanelFile), panel);
    layout->Place(panel);
    const PanelWindow& window = layout->Windows()[0];
    Gauge& quadrant = *panel.FindGauge("QM_tharsis.throttles");
    MouseArea* lever = quadrant.HitArea({23, 128}, LeftDrag);
    ASSERT_NE(lever, nullptr);
    DrawOptions options;
    options.sampling = c.sampling;
    options.outside.colour = 0xFF3366AAu;
    const Framebuffer backdrop =
        PanelLayout::BackdropAt(window, options.outside, c.width, c.height);

    KeptWindow kept;
    Framebuffer texture;
    std::mt19937 random(20261221);
    std::uniform_int_distribution<size_t> pickId(0, std::size(ids) - 1);
    std::uniform_int_distribution<int> howMany(0, 3);
    std::uniform_real_distribution<double> value(-400.0, 4000.0);
    for (int pass = 0; pass < 160; ++pass) {
      for (int n = howMany(random); n > 0; --n) {
        const uint32_t id = ids[pickId(random)];
        const double v = random() % 8 == 0 ? wild[random() % std::size(wild)] : value(random);
        panel.Variables().Set(id, id >= 128 && id <= 233 ? v * 4 : v);
      }
      // Now and then lever 1 is dragged from its rest up its slot, a step a pass.
      if (pass % 40 >= 20 && pass % 40 < 30)
        panel.DragTo(quadrant, *lever, {23, 128 - (pass % 40 - 20) * 9});
      panel.Pass();
      const auto changed = kept.Update(panel, window, options, c.width, c.height);
      if (pass == 0) {
        ASSERT_EQ(changed.size(), 1u) << "the first picture is composed whole";
      }
      Apply(kept.Picture(), changed, texture);
      if (HasFatalFailure()) return;
      const Framebuffer scratch = layout->PictureAt(panel, window, options, backdrop);
      ASSERT_EQ(FirstDifference(kept.Picture(), scratch), "") << "pass " << pass;
      ASSERT_EQ(FirstDifference(texture, scratch), "") << "texture after pass " << pass;
    }
    // Once the panel is at rest, a pass changes nothing and nothing is sent on.
    panel.Pass();
    kept.Update(panel, window, options, c.width, c.height);
    panel.Pass();
    EXPECT_TRUE(kept.Update(panel, window, options, c.width, c.height).empty());
    // A change of size composes the window anew.
    const auto resized = kept.Update(panel, window, options, c.width / 2, c.height / 2);
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0].right, c.width / 2);
    EXPECT_EQ(resized[0].bottom, c.height / 2);
  }
}

// What changes between two updates without any gauge moving: the window's picture is still the
// one composed from scratch, and the rectangles sent on bring a texture to it.
TEST(KeptWindow, AChangeOfTheWindowItselfIsComposedAsFromScratch) {
  struct Case {
    const char* name;
    void (*change)(PanelWindow& window, DrawOptions& options);
  } cases[] = {
      {"the outside's colour",
       [](PanelWindow&, DrawOptions& options) { options.outside.colour = 0xFF11AA22u; }},
      {"the gauges trading boxes",
       [](PanelWindow& window, DrawOptions&) {
         std::swap(window.gauges[0].library, window.gauges[1].library);
       }},
      {"the order the boxes are drawn in",
       [](PanelWindow& window, DrawOptions&) { std::swap(window.gauges[0], window.gauges[2]); }},
      {"the sampling",
       [](PanelWindow&, DrawOptions& options) { options.sampling = Sampling::Nearest; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    test::WriteBmp(folder.Path() / "Panel.bmp", 700, 500,
                   [](int x, int y) { return y < 12 ? 0u : 0x404448u + (x % 7) * 0x010101u; });
    Panel panel(test::PanelOptionsForTests());
    const auto layout = PanelLayout::Load(folder.Write("panel.cfg", kPanelFile), panel);
    layout->Place(panel);
    PanelWindow window = layout->Windows()[0];
    DrawOptions options;
    options.outside.colour = 0xFF3366AAu;
    panel.Pass();
    KeptWindow kept;
    Framebuffer texture;
    Apply(kept.Picture(), kept.Update(panel, window, options, 700, 500), texture);
    panel.Pass();
    c.change(window, options);
    Apply(kept.Picture(), kept.Update(panel, window, options, 700, 500), texture);
    if (HasFatalFailure()) return;
    const Framebuffer scratch = layout->PictureAt(
        panel, window, options, PanelLayout::BackdropAt(window, options.outside, 700, 500));
    EXPECT_EQ(FirstDifference(kept.Picture(), scratch), "");
    EXPECT_EQ(FirstDifference(texture, scratch), "");
  }
}

}  // namespace
}  // namespace panel::panels
