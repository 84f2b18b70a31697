// SPDX-License-Identifier: MIT
// The kept picture against whole draws: after every update, not one pixel different.
#include "host/render/kept_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>

#include "host/core/named_block.h"
#include "host/core/panel.h"
#include "host/core/script.h"
#include "host/demo/model_command.h"
#include "tests/render/scene_builder.h"
#include "tests/support/pictures.h"

namespace panel::testing {
namespace {

using test::FirstDifference;

// One renderer for every whole draw, so that its caches make the comparisons quick.
Framebuffer DrawnWhole(const GaugeScene& scene) {
  static Renderer renderer({.path = RenderPath::Fast});
  Framebuffer frame(scene.size.width, scene.size.height);
  renderer.Draw(scene, frame);
  return frame;
}

class KeptModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    panel_ = std::make_unique<Panel>();
    panel_->AttachBlock(NamedBlock::Open());
    for (const char* name : {"Vexo_EADI", "QM_tharsis.throttles"})
      gauges_.push_back(&panel_->Load(name));
    kept_.resize(gauges_.size());
  }

  // One pass; every gauge's kept picture is brought up to date and compared with a whole draw.
  void PassAndCompare(const std::string& when) {
    panel_->Pass();
    for (size_t i = 0; i < gauges_.size(); ++i) {
      const GaugeScene& scene = gauges_[i]->DrawnScene();
      kept_[i].Update(scene);
      const std::string difference = FirstDifference(kept_[i].Frame(), DrawnWhole(scene));
      ASSERT_EQ(difference, "") << gauges_[i]->Name() << " after " << when;
    }
  }

  std::unique_ptr<Panel> panel_;
  std::vector<Gauge*> gauges_;
  std::vector<KeptPicture> kept_;
  std::string differences_;  // the first difference a pass hook found
};

// Random values, now and then wild ones, a few variables at a time, so that some passes change
// one element and others many.
TEST_F(KeptModuleTest, RandomVariableSequencesMatchWholeDraws) {
  const uint32_t ids[] = {2,   40,  41,  45,  46,  61,  65,  69,  70,  73,  74,
                          77,  78,  79,  80,  81,  103, 105, 106, 107, 108, 109,
                          112, 113, 115, 116, 120, 128, 163, 198, 233, 354};
  const double wild[] = {0.0,
                         -0.0,
                         1e9,
                         -1e9,
                         2500.0 / 3.2808399,
                         180.0,
                         360.0,
                         std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()};
  std::mt19937 random(20261221);
  std::uniform_int_distribution<size_t> pickId(0, std::size(ids) - 1);
  std::uniform_int_distribution<int> howMany(0, 4);
  std::uniform_real_distribution<double> value(-400.0, 4000.0);
  std::uniform_int_distribution<size_t> pickWild(0, std::size(wild) - 1);
  for (int pass = 0; pass < 3000; ++pass) {
    for (int n = howMany(random); n > 0; --n) {
      const uint32_t id = ids[pickId(random)];
      const double v = random() % 8 == 0 ? wild[pickWild(random)] : value(random);
      panel_->Variables().Set(id, id >= 128 && id <= 233 ? v * 4 : v);
    }
    if (pass % 50 == 7) {
      const std::vector<MouseArea*> areas = gauges_[0]->AreaList();
      for (size_t k = 0; k < areas.size(); ++k)
        if ((k + pass / 50) % areas.size() == 0) panel_->ClickArea(*gauges_[0], *areas[k]);
    }
    PassAndCompare("pass " + std::to_string(pass));
    if (HasFatalFailure()) return;
  }
}

TEST_F(KeptModuleTest, TheDemoFlightMatchesWholeDrawsAtEveryPass) {
  panel_->AddPassHooks({.before = {}, .after = [this](Panel&) {
                          for (size_t i = 0; i < gauges_.size(); ++i) {
                            const GaugeScene& scene = gauges_[i]->DrawnScene();
                            kept_[i].Update(scene);
                            if (!differences_.empty()) continue;
                            const std::string difference =
                                FirstDifference(kept_[i].Frame(), DrawnWhole(scene));
                            if (!difference.empty())
                              differences_ = std::string(gauges_[i]->Name()) + " at " +
                                             std::to_string(panel_->Time()) + " s: " + difference;
                          }
                        }});
  std::shared_ptr<demo::FlightModel> model;
  // The shipped approach loads both gauges itself; they are already here, and a load of a loaded
  // gauge keeps it.
  const Script script = Script::Load(PANEL_SHARED_DIR "/demo/approach.panel", *panel_,
                                     demo::ModelScriptExtensions(&model));
  std::ostringstream failures;
  EXPECT_EQ(script.Run(*panel_, failures), 0) << failures.str();
  EXPECT_GT(panel_->Passes(), 1000u);
  EXPECT_EQ(differences_, "");
}

