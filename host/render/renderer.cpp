// SPDX-License-Identifier: MIT
// The software compositor: draws a gauge scene, element by element in tree order, into a frame.
#include "host/render/renderer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "host/render/bitmap_cache.h"
#include "host/render/fast_paths.h"
#include "host/render/generic_paths.h"
#include "host/render/placement.h"
#include "host/render/text_painter.h"

namespace panel {
namespace {

bool GenericFromEnvironment() {
  const char* value = std::getenv("PANEL_RENDER_GENERIC");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

bool Usable(const Bitmap& bitmap) {
  return bitmap.width > 0 && bitmap.height > 0 &&
         bitmap.indices.size() == static_cast<size_t>(bitmap.width) * bitmap.height;
}

template <typename Record>
const Record& As(const ElementHeader& element) {
  // Every kind's record begins with its header, so the header's address is the record's.
  return *reinterpret_cast<const Record*>(&element);
}

// Sweeping the caches this often keeps them from growing while hosts reload modules.
constexpr uint64_t kFramesBetweenSweeps = 512;

}  // namespace

struct Renderer::State {
  bool fast = true;
  render::SimdLevel simd = render::SimdLevel::Scalar;
  render::BitmapCache bitmaps;
  render::TextPainter texts;
  render::SphereWalks sphereWalks;  // of the last sphere drawn
  uint64_t frames = 0;

  const Bitmap* Find(const GaugeScene& scene, uint32_t id) const {
    const Bitmap* bitmap = scene.bitmaps->Find(id);
    return bitmap != nullptr && Usable(*bitmap) ? bitmap : nullptr;
  }

  void DrawImage(const GaugeScene& scene, uint32_t id, render::ImagePlacement place,
                 bool transparent, Framebuffer& frame, const render::PixelRect& clip,
                 const render::Cover& cover) {
    const Bitmap* bitmap = Find(scene, id);
    if (bitmap == nullptr) return;
    if (!fast) return render::DrawImageGeneric(*bitmap, place, transparent, frame);
    render::DrawImageFast(bitmaps.Find(*scene.bitmaps, id)->Copy(*bitmap), place, transparent,
                          frame, clip, cover);
  }

  void DrawNeedle(const GaugeScene& scene, const ElementHeader& needle, double angle,
                  Framebuffer& frame, const render::PixelRect& clip) {
    const uint32_t id = static_cast<uint32_t>(needle.imageId);
    const Bitmap* bitmap = Find(scene, id);
    if (bitmap == nullptr) return;
    const bool transparent = (needle.flags & Transparent) != 0;
    angle = render::FiniteOr(angle, 0.0);
    if (!fast) return render::DrawNeedleGeneric(*bitmap, needle, angle, transparent, frame);
    render::DrawNeedleFast(bitmaps.Find(*scene.bitmaps, id)->Turn(*bitmap, transparent), needle,
                           angle, frame, clip, simd);
  }

  void DrawSprite(const GaugeScene& scene, const SpriteElement& sprite, const DrawnValues& values,
                  Framebuffer& frame, const render::PixelRect& clip) {
    const uint32_t textureId = static_cast<uint32_t>(sprite.header.imageId);
    const std::optional<uint32_t> maskId = render::SpriteMaskId(sprite.header);
    const Bitmap* texture = Find(scene, textureId);
    const Bitmap* mask = maskId ? Find(scene, *maskId) : nullptr;
    if (texture == nullptr || mask == nullptr) return;
    DrawnValues finite = values;
    finite.x = render::FiniteOr(values.x, 0.0);
    finite.y = render::FiniteOr(values.y, 0.0);
    finite.rotation = render::FiniteOr(values.rotation, 0.0);
    if (!fast) return render::DrawSpriteGeneric(*texture, *mask, sprite, finite, frame);
    render::DrawSpriteFast(bitmaps.Find(*scene.bitmaps, textureId)->Texture(*texture),
                           bitmaps.Find(*scene.bitmaps, *maskId)->Mask(*mask), sprite, finite,
                           frame, clip, simd, sphereWalks);
  }

  // The mask form of a sprite that draws: both its bitmaps are there and usable.
  const render::MaskForm* DrawnMask(const GaugeScene& scene, const SpriteElement& sprite) {
    if (scene.bitmaps == nullptr) return nullptr;
    const std::optional<uint32_t> maskId = render::SpriteMaskId(sprite.header);
    const Bitmap* mask = maskId ? Find(scene, *maskId) : nullptr;
    if (mask == nullptr || Find(scene, static_cast<uint32_t>(sprite.header.imageId)) == nullptr)
      return nullptr;
    return &bitmaps.Find(*scene.bitmaps, *maskId)->Mask(*mask);
  }

