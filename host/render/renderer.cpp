// The software compositor: draws a gauge scene, element by element in tree order, into a frame.
#include "host/render/renderer.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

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
  render::BitmapCache bitmaps;
  render::TextPainter texts;
  uint64_t frames = 0;

  const Bitmap* Find(const GaugeScene& scene, uint32_t id) const {
    const Bitmap* bitmap = scene.bitmaps->Find(id);
    return bitmap != nullptr && Usable(*bitmap) ? bitmap : nullptr;
  }

  void DrawImage(const GaugeScene& scene, uint32_t id, render::ImagePlacement place,
                 bool transparent, Framebuffer& frame) {
    const Bitmap* bitmap = Find(scene, id);
    if (bitmap == nullptr) return;
    if (!fast) return render::DrawImageGeneric(*bitmap, place, transparent, frame);
    render::DrawImageFast(bitmaps.Find(*scene.bitmaps, id)->Copy(*bitmap), place, transparent,
                          frame);
  }

  void DrawNeedle(const GaugeScene& scene, const ElementHeader& needle, double angle,
                  Framebuffer& frame) {
    const uint32_t id = static_cast<uint32_t>(needle.imageId);
    const Bitmap* bitmap = Find(scene, id);
    if (bitmap == nullptr) return;
    const bool transparent = (needle.flags & Transparent) != 0;
    angle = render::FiniteOr(angle, 0.0);
    if (!fast) return render::DrawNeedleGeneric(*bitmap, needle, angle, transparent, frame);
    render::DrawNeedleFast(bitmaps.Find(*scene.bitmaps, id)->Turn(*bitmap, transparent), needle,
                           angle, frame);
  }

  void DrawSprite(const GaugeScene& scene, const SpriteElement& sprite, const DrawnValues& values,
                  Framebuffer& frame) {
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
                           frame);
  }

  void DrawElement(const GaugeScene& scene, const SceneElement& item, Framebuffer& frame) {
    const ElementHeader& element = *item.element;
    const bool transparent = (element.flags & Transparent) != 0;
    const bool hasBitmaps = scene.bitmaps != nullptr;
    switch (element.kind) {
      case StaticImage:
        if (hasBitmaps)
          DrawImage(scene, static_cast<uint32_t>(element.imageId), render::PlaceAtPosition(element),
                    transparent, frame);
        break;
      case Slider:
        if (hasBitmaps)
          DrawImage(scene, static_cast<uint32_t>(element.imageId),
                    render::PlaceSlider(As<SliderElement>(element), item.values), transparent,
                    frame);
        break;
      case Icon:
        if (hasBitmaps) {
          if (const auto id = render::IconBitmapId(element, item.values.state))
            DrawImage(scene, *id, render::PlaceAtPosition(element), transparent, frame);
        }
        break;
      case Needle:
        if (hasBitmaps) DrawNeedle(scene, element, item.values.angle, frame);
        break;
      case Sprite:
        if (hasBitmaps) DrawSprite(scene, As<SpriteElement>(element), item.values, frame);
        break;
      case Text:
        texts.Draw(As<TextElement>(element), fast, frame);
        break;
      default:
        break;  // no other kind draws anything
    }
  }
};

Renderer::Renderer(RendererOptions options) : state_(std::make_unique<State>()) {
  state_->fast = options.path == RenderPath::Fast ||
                 (options.path == RenderPath::FromEnvironment && !GenericFromEnvironment());
}

Renderer::~Renderer() = default;
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;

bool Renderer::UsesFastPath() const { return state_->fast; }

void Renderer::Draw(const GaugeScene& scene, Framebuffer& frame) {
  if (frame.width == 0 && frame.height == 0 && frame.pixels.empty())
    frame = Framebuffer(std::max(scene.size.width, 0), std::max(scene.size.height, 0));
  if (frame.width < 0 || frame.height < 0 ||
      frame.pixels.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height))
    throw std::invalid_argument("frame of " + std::to_string(frame.width) + "x" +
                                std::to_string(frame.height) + " pixels holds " +
                                std::to_string(frame.pixels.size()) + " pixels");
  for (const SceneElement& item : scene.elements) {
    if (item.element == nullptr || item.values.hidden) continue;
    state_->DrawElement(scene, item, frame);
  }
  if (++state_->frames % kFramesBetweenSweeps == 0) {
    state_->bitmaps.DropUnused();
    state_->texts.DropUnused();
  }
}

}  // namespace panel
