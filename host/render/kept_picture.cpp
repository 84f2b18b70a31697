// SPDX-License-Identifier: MIT
// The kept gauge picture: change detection per element and redrawing of the damaged areas.
#include "host/render/kept_picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace panel {
namespace {

bool FullFromEnvironment() {
  const char* value = std::getenv("PANEL_RENDER_FULL");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

std::string_view TextOf(const ElementHeader& element) {
  if (element.kind != Text) return {};
  const auto& text = *reinterpret_cast<const TextElement*>(&element);
  if (text.buffer == nullptr || text.maxChars <= 0) return {};
  return {text.buffer, strnlen(text.buffer, static_cast<size_t>(text.maxChars))};
}

// Whether a text element's buffer still holds `drawn` (which holds no NUL), in one pass over the
// buffer that stops at its end: a pass where nothing moved compares every text of every gauge.
bool SameText(const ElementHeader& element, std::string_view drawn) {
  if (element.kind != Text) return drawn.empty();
  const auto& text = *reinterpret_cast<const TextElement*>(&element);
  if (text.buffer == nullptr || text.maxChars <= 0) return drawn.empty();
  const size_t limit = static_cast<size_t>(text.maxChars);
  if (drawn.size() > limit) return false;
  for (size_t k = 0; k < drawn.size(); ++k)
    if (text.buffer[k] != drawn[k]) return false;
  return drawn.size() == limit || text.buffer[drawn.size()] == '\0';
}

// Values that draw alike compare alike: NaN is drawn as a value at rest, so two NaNs are equal.
bool SameNumber(double a, double b) { return a == b || (a != a && b != b); }

bool SameValues(const DrawnValues& a, const DrawnValues& b) {
  return SameNumber(a.x, b.x) && SameNumber(a.y, b.y) && SameNumber(a.rotation, b.rotation) &&
         SameNumber(a.angle, b.angle) && a.state == b.state && a.hidden == b.hidden;
}

int64_t Area(const render::PixelRect& r) { return (r.right - r.left) * (r.bottom - r.top); }

render::PixelRect Union(const render::PixelRect& a, const render::PixelRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Joins rectangles whose union costs little more than drawing the two apart, their common part
// once, so that few small rectangles remain. Crossing thin ones, as the two command bars are, stay
// apart: their common part is drawn twice, each time as a whole draw leaves it, and that costs far
// less than the box around both.
void Merge(std::vector<render::PixelRect>& rects) {
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < rects.size() && !joined; ++i)
      for (size_t j = i + 1; j < rects.size() && !joined; ++j) {
        const render::PixelRect both = Union(rects[i], rects[j]);
        const render::PixelRect common = rects[i].Intersect(rects[j]);
        const int64_t apart = Area(rects[i]) + Area(rects[j]) - (common.Empty() ? 0 : Area(common));
        if (Area(both) <= apart * 5 / 4) {
          rects[i] = both;
          rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
          joined = true;
        }
      }
  }
}

}  // namespace

KeptPicture::KeptPicture(RendererOptions options)
    : renderer_(options), alwaysWhole_(FullFromEnvironment()) {}

bool KeptPicture::SameElements(const GaugeScene& scene) const {
  if (last_.size() != scene.elements.size() || bitmaps_ != scene.bitmaps) return false;
  if (frame_.width != scene.size.width || frame_.height != scene.size.height) return false;
  for (size_t i = 0; i < last_.size(); ++i)
    if (last_[i].element != scene.elements[i].element) return false;
  return true;
}

void KeptPicture::DrawWhole(const GaugeScene& scene) {
  const int32_t width = std::max(scene.size.width, 0), height = std::max(scene.size.height, 0);
  if (frame_.width == width && frame_.height == height && renderer_.UsesFastPath()) {
    // Drawn from black without filling first what the first image and the sphere cover.
    renderer_.DrawWithin(scene, frame_, {0, 0, width, height});
  } else {
    if (frame_.width == width && frame_.height == height)
      std::fill(frame_.pixels.begin(), frame_.pixels.end(), render::kOpaque);
    else
      frame_ = Framebuffer(width, height);
    renderer_.Draw(scene, frame_);
  }
  damage_.assign(1, {0, 0, frame_.width, frame_.height});
}

std::span<const render::PixelRect> KeptPicture::Update(const GaugeScene& scene) {
  damage_.clear();
  const render::PixelRect frameArea{0, 0, std::max(scene.size.width, 0),
                                    std::max(scene.size.height, 0)};
  if (alwaysWhole_ || !renderer_.UsesFastPath() || !SameElements(scene)) {
    std::vector<Drawn> now(scene.elements.size());
    for (size_t i = 0; i < scene.elements.size(); ++i) {
      const SceneElement& item = scene.elements[i];
      now[i].element = item.element;
      now[i].values = item.values;
      if (item.element == nullptr) continue;
      now[i].text = TextOf(*item.element);
      now[i].box = renderer_.Bounds(scene, item).Intersect(frameArea);
    }
    DrawWhole(scene);
    bitmaps_ = scene.bitmaps;
    last_ = std::move(now);
    return damage_;
  }
  // An element that did not change is still where it was last drawn: only changed ones are
  // measured again, and the record of what was drawn is brought up to date in place.
  for (size_t i = 0; i < scene.elements.size(); ++i) {
    const SceneElement& item = scene.elements[i];
    if (item.element == nullptr) continue;
    Drawn& drawn = last_[i];
    if (SameValues(drawn.values, item.values) && SameText(*item.element, drawn.text)) continue;
    const render::PixelRect box = renderer_.Bounds(scene, item).Intersect(frameArea);
    for (const render::PixelRect& changed : {drawn.box, box})
      if (!changed.Empty()) damage_.push_back(changed);
    drawn.values = item.values;
    drawn.text.assign(TextOf(*item.element));
    drawn.box = box;
  }
  Merge(damage_);
  try {
    for (const render::PixelRect& area : damage_) renderer_.DrawWithin(scene, frame_, area);
  } catch (...) {
    Invalidate();  // what the frame holds is no longer known
    throw;
  }
  return damage_;
}

}  // namespace panel
