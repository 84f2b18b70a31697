// SPDX-License-Identifier: MIT
// The viewer's kept panel picture, uploaded rectangle by rectangle, against the panel's own
// picture after every pass.
#include "host/core/kept_panel.h"

#include <gtest/gtest.h>

#include <random>

namespace panel::viewer {
namespace {

// Plays a window that keeps its own texture and copies into it only the rectangles each update
// reports, then compares it with the panel's full picture. Variables and a lever drag change at
// random or on schedule, then comes a pass, then the upload. The texture carries over between
// passes, so a change left out of the rectangles stays visible as a difference.
TEST(KeptPanel, AnUploadOfEachPassesChangesIsThePanelPicture) {
  PanelOptions options;
  options.gaugePath = {PANEL_TEST_GAUGE_DIR};
  options.presentMessage = [](const ShownMessage&) { return 1; };
  Panel panel(options);
  panel.Load("Vexo_EADI");
  Gauge& quadrant = panel.Load("QM_tharsis.throttles");
  MouseArea* lever = quadrant.HitArea({23, 128}, LeftDrag);
  ASSERT_NE(lever, nullptr);

  KeptPanel kept;
  Framebuffer texture;  // what the window's texture holds: only what each update sent
  auto upload = [&] {
    // Update comes before the picture is read, so the rectangles and the pixels belong to the same
    // state.
    const auto changed = kept.Update(panel);
    const Framebuffer& picture = kept.Picture();
    if (texture.width != picture.width || texture.height != picture.height)
      texture = Framebuffer(picture.width, picture.height, 0xDEADBEEFu);
    // Pixels are counted per rectangle, so overlapping ones would count twice and push the first
    // upload past the picture's size.
    uint64_t pixels = 0;
    for (const render::PixelRect& rect : changed)
      for (int64_t y = rect.top; y < rect.bottom; ++y)
        for (int64_t x = rect.left; x < rect.right; ++x, ++pixels)
          texture.pixels.at(static_cast<size_t>(y * picture.width + x)) =
              picture.pixels[static_cast<size_t>(y * picture.width + x)];
    return pixels;
  };
  const uint32_t ids[] = {2, 40, 45, 61, 65, 69, 73, 77, 79, 81, 103, 112, 120, 128, 163, 198};
  // The fixed seed makes a failing pass repeatable.
  std::mt19937 random(1221);
  std::uniform_real_distribution<double> value(-400.0, 4000.0);
  for (int pass = 0; pass < 120; ++pass) {
    for (int n = static_cast<int>(random() % 3); n > 0; --n) {
      const uint32_t id = ids[random() % std::size(ids)];
      panel.Variables().Set(id, id >= 128 ? value(random) * 4 : value(random));
    }
    // In passes 10 to 19 of each 30 the pointer climbs from row 128 to 128 - 9 * 9 = 47.
    if (pass % 30 >= 10 && pass % 30 < 20)
      panel.DragTo(quadrant, *lever, {23, 128 - (pass % 30 - 10) * 9});
    panel.Pass();
    const uint64_t pixels = upload();
    if (pass == 0) {
      EXPECT_EQ(pixels, texture.pixels.size()) << "the first upload is the whole picture";
    }
    ASSERT_EQ(texture.pixels, panel.PanelPicture().pixels) << "after pass " << pass;
  }
  // This upload takes up whatever is still moving, so the next one can be held to zero.
  panel.Pass();
  upload();
  panel.Pass();
  EXPECT_EQ(upload(), 0u) << "a pass where nothing moved uploaded pixels";
  // A gauge gone: the picture is composed anew, the quadrant alone.
  panel.Remove(*panel.FindGauge("Vexo_EADI"));
  panel.Pass();
  const uint64_t alone = upload();
  EXPECT_EQ(alone, texture.pixels.size());
  EXPECT_EQ(texture.pixels, panel.PanelPicture().pixels);
}

}  // namespace
}  // namespace panel::viewer