  // The first sprite at or after `first` in tree order that draws, with the pixels it will write
  // whatever lies under them; the element count and no cover when none does.
  std::pair<size_t, render::Cover> CoverFrom(const GaugeScene& scene, size_t first) {
    for (size_t i = first; i < scene.elements.size(); ++i) {
      const SceneElement& item = scene.elements[i];
      if (item.element == nullptr || item.values.hidden || item.element->kind != Sprite) continue;
      if (const render::MaskForm* mask = DrawnMask(scene, As<SpriteElement>(*item.element)))
        return {i, {mask, item.element->position.x, item.element->position.y}};
    }
    return {scene.elements.size(), {}};
  }

  // Draws the elements in tree order; within an area, those whose bounds miss it are left out. An
  // image drawn before a sprite leaves alone the pixels the sprite will write anyway: the
  // background under the sphere's window is most of a frame's copying.
  void DrawElements(const GaugeScene& scene, Framebuffer& frame, const render::PixelRect& clip,
                    bool onlyOverlapping, size_t first = 0) {
    size_t coveredUntil = 0;
    render::Cover cover;
    for (size_t i = first; i < scene.elements.size(); ++i) {
      const SceneElement& item = scene.elements[i];
      if (item.element == nullptr || item.values.hidden) continue;
      if (fast && i >= coveredUntil) std::tie(coveredUntil, cover) = CoverFrom(scene, i + 1);
      // The bitmap's whole box will do here: an image drawn where it shows nothing changes nothing.
      if (onlyOverlapping && Bounds(scene, item, false).Intersect(clip).Empty()) continue;
      DrawElement(scene, item, frame, clip, cover);
    }
  }

  // An image copied at a whole-pixel place: its form and place, and whether it is copied see-
  // through.
  struct CopiedImage {
    const render::CopyForm* image = nullptr;
    render::ImagePlacement place{};
    bool seeThrough = false;
  };
  // The image an element copies, hidden or not; null for other kinds and for elements whose
  // bitmap is missing or unusable, which draw nothing.
  CopiedImage CopiedBy(const GaugeScene& scene, const SceneElement& item) {
    if (scene.bitmaps == nullptr || item.element == nullptr) return {};
    const ElementHeader& element = *item.element;
    std::optional<uint32_t> id;
    render::ImagePlacement place{};
    switch (element.kind) {
      case StaticImage:
        id = static_cast<uint32_t>(element.imageId);
        place = render::PlaceAtPosition(element);
        break;
      case Slider:
        id = static_cast<uint32_t>(element.imageId);
        place = render::PlaceSlider(As<SliderElement>(element), item.values);
        break;
      case Icon:
        id = render::IconBitmapId(element, item.values.state);
        place = render::PlaceAtPosition(element);
        break;
      default:
        return {};
    }
    const Bitmap* bitmap = id ? Find(scene, *id) : nullptr;
    if (bitmap == nullptr) return {};
    return {&bitmaps.Find(*scene.bitmaps, *id)->Copy(*bitmap), place,
            (element.flags & Transparent) != 0};
  }

  // The frame box of what a copied image puts down: the box of its shown pixels when it is copied
  // see-through, its whole box otherwise.
  static render::PixelRect CopiedBox(const CopiedImage& copied) {
    const render::ImagePlacement& place = copied.place;
    if (!copied.seeThrough)
      return {place.left, place.top, place.left + copied.image->width,
              place.top + copied.image->height};
    const render::PixelRect& shown = copied.image->shownBox;
    if (shown.Empty()) return {};
    return {place.left + shown.left, place.top + shown.top, place.left + shown.right,
            place.top + shown.bottom};
  }

  // The static image from `first` on in tree order that copies the most pixels inside the clip,
  // none on the plain path; static images only, as there are few of them and they stay put.
  CopiedImage LargestStaticImageAfter(const GaugeScene& scene, size_t first,
                                      const render::PixelRect& clip) {
    CopiedImage largest;
    if (!fast) return largest;
    int64_t most = 0;
    for (size_t i = first; i < scene.elements.size(); ++i) {
      const SceneElement& item = scene.elements[i];
      if (item.element == nullptr || item.values.hidden || item.element->kind != StaticImage)
        continue;
      const CopiedImage copied = CopiedBy(scene, item);
      if (copied.image == nullptr) continue;
      const render::PixelRect inside = CopiedBox(copied).Intersect(clip);
      const int64_t pixels =
          inside.Empty() ? 0 : (inside.right - inside.left) * (inside.bottom - inside.top);
      if (pixels > most) {
        most = pixels;
        largest = copied;
      }
    }
    return largest;
  }

