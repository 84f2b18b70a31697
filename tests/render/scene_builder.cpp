// SPDX-License-Identifier: MIT
// Small gauge scenes made by hand for renderer tests and benchmarks: bitmaps, records, drawn
// values.
#include "tests/render/scene_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace panel::testing {

// Paints small palette bitmaps and lists gauge elements over them, giving tests a scene to draw
// without real gauge data. A painter turns colours into palette indices, and the finished bitmaps
// go into the builder's store under an id. Each Add call fills an element record and lists it with
// fresh drawn values, which the caller then changes through LastValues or Values.
// BuildSyntheticAttitudeDirector must run before Pose, which finds the sphere and the bank pointer
// by their place in the list. Comparisons look at colour only: the top byte of a frame pixel is
// left out.
uint32_t Rgb(uint32_t framePixel) { return framePixel & 0xFFFFFFu; }

// The fill colour goes through Index like any other, so it uses up one of the 256 palette entries
// even if it is painted over completely later.
BitmapPainter::BitmapPainter(int32_t width, int32_t height, uint32_t fill) {
  bitmap_.width = width;
  bitmap_.height = height;
  bitmap_.indices.assign(static_cast<size_t>(width) * height, Index(fill));
}

// Looks the colour up among the entries in use and adds it if it is new, so equal colours share
// one index. The search comes before the limit check: a full palette still accepts colours it
// already has, and only a 257th distinct one throws, since an index has to fit in a byte.
uint8_t BitmapPainter::Index(uint32_t rgb) {
  for (int i = 0; i < used_; ++i)
    if (bitmap_.palette[i] == rgb) return static_cast<uint8_t>(i);
  if (used_ == 256) throw std::length_error("more than 256 colours in a test bitmap");
  bitmap_.palette[used_] = rgb;
  return static_cast<uint8_t>(used_++);
}

// Pixels outside the bitmap are dropped before Index is called, so they take no palette entry.
// Fill relies on this when a rectangle hangs over an edge.
BitmapPainter& BitmapPainter::Set(int32_t x, int32_t y, uint32_t rgb) {
  if (x < 0 || y < 0 || x >= bitmap_.width || y >= bitmap_.height) return *this;
  bitmap_.indices[static_cast<size_t>(y) * bitmap_.width + x] = Index(rgb);
  return *this;
}

BitmapPainter& BitmapPainter::Fill(int32_t left, int32_t top, int32_t width, int32_t height,
                                   uint32_t rgb) {
  for (int32_t y = top; y < top + height; ++y)
    for (int32_t x = left; x < left + width; ++x) Set(x, y, rgb);
  return *this;
}

// Measures from pixel centres, hence the 0.5. With centre 7.5, 7.5 and radius 7.5 on a 15x15
// bitmap, pixel 0,7 lies 7 away and is set, while corner 0,0 lies about 9.9 away and is not.
BitmapPainter& BitmapPainter::Disc(double centreX, double centreY, double radius, uint32_t rgb) {
  for (int32_t y = 0; y < bitmap_.height; ++y)
    for (int32_t x = 0; x < bitmap_.width; ++x)
      if (std::hypot(x + 0.5 - centreX, y + 0.5 - centreY) <= radius) Set(x, y, rgb);
  return *this;
}

// The base fills the left edge and the tip points right at half height. At 13x17 the first column
// allows 8.17 rows either side of the middle, which takes in all 17 rows; the last allows 0.33,
// leaving only row 8.
BitmapPainter& BitmapPainter::RightTriangle(uint32_t rgb) {
  const double half = bitmap_.height / 2.0;
  for (int32_t y = 0; y < bitmap_.height; ++y)
    for (int32_t x = 0; x < bitmap_.width; ++x)
      if (std::abs(y + 0.5 - half) <= half * (1.0 - (x + 0.5) / bitmap_.width)) Set(x, y, rgb);
  return *this;
}

namespace {

ElementHeader Header(ElementKind kind, uint32_t id, GaugePoint at, uint32_t flags) {
  ElementHeader header{};
  header.kind = kind;
  header.imageId = static_cast<int32_t>(id);
  header.position = at;
  header.flags = flags;
  return header;
}

}  // namespace

SceneBuilder::SceneBuilder() { scene_.bitmaps = &bitmaps_; }

// The scene keeps the header's address, not a copy, so element records must stay where they are
// while the scene is in use, even as more are added.
void SceneBuilder::List(ElementHeader& header) { scene_.elements.push_back({&header, {}}); }

