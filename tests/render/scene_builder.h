// SPDX-License-Identifier: MIT
// Small gauge scenes made by hand for renderer tests and benchmarks: bitmaps, records, drawn
// values.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/render/renderer.h"
#include "host/render/scene.h"

namespace panel::testing {

// Colours as frame pixels 0x00RRGGBB.
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWindow = 0x010101;
constexpr uint32_t kRed = 0xD23232;
constexpr uint32_t kGreen = 0x40FF40;
constexpr uint32_t kBlue = 0x1142F8;
constexpr uint32_t kBrown = 0x681818;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kYellow = 0xFBFB00;
constexpr uint32_t kOrange = 0xFF8000;

uint32_t Rgb(uint32_t framePixel);  // drops the frame's alpha byte

// A palettised bitmap painted a colour at a time; a colour takes a palette entry on first use.
class BitmapPainter {
 public:
  BitmapPainter(int32_t width, int32_t height, uint32_t fill = kBlack);
  BitmapPainter& Set(int32_t x, int32_t y, uint32_t rgb);  // outside the bitmap: ignored
  BitmapPainter& Fill(int32_t left, int32_t top, int32_t width, int32_t height, uint32_t rgb);
  BitmapPainter& Disc(double centreX, double centreY, double radius, uint32_t rgb);
  // A triangle pointing right, its base the left edge and its tip the middle of the right edge.
  BitmapPainter& RightTriangle(uint32_t rgb);
  Bitmap Done() const { return bitmap_; }

 private:
  uint8_t Index(uint32_t rgb);
  Bitmap bitmap_;
  int used_ = 0;
};

// Records with stable addresses, listed in drawing order with their drawn values.
class SceneBuilder {
 public:
  SceneBuilder();
  SceneBuilder(const SceneBuilder&) = delete;

  void AddBitmap(uint32_t id, Bitmap bitmap) { bitmaps_.Add(id, std::move(bitmap)); }

  StaticImageElement& AddImage(uint32_t id, GaugePoint at, uint32_t flags = Transparent);
  SliderElement& AddSlider(uint32_t id, GaugePoint at, double xScale, double yScale,
                           uint32_t flags = Transparent);
  NeedleElement& AddNeedle(uint32_t id, GaugePoint pivot, GaugePoint offset,
                           uint32_t flags = Transparent);
  IconElement& AddIcon(uint32_t id, GaugePoint at, uint32_t flags = Transparent);
  SpriteElement& AddSprite(uint32_t textureId, GaugePoint maskAt, GaugePoint centre, double xScale,
                           double yScale, double rotationScale, float textureScale);
  TextElement& AddText(GaugePoint at, GaugeSize box, uint32_t foregroundBgr, int32_t maxChars,
                       const std::string& shown);

  DrawnValues& Values(size_t index) { return scene_.elements.at(index).values; }
  DrawnValues& LastValues() { return scene_.elements.back().values; }
  void SetText(TextElement& text, const std::string& shown);

  GaugeScene& Scene() { return scene_; }
  BitmapSet& Bitmaps() { return bitmaps_; }

 private:
  void List(ElementHeader& header);

  BitmapSet bitmaps_;
  std::deque<StaticImageElement> images_;
  std::deque<SliderElement> sliders_;
  std::deque<NeedleElement> needles_;
  std::deque<IconElement> icons_;
  std::deque<SpriteElement> sprites_;
  std::deque<TextElement> texts_;
  std::deque<std::vector<char>> buffers_;
  GaugeScene scene_;
};

// A stand-in for the attitude director made from bitmaps of its sizes and colours: bezel with
// the sphere's see-through disc, the sphere texture and mask, bank pointer, pointers, scales,
// command bars, lower bezel and the thirteen texts, in the instrument's drawing order.
struct AttitudePose {
  double pitch = 0.0;  // sphere displacement value
  double bank = 0.0;   // sphere rotation value and bank pointer input
};
void BuildSyntheticAttitudeDirector(SceneBuilder& builder, bool withTexts);
void Pose(SceneBuilder& builder, const AttitudePose& pose);

// One frame of the scene drawn by a fresh renderer over a frame filled with the given pixel.
Framebuffer Render(SceneBuilder& builder, RenderPath path, GaugeSize size,
                   uint32_t fill = 0xFF000000u);

// Names both drawing paths in parameterised test names.
std::string PathName(RenderPath path);

// Largest difference of any colour channel between two frames of one size.
int MaxChannelDifference(const Framebuffer& a, const Framebuffer& b);

}  // namespace panel::testing