  // The first element that draws when it copies an image, with its index; null when the first to
  // draw is of another kind or draws nothing.
  std::pair<size_t, CopiedImage> FirstCopiedImage(const GaugeScene& scene) {
    for (size_t i = 0; i < scene.elements.size(); ++i) {
      const SceneElement& item = scene.elements[i];
      if (item.element == nullptr || item.values.hidden) continue;
      return {i, CopiedBy(scene, item)};
    }
    return {0, {}};
  }

  // The area from opaque black, then every element that reaches into it. A first image drawn see-
  // through over black leaves its own black pixels opaque black, so it is copied whole instead,
  // and black fills only the area around it.
  void DrawFromBlack(const GaugeScene& scene, Framebuffer& frame, const render::PixelRect& clip) {
    const auto [index, first] = FirstCopiedImage(scene);
    // Pixels that a later static image copies over need neither black nor the first image: the
    // lower bezel hides a quarter of the background.
    const CopiedImage over = LargestStaticImageAfter(scene, index + 1, clip);
    const auto copiedOver = [&over](render::Cover cover) {
      cover.image = over.image;
      cover.imagePlace = over.place;
      cover.imageSeeThrough = over.seeThrough;
      return cover;
    };
    const render::Cover cover = copiedOver(CoverFrom(scene, 0).second);
    if (first.image == nullptr) {
      render::FillFast(render::kOpaque, frame, clip, cover);
      return DrawElements(scene, frame, clip, true);
    }
    const render::PixelRect box =
        render::PixelRect{first.place.left, first.place.top, first.place.left + first.image->width,
                          first.place.top + first.image->height}
            .Intersect(clip);
    if (box.Empty()) {
      render::FillFast(render::kOpaque, frame, clip, cover);
    } else {
      for (const render::PixelRect& around :
           {render::PixelRect{clip.left, clip.top, clip.right, box.top},
            render::PixelRect{clip.left, box.bottom, clip.right, clip.bottom},
            render::PixelRect{clip.left, box.top, box.left, box.bottom},
            render::PixelRect{box.right, box.top, clip.right, box.bottom}})
        if (!around.Empty()) render::FillFast(render::kOpaque, frame, around, cover);
      render::DrawImageFast(*first.image, first.place, false, frame, clip,
                            copiedOver(CoverFrom(scene, index + 1).second));
    }
    DrawElements(scene, frame, clip, true, index + 1);
  }

  // The frame pixels an element's drawing can change; empty when it draws nothing. A see-through
  // image changes only the box around the pixels it shows, which may be far smaller than it: the
  // command bars' boxes are mostly black margin.
  render::PixelRect Bounds(const GaugeScene& scene, const SceneElement& item, bool tight = true) {
    const ElementHeader& element = *item.element;
    const auto sized = [](render::ImagePlacement place, const Bitmap* bitmap) {
      if (bitmap == nullptr) return render::PixelRect{};
      return render::PixelRect{place.left, place.top, place.left + bitmap->width,
                               place.top + bitmap->height};
    };
    if (tight && fast && (element.flags & Transparent) != 0 &&
        (element.kind == StaticImage || element.kind == Slider || element.kind == Icon)) {
      const CopiedImage copied = CopiedBy(scene, item);
      return copied.image == nullptr ? render::PixelRect{} : CopiedBox(copied);
    }
    const bool hasBitmaps = scene.bitmaps != nullptr;
    switch (element.kind) {
      case StaticImage:
        if (!hasBitmaps) return {};
        return sized(render::PlaceAtPosition(element),
                     Find(scene, static_cast<uint32_t>(element.imageId)));
      case Slider:
        if (!hasBitmaps) return {};
        return sized(render::PlaceSlider(As<SliderElement>(element), item.values),
                     Find(scene, static_cast<uint32_t>(element.imageId)));
      case Icon: {
        const auto id = render::IconBitmapId(element, item.values.state);
        if (!hasBitmaps || !id) return {};
        return sized(render::PlaceAtPosition(element), Find(scene, *id));
      }
      case Needle: {
        const Bitmap* bitmap =
            hasBitmaps ? Find(scene, static_cast<uint32_t>(element.imageId)) : nullptr;
        if (bitmap == nullptr) return {};
        return render::NeedleBounds(element, render::FiniteOr(item.values.angle, 0.0),
                                    bitmap->width, bitmap->height);
      }
      case Sprite: {
        const auto maskId = render::SpriteMaskId(element);
        const Bitmap* mask = hasBitmaps && maskId ? Find(scene, *maskId) : nullptr;
        return sized(render::PlaceAtPosition(element), mask);
      }
      case Text: {
        const auto& text = As<TextElement>(element);
        return {element.position.x, element.position.y,
                int64_t{element.position.x} + text.box.width,
                int64_t{element.position.y} + text.box.height};
      }
      default:
        return {};
    }
  }