StaticImageElement& SceneBuilder::AddImage(uint32_t id, GaugePoint at, uint32_t flags) {
  StaticImageElement& image = images_.emplace_back();
  image.header = Header(StaticImage, id, at, flags);
  List(image.header);
  return image;
}

SliderElement& SceneBuilder::AddSlider(uint32_t id, GaugePoint at, double xScale, double yScale,
                                       uint32_t flags) {
  SliderElement& slider = sliders_.emplace_back();
  slider.header = Header(Slider, id, at, flags);
  slider.xScale = xScale;
  slider.yScale = yScale;
  List(slider.header);
  return slider;
}

NeedleElement& SceneBuilder::AddNeedle(uint32_t id, GaugePoint pivot, GaugePoint offset,
                                       uint32_t flags) {
  NeedleElement& needle = needles_.emplace_back();
  needle.header = Header(Needle, id, pivot, flags);
  needle.header.offset = offset;
  List(needle.header);
  return needle;
}

IconElement& SceneBuilder::AddIcon(uint32_t id, GaugePoint at, uint32_t flags) {
  IconElement& icon = icons_.emplace_back();
  icon.header = Header(Icon, id, at, flags);
  icon.scale = 1.0;
  icon.stateCount = 2;
  List(icon.header);
  return icon;
}

// The header's position is the mask's corner and its offset the centre. Only the texture's id is
// passed: the mask is the bitmap whose id is 3 higher, as 0x2003 is for 0x2000.
SpriteElement& SceneBuilder::AddSprite(uint32_t textureId, GaugePoint maskAt, GaugePoint centre,
                                       double xScale, double yScale, double rotationScale,
                                       float textureScale) {
  SpriteElement& sprite = sprites_.emplace_back();
  sprite.header = Header(Sprite, textureId, maskAt, Transparent | Bright);
  sprite.header.offset = centre;
  sprite.x.scale = xScale;
  sprite.y.scale = yScale;
  sprite.rotation.scale = rotationScale;
  sprite.textureScaleX = textureScale;
  sprite.textureScaleY = textureScale;
  List(sprite.header);
  return sprite;
}

TextElement& SceneBuilder::AddText(GaugePoint at, GaugeSize box, uint32_t foregroundBgr,
                                   int32_t maxChars, const std::string& shown) {
  TextElement& text = texts_.emplace_back();
  text.header = Header(Text, static_cast<uint32_t>(-1), at, Bright);
  text.box = box;
  text.foreground = foregroundBgr;
  text.background = 0x020302;
  text.highlight = 0x020302;
  std::strncpy(text.fontName, "Arial", sizeof text.fontName);
  text.fontWeight = 700;
  text.charSet = 1;
  text.drawTextFormat = 37;
  text.maxChars = maxChars;
  // One byte more than maxChars, so a text of full length still ends in a zero. The buffer and
  // maxChars must both be set before SetText, which uses them.
  text.buffer = buffers_.emplace_back(static_cast<size_t>(maxChars) + 1, '\0').data();
  SetText(text, shown);
  List(text.header);
  return text;
}

// Clears the whole buffer first, so nothing of a longer earlier text remains. Text beyond maxChars
// is cut off: "12345" shown in 4 characters becomes "1234".
void SceneBuilder::SetText(TextElement& text, const std::string& shown) {
  std::memset(text.buffer, 0, static_cast<size_t>(text.maxChars) + 1);
  std::memcpy(text.buffer, shown.data(), std::min<size_t>(shown.size(), text.maxChars));
}