TEST(KeptPicture, ReportsNothingWhenNothingMovedAndTheWholeFrameAtFirst) {
  SceneBuilder builder;
  BuildSyntheticAttitudeDirector(builder, true);
  builder.Scene().size = {430, 411};
  Pose(builder, {.pitch = 3, .bank = 10});
  KeptPicture kept({.path = RenderPath::Fast});
  const auto first = kept.Update(builder.Scene());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].right - first[0].left, builder.Scene().size.width);
  EXPECT_TRUE(kept.Update(builder.Scene()).empty());
  // Only the bank pointer turns: the rest of the frame stays as it was.
  for (SceneElement& item : builder.Scene().elements)
    if (item.element->kind == Needle) item.values.angle += 3;
  const auto moved = kept.Update(builder.Scene());
  ASSERT_FALSE(moved.empty());
  int64_t area = 0;
  for (const auto& rect : moved) area += (rect.right - rect.left) * (rect.bottom - rect.top);
  EXPECT_LT(area, int64_t{builder.Scene().size.width} * builder.Scene().size.height);
  EXPECT_EQ(FirstDifference(kept.Frame(), DrawnWhole(builder.Scene())), "");
  // A value that is not a number draws at rest: once drawn, the same again changes nothing.
  for (SceneElement& item : builder.Scene().elements)
    if (item.element->kind == Needle) item.values.angle = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(kept.Update(builder.Scene()).empty());
  EXPECT_EQ(FirstDifference(kept.Frame(), DrawnWhole(builder.Scene())), "");
  EXPECT_TRUE(kept.Update(builder.Scene()).empty()) << "NaN before and after";
}

// A text is drawn again exactly when what its buffer shows changed, read no further than its
// characters reach, whether a NUL ends it or it fills the buffer.
TEST(KeptPicture, TextsAreDrawnAgainWhenWhatTheyShowChanged) {
  const struct {
    const char* before;
    const char* after;  // the buffer's five bytes, past a NUL as the module left them
    bool drawnAgain;
  } cases[] = {
      {"123\0\0", "12\0\0\0", true},     {"12\0\0\0", "123\0\0", true},
      {"12\0\0\0", "12\0Q\0", false},    {"ABCD\0", "ABCE\0", true},
      {"ABCD\0", "ABCDZ", false},        {"\0\0\0\0\0", "A\0\0\0\0", true},
      {"A\0\0\0\0", "\0\0\0\0\0", true}, {" 250\0", " 250\0", false},
  };
  for (const auto& c : cases) {
    SceneBuilder builder;
    builder.Scene().size = {120, 60};
    builder.AddBitmap(0x100, BitmapPainter(120, 60, kBlue).Done());
    builder.AddImage(0x100, {0, 0}, 0);
    TextElement& text = builder.AddText({20, 15}, {64, 25}, 0xFFFF00, 4, "");
    std::memcpy(text.buffer, c.before, 5);
    KeptPicture kept({.path = RenderPath::Fast});
    kept.Update(builder.Scene());
    std::memcpy(text.buffer, c.after, 5);
    const bool drawnAgain = !kept.Update(builder.Scene()).empty();
    EXPECT_EQ(drawnAgain, c.drawnAgain) << "\"" << c.before << "\" to \"" << c.after << "\"";
    EXPECT_EQ(FirstDifference(kept.Frame(), DrawnWhole(builder.Scene())), "")
        << "\"" << c.before << "\" to \"" << c.after << "\"";
  }
}

// A see-through image changes only the pixels it shows: moving one whose bitmap is mostly black
// margin draws again only around what it shows, and the frame is what a whole draw makes.
TEST(KeptPicture, SeeThroughImagesDamageOnlyAroundWhatTheyShow) {
  const struct {
    const char* name;
    GaugePoint shownAt;
    GaugeSize shown;
  } cases[] = {
      {"in the middle", {14, 11}, {6, 4}},
      {"at the bitmap's corners", {0, 0}, {1, 1}},
      {"along the right and bottom edges", {33, 26}, {7, 4}},
      {"all of it", {0, 0}, {40, 30}},
  };
  for (const auto& c : cases) {
    SceneBuilder builder;
    builder.Scene().size = {120, 90};
    builder.AddBitmap(0x100, BitmapPainter(120, 90, kBlue).Fill(0, 45, 120, 45, kBrown).Done());
    BitmapPainter painter(40, 30);
    painter.Fill(c.shownAt.x, c.shownAt.y, c.shown.width, c.shown.height, kYellow);
    if (c.shown.width == 1) painter.Set(39, 29, kWhite);  // and the opposite corner
    builder.AddBitmap(0x200, painter.Done());
    builder.AddImage(0x100, {0, 0}, 0);
    builder.AddSlider(0x200, {30, 20}, 1, 1);
    KeptPicture kept({.path = RenderPath::Fast});
    kept.Update(builder.Scene());
    for (const double x : {3.0, 4.0, 40.0, -31.0, 100.0, 3.0}) {
      builder.LastValues().x = x;
      builder.LastValues().y = x / 2;
      const auto damage = kept.Update(builder.Scene());
      ASSERT_EQ(FirstDifference(kept.Frame(), DrawnWhole(builder.Scene())), "")
          << c.name << " at " << x;
      int64_t area = 0;
      for (const auto& rect : damage) area += (rect.right - rect.left) * (rect.bottom - rect.top);
      // The old and the new box of what it shows, or the box around both when that costs at most
      // a quarter more.
      const bool corners = c.shown.width == 1;
      if (!corners) {
        EXPECT_LE(area * 4, 5 * 2 * int64_t{c.shown.width} * c.shown.height)
            << c.name << " at " << x;
      }
    }
  }
}

}  // namespace
}  // namespace panel::testing