  void DrawElement(const GaugeScene& scene, const SceneElement& item, Framebuffer& frame,
                   const render::PixelRect& clip, const render::Cover& cover) {
    const ElementHeader& element = *item.element;
    const bool transparent = (element.flags & Transparent) != 0;
    const bool hasBitmaps = scene.bitmaps != nullptr;
    switch (element.kind) {
      case StaticImage:
        if (hasBitmaps)
          DrawImage(scene, static_cast<uint32_t>(element.imageId), render::PlaceAtPosition(element),
                    transparent, frame, clip, cover);
        break;
      case Slider:
        if (hasBitmaps)
          DrawImage(scene, static_cast<uint32_t>(element.imageId),
                    render::PlaceSlider(As<SliderElement>(element), item.values), transparent,
                    frame, clip, cover);
        break;
      case Icon:
        if (hasBitmaps) {
          if (const auto id = render::IconBitmapId(element, item.values.state))
            DrawImage(scene, *id, render::PlaceAtPosition(element), transparent, frame, clip,
                      cover);
        }
        break;
      case Needle:
        if (hasBitmaps) DrawNeedle(scene, element, item.values.angle, frame, clip);
        break;
      case Sprite:
        if (hasBitmaps) DrawSprite(scene, As<SpriteElement>(element), item.values, frame, clip);
        break;
      case Text:
        texts.Draw(As<TextElement>(element), fast, frame, clip);
        break;
      default:
        break;  // no other kind draws anything
    }
  }
};

Renderer::Renderer(RendererOptions options) : state_(std::make_unique<State>()) {
  state_->fast = options.path == RenderPath::Fast ||
                 (options.path == RenderPath::FromEnvironment && !GenericFromEnvironment());
  const std::optional<render::SimdLevel> asked =
      options.simd ? options.simd : render::SimdFromEnvironment();
  state_->simd = render::SupportedSimd(asked.value_or(render::SimdLevel::Avx2));
}

Renderer::~Renderer() = default;
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;

bool Renderer::UsesFastPath() const { return state_->fast; }

render::SimdLevel Renderer::Simd() const { return state_->simd; }

render::PixelRect Renderer::Bounds(const GaugeScene& scene, const SceneElement& item) const {
  if (item.element == nullptr) return {};
  return state_->Bounds(scene, item);
}

void Renderer::DrawWithin(const GaugeScene& scene, Framebuffer& frame,
                          const render::PixelRect& area) {
  const render::PixelRect clip = area.Intersect({0, 0, frame.width, frame.height});
  if (clip.Empty()) return;
  state_->DrawFromBlack(scene, frame, clip);
  CountTowardsSweep();
}

// Kept pictures draw only through DrawWithin, so both ways of drawing count towards a sweep.
void Renderer::CountTowardsSweep() {
  if (++state_->frames % kFramesBetweenSweeps == 0) {
    state_->bitmaps.DropUnused();
    state_->texts.DropUnused();
  }
}

void Renderer::Draw(const GaugeScene& scene, Framebuffer& frame) {
  if (frame.width == 0 && frame.height == 0 && frame.pixels.empty())
    frame = Framebuffer(std::max(scene.size.width, 0), std::max(scene.size.height, 0));
  if (frame.width < 0 || frame.height < 0 ||
      frame.pixels.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height))
    throw std::invalid_argument("frame of " + std::to_string(frame.width) + "x" +
                                std::to_string(frame.height) + " pixels holds " +
                                std::to_string(frame.pixels.size()) + " pixels");
  state_->DrawElements(scene, frame, {0, 0, frame.width, frame.height}, false);
  CountTowardsSweep();
}

}  // namespace panel