namespace {

// Places in the order BuildSyntheticAttitudeDirector adds its elements, the background being 0. An
// element added before these two would make Pose change the wrong values.
constexpr size_t kSphereIndex = 1;
constexpr size_t kBankPointerIndex = 2;

Bitmap Bezel() {
  BitmapPainter bezel(430, 411, 0x3C3C3C);
  bezel.Fill(10, 10, 410, 391, 0x070707);
  bezel.Disc(212.5, 187.5, 125, kBlack);
  for (int i = 0; i < 5; ++i)
    bezel.Fill(54, 114 + i * 34, i % 2 == 0 ? 32 : 25, i % 2 == 0 ? 3 : 2, kWhite);
  bezel.Fill(17, 73, 12, 25, 0xC0C0C0);
  bezel.Fill(0, 0, 6, 6, kBlack).Fill(424, 0, 6, 6, kBlack);
  return bezel.Done();
}

Bitmap SphereTexture() {
  BitmapPainter texture(256, 256, kBlue);
  texture.Fill(0, 128, 256, 128, kBrown).Fill(0, 127, 256, 2, kWhite);
  // The marks mirror each other about the white line in rows 127 and 128. The eleventh pair falls
  // on rows 6 and 249; a twelfth would miss the texture.
  for (int step = 1; step <= 11; ++step) {
    const int length = step % 2 == 1 ? 8 : 21;
    texture.Fill(128 - length / 2, 127 - step * 11, length, 1, kWhite);
    texture.Fill(128 - length / 2, 128 + step * 11, length, 1, kWhite);
  }
  return texture.Done();
}

Bitmap SphereMask() {
  BitmapPainter mask(431, 411, kBlack);
  for (int32_t y = 0; y < 411; ++y)
    for (int32_t x = 0; x < 431; ++x) {
      const double dx = (x + 0.5 - 215.5) / 131.5;
      const double dy = (y + 0.5 - 195.0) / 123.5;
      const double r = std::hypot((x + 0.5 - 215.5), (y + 0.5 - 150.0));
      if (dx * dx + dy * dy <= 1.0) mask.Set(x, y, kWindow);
      // Set after the window, so the arc wins where the two overlap.
      if (y < 130 && r >= 110 && r <= 116) mask.Set(x, y, kBlue);
    }
  mask.Fill(98, 145, 237, 2, kWhite).Fill(98, 162, 237, 2, kWhite);
  for (int32_t y = 168; y <= 198; ++y) {
    // Multiplied before dividing, as integer division would otherwise give 0 until the last row.
    // The width grows from 1 pixel at row 168 to 237 at row 198, the span of the white bars above.
    const int half = (y - 168) * 118 / 30;
    mask.Fill(216 - half, y, 2 * half + 1, 1, kYellow);
  }
  return mask.Done();
}

Bitmap Ring(uint32_t rgb) {
  BitmapPainter ring(31, 29, kBlack);
  // The order matters: the smaller black disc cuts the hole, leaving a band 3 pixels wide.
  ring.Disc(15.5, 14.5, 10.5, rgb).Disc(15.5, 14.5, 7.5, kBlack);
  return ring.Done();
}

Bitmap Dots(int32_t width, int32_t height, bool across) {
  BitmapPainter dots(width, height, kBlack);
  for (int i = 0; i < 5; ++i) {
    // Centres lie at 10, 30, 50, 70 and 90 percent of the length: 21.4, 64.2, 107, 149.8 and 192.6
    // for a width of 214.
    const double along = (across ? width : height) * (0.1 + 0.2 * i);
    if (across)
      dots.Disc(along, height / 2.0, i == 2 ? 6 : 4, 0xD4D4D4);
    else
      dots.Disc(width / 2.0, along, i % 2 == 0 ? 6 : 4, 0xD4D4D4);
  }
  return dots.Done();
}

}  // namespace

void BuildSyntheticAttitudeDirector(SceneBuilder& b, bool withTexts) {
  b.AddBitmap(0x1000, Bezel());
  b.AddBitmap(0x1010, BitmapPainter(13, 17).RightTriangle(kRed).Done());
  b.AddBitmap(0x1600, BitmapPainter(31, 29).Fill(9, 4, 22, 21, kGreen).Done());
  b.AddBitmap(0x1700, Ring(kOrange));
  b.AddBitmap(0x2000, SphereTexture());
  b.AddBitmap(0x2003, SphereMask());
  b.AddBitmap(0x3500, Dots(214, 20, true));
  b.AddBitmap(0x3503, BitmapPainter(214, 20).Done());
  b.AddBitmap(0x3800, BitmapPainter(22, 197).Done());
  b.AddBitmap(0x3803, Dots(22, 197, false));
  b.AddBitmap(0x4000, BitmapPainter(204, 8, kOrange).Done());
  b.AddBitmap(0x5000, BitmapPainter(8, 140, kOrange).Done());
  b.AddBitmap(0x6100, BitmapPainter(68, 120).Done());
  b.AddBitmap(0x6200, BitmapPainter(15, 15).Disc(7.5, 7.5, 7.5, 0x282828).Done());
  b.AddBitmap(0x6700, BitmapPainter(19, 14, 0x080808).Fill(7, 3, 5, 9, 0xFFFF00).Done());
  b.AddBitmap(0x6900, BitmapPainter(36, 33).Done());
  b.AddBitmap(0x6903, BitmapPainter(54, 50).Fill(5, 14, 44, 20, 0xFFFF00).Done());
  // The black top rows land on frame rows 312 to 317 and are holes when the image is drawn
  // see-through, so the lower end of the sphere's window stays visible there.
  b.AddBitmap(0x7000, BitmapPainter(430, 98, 0x3C3C3C).Fill(0, 0, 430, 6, kBlack).Done());

  const uint32_t moving = Transparent | Erase | Bright;
  b.AddImage(0x1000, {0, 0});
  b.AddSprite(0x2000, {0, 0}, {216, 188}, 0, 2, -1, 0.5f);
  b.AddNeedle(0x1010, {216, 188}, {-100, 9}, moving);
  b.AddSlider(0x1700, {50, 175}, 0, 6, moving);
  b.LastValues().y = 1.5;
  b.AddIcon(0x3500, {104, 295}, Transparent | Bright);
  b.AddSlider(0x1600, {353, 168}, 0, 0.8, moving);
  b.LastValues().y = 20;
  b.AddIcon(0x3800, {343, 85}, moving);
  b.LastValues().state = 1;
  b.AddSlider(0x5000, {212, 118}, 2, 0, moving);
  b.LastValues().x = -7.5;
  b.AddSlider(0x4000, {114, 184}, 0, -4, moving);
  b.LastValues().y = 3.25;
  // Without texts the list is shorter, but the sphere and the bank pointer come before the first
  // text, so their indices hold either way.
  const auto text = [&](GaugePoint at, GaugeSize box, uint32_t colour, int32_t max,
                        const char* shown) {
    if (withTexts) b.AddText(at, box, colour, max, shown);
  };
  text({314, 38}, {64, 25}, 0xFFFF00, 4, " 250");
  b.AddSlider(0x6100, {184, 198}, 2.1, 0.45, moving);
  b.AddImage(0x7000, {0, 312});
  b.AddIcon(0x6900, {240, 130}, moving);
  b.LastValues().state = 1;
  text({275, 329}, {51, 26}, 0xFFFF00, 3, "200");
  text({292, 312}, {24, 18}, 0xFFFFFF, 2, "DH");
  text({48, 62}, {33, 18}, 0xFF00FF, 3, "HDG");
  b.AddSlider(0x6200, {208, 373}, 0.3, 0, Transparent | Erase);
  b.LastValues().x = 12;
  text({105, 315}, {24, 32}, 0x0080FF, 1, "O");
  b.AddSlider(0x6700, {207, 330}, 0.3, 0, Transparent | Erase);
  b.LastValues().x = -20;
  text({180, 16}, {64, 24}, 0xFF00FF, 5, "  250");
  text({292, 38}, {25, 20}, 0xFFFFFF, 2, "RA");
  text({77, 16}, {44, 20}, 0xFFFFFF, 4, "HDG ");
  text({135, 16}, {44, 20}, 0x00FF00, 4, "HDG*");
  text({245, 16}, {44, 20}, 0xFFFFFF, 3, "ALT");
  text({292, 16}, {44, 20}, 0x00FF00, 4, "VS  ");
  text({77, 37}, {44, 20}, 0xFFFFFF, 4, "LOC ");
  text({245, 38}, {30, 20}, 0xFFFFFF, 2, "GS");
}

// Sets absolute values, so poses do not add up. The pointer's angle subtracts the bank, as the
// sphere's rotation scale of -1 does for the sphere: a bank of 45 gives -135.
void Pose(SceneBuilder& builder, const AttitudePose& pose) {
  builder.Values(kSphereIndex).y = pose.pitch;
  builder.Values(kSphereIndex).rotation = pose.bank;
  builder.Values(kBankPointerIndex).angle = -90.0 - pose.bank;
}

// Uses a new renderer each time, so nothing kept from an earlier draw can affect the result.
Framebuffer Render(SceneBuilder& builder, RenderPath path, GaugeSize size, uint32_t fill) {
  Framebuffer frame(size.width, size.height, fill);
  Renderer renderer({.path = path});
  renderer.Draw(builder.Scene(), frame);
  return frame;
}

std::string PathName(RenderPath path) {
  switch (path) {
    case RenderPath::Fast:
      return "Fast";
    case RenderPath::Generic:
      return "Generic";
    default:
      return "FromEnvironment";
  }
}

// Returns the largest difference in any one colour channel, not a sum: 0x102030 against 0x0F2233
// differs by 1, 2 and 3 and gives 3. The casts to int come before the subtraction because unsigned
// values would wrap below zero.
int MaxChannelDifference(const Framebuffer& a, const Framebuffer& b) {
  if (a.width != b.width || a.height != b.height) throw std::invalid_argument("frame sizes differ");
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    for (int shift : {0, 8, 16})
      worst = std::max(worst, std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                                       static_cast<int>((b.pixels[i] >> shift) & 0xFF)));
  return worst;
}

}  // namespace panel::testing
