// SPDX-License-Identifier: MIT
// The same gauge frame composited by pixman: the yardstick the renderer is measured against.
#include "bench/pixman_baseline.h"

#include <pixman.h>

#include <stdexcept>
#include <vector>

#include "host/render/pixels.h"
#include "host/render/placement.h"

namespace panel::bench {
namespace {

// Converts a scene's bitmaps to pixman images and composites them onto an image wrapped round the
// caller's framebuffer. Prepare walks the scene to fill the caches in Images; Draw walks it again
// in the same order and asks the same lookups for what it needs. A lookup converts on a miss, so
// whatever Prepare did not reach is converted inside Draw and counted in its time. The caches are
// keyed by bitmap address, so the bitmaps must stay alive and unchanged while the compositor is in
// use.
struct ImageUnref {
  void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using Image = std::unique_ptr<pixman_image_t, ImageUnref>;

// The role decides the pixel format and which colours are left out, so one bitmap may be converted
// several times, once per role it plays.
enum class Form { SeeThrough, Opaque, Texture, Overlay };

// One bitmap as pixman draws it in a given role: opaque layers and the texture as x8r8g8b8, so
// that pixman may copy rather than blend them.
Image Convert(const Bitmap& bitmap, Form form) {
  const bool opaque = form == Form::Opaque || form == Form::Texture;
  // Null bits and a stride of 0 make pixman allocate the pixels and pick the row length itself,
  // which is why the stride is read back below.
  Image image(pixman_image_create_bits(opaque ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, bitmap.width,
                                       bitmap.height, nullptr, 0));
  if (!image) throw std::runtime_error("pixman could not make an image");
  auto* bytes = reinterpret_cast<uint8_t*>(pixman_image_get_data(image.get()));
  // Counted in bytes, so the row offset is added to a byte pointer before the cast to pixels.
  const int stride = pixman_image_get_stride(image.get());
  for (int32_t y = 0; y < bitmap.height; ++y) {
    for (int32_t x = 0; x < bitmap.width; ++x) {
      const uint32_t rgb = bitmap.Pixel(x, y) & render::kRgbMask;
      bool shown = true;
      if (form == Form::SeeThrough) shown = rgb != render::kPureBlack;
      // The overlay also drops the window colour; otherwise the mask would cover the sphere that
      // has just been drawn beneath it.
      if (form == Form::Overlay) shown = rgb != render::kPureBlack && rgb != render::kSphereWindow;
      // A hidden pixel loses its colour as well as its alpha: OVER adds premultiplied source
      // colour, so colour left behind at alpha 0 would still brighten the frame.
      reinterpret_cast<uint32_t*>(bytes + y * stride)[x] = shown ? render::kOpaque | rgb : 0;
    }
  }
  // Samples beyond the texture's edge repeat the nearest edge pixel; with pixman's default they
  // would be transparent and let the frame show through.
  if (form == Form::Texture) pixman_image_set_repeat(image.get(), PIXMAN_REPEAT_PAD);
  return image;
}

// The sphere mask's window pixels as a region, in the mask's own coordinates: one box per run.
struct Region {
  pixman_region32_t region;
  explicit Region(const Bitmap& mask) {
    std::vector<pixman_box32_t> boxes;
    for (int32_t y = 0; y < mask.height; ++y)
      for (int32_t x = 0; x < mask.width;) {
        // Runs never cross rows: the inner loop stops at the first other pixel or at the row's
        // end, and the next row starts again at x = 0.
        if ((mask.Pixel(x, y) & render::kRgbMask) != render::kSphereWindow) {
          ++x;
          continue;
        }
        const int32_t start = x;
        while (x < mask.width && (mask.Pixel(x, y) & render::kRgbMask) == render::kSphereWindow)
          ++x;
        // Right and bottom are exclusive: window pixels at x = 3, 4 and 5 in row 7 give {3, 7, 6,
        // 8}.
        boxes.push_back({start, y, x, y + 1});
      }
    // A mask without window pixels gives an empty region, and clipping to that draws no texture at
    // all.
    if (!pixman_region32_init_rects(&region, boxes.data(), static_cast<int>(boxes.size())))
      throw std::runtime_error("pixman could not make a region");
  }
  ~Region() { pixman_region32_fini(&region); }
  // A copy would share the box storage with its source, and both destructors would free it.
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
};

// Pixman transforms lead from destination to source, the same direction as the map, so nothing is
// inverted. The coefficients become 16.16 fixed point: 0.5 turns into 32768. The bottom row stays
// 0, 0, 1 from the identity, which keeps the map affine.
void SetTransform(pixman_image_t* image, const render::SourceMap& map) {
  pixman_transform_t transform;
  pixman_transform_init_identity(&transform);
  transform.matrix[0][0] = pixman_double_to_fixed(map.xPerFrameX);
  transform.matrix[0][1] = pixman_double_to_fixed(map.xPerFrameY);
  transform.matrix[0][2] = pixman_double_to_fixed(map.originX);
  transform.matrix[1][0] = pixman_double_to_fixed(map.yPerFrameX);
  transform.matrix[1][1] = pixman_double_to_fixed(map.yPerFrameY);
  transform.matrix[1][2] = pixman_double_to_fixed(map.originY);
  // Pixman copies the matrix, so a local is enough, but the transform stays on the cached image;
  // Draw therefore sets it anew before compositing a needle or a sphere.
  pixman_image_set_transform(image, &transform);
  pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
}

// Unchecked: the caller must have looked at the element's kind first, and the header must be the
// start of a Record.
template <typename Record>
const Record& As(const ElementHeader& element) {
  return *reinterpret_cast<const Record*>(&element);
}

}  // namespace

// The images and regions stay owned here; the lookups hand out borrowed pointers, null when the
// scene has no such bitmap.
struct PixmanCompositor::Images {
  std::map<std::pair<const Bitmap*, Form>, Image> converted;
  std::map<const Bitmap*, std::unique_ptr<Region>> windows;
  Image frame;
  // The buffer address that `frame` wraps, kept to notice when another target is passed.
  const uint32_t* framePixels = nullptr;

  pixman_image_t* Find(const GaugeScene& scene, uint32_t id, Form form) {
    const Bitmap* bitmap = scene.bitmaps == nullptr ? nullptr : scene.bitmaps->Find(id);
    if (bitmap == nullptr) return nullptr;
    // The entry is created empty and filled afterwards; if Convert throws, it stays empty and the
    // next lookup tries again.
    Image& image = converted[{bitmap, form}];
    if (!image) image = Convert(*bitmap, form);
    return image.get();
  }

  // The region is the cached one in the mask's coordinates, so a caller that moves it must move it
  // back.
  pixman_region32_t* Window(const GaugeScene& scene, uint32_t id) {
    const Bitmap* bitmap = scene.bitmaps == nullptr ? nullptr : scene.bitmaps->Find(id);
    if (bitmap == nullptr) return nullptr;
    auto& region = windows[bitmap];
    if (!region) region = std::make_unique<Region>(*bitmap);
    return &region->region;
  }

  // Wraps the target's pixels without copying them, so compositing writes straight into the
  // framebuffer. Rows are taken as tightly packed, 4 bytes a pixel: a width of 430 gives a stride
  // of 1720.
  pixman_image_t* Frame(Framebuffer& target) {
    if (framePixels != target.pixels.data()) {
      frame.reset(pixman_image_create_bits(PIXMAN_a8r8g8b8, target.width, target.height,
                                           target.pixels.data(), target.width * 4));
      framePixels = target.pixels.data();
    }
    return frame.get();
  }
};

PixmanCompositor::PixmanCompositor() : images_(std::make_unique<Images>()) {}
// Defined here because destroying the unique_ptr needs the complete Images, which the header
// merely declares.
PixmanCompositor::~PixmanCompositor() = default;

void PixmanCompositor::Prepare(const GaugeScene& scene) {
  for (const SceneElement& item : scene.elements) {
    const ElementHeader& element = *item.element;
    const uint32_t id = static_cast<uint32_t>(element.imageId);
    const Form shown = (element.flags & Transparent) ? Form::SeeThrough : Form::Opaque;
    switch (element.kind) {
      case StaticImage:
      case Slider:
      case Needle:
        images_->Find(scene, id, shown);
        break;
      case Icon:
        // Any state may be shown by a later Draw, so the bitmaps of all states are converted now,
        // not just the current one's.
        for (int32_t state = 0; state < As<IconElement>(element).stateCount; ++state)
          if (const auto stateId = render::IconBitmapId(element, state))
            images_->Find(scene, *stateId, shown);
        break;
      case Sprite:
        images_->Find(scene, id, Form::Texture);
        // The mask's id is the texture's plus 3, so texture 40 goes with mask 43. The mask serves
        // twice, as clip region and as overlay.
        images_->Window(scene, id + 3);
        images_->Find(scene, id + 3, Form::Overlay);
        break;
      default:
        break;
    }
  }
}

// The target is not cleared first: where no layer covers it, it keeps its earlier pixels. Elements
// are drawn in list order, so later ones lie on top.
void PixmanCompositor::Draw(const GaugeScene& scene, Framebuffer& target) {
  pixman_image_t* frame = images_->Frame(target);
  // A transformed source is addressed in frame coordinates, because its map starts from the frame:
  // a box at 100, 50 reads from source 100, 50 and the transform finds the bitmap pixel. An
  // untransformed one is read from its own corner, 0, 0.
  const auto composite = [&](pixman_image_t* source, pixman_image_t* mask, int64_t left,
                             int64_t top, int64_t width, int64_t height, bool sourceAtFrame) {
    if (source == nullptr) return;
    const int32_t x = static_cast<int32_t>(left), y = static_cast<int32_t>(top);
    pixman_image_composite32(PIXMAN_OP_OVER, source, mask, frame, sourceAtFrame ? x : 0,
                             sourceAtFrame ? y : 0, 0, 0, x, y, static_cast<int32_t>(width),
                             static_cast<int32_t>(height));
  };
  for (const SceneElement& item : scene.elements) {
    if (item.element == nullptr || item.values.hidden) continue;
    const ElementHeader& element = *item.element;
    const uint32_t id = static_cast<uint32_t>(element.imageId);
    const Form shown = (element.flags & Transparent) ? Form::SeeThrough : Form::Opaque;
    const Bitmap* bitmap = scene.bitmaps->Find(id);
    switch (element.kind) {
      case StaticImage:
        if (bitmap)
          composite(images_->Find(scene, id, shown), nullptr, element.position.x,
                    element.position.y, bitmap->width, bitmap->height, false);
        break;
      case Slider:
        if (bitmap) {
          const auto place = render::PlaceSlider(As<SliderElement>(element), item.values);
          composite(images_->Find(scene, id, shown), nullptr, place.left, place.top, bitmap->width,
                    bitmap->height, false);
        }
        break;
      case Icon:
        if (const auto stateId = render::IconBitmapId(element, item.values.state)) {
          if (const Bitmap* state = scene.bitmaps->Find(*stateId))
            composite(images_->Find(scene, *stateId, shown), nullptr, element.position.x,
                      element.position.y, state->width, state->height, false);
        }
        break;
      case Needle:
        if (bitmap) {
          pixman_image_t* needle = images_->Find(scene, id, shown);
          SetTransform(needle, render::NeedleMap(element, item.values.angle));
          // The box limits the work to the turned needle's surroundings; samples in it that fall
          // outside the bitmap are transparent and leave the frame as it was.
          const render::PixelRect bounds =
              render::NeedleBounds(element, item.values.angle, bitmap->width, bitmap->height);
          composite(needle, nullptr, bounds.left, bounds.top, bounds.right - bounds.left,
                    bounds.bottom - bounds.top, true);
        }
        break;
      case Sprite:
        if (bitmap) {
          const Bitmap* maskBitmap = scene.bitmaps->Find(id + 3);
          // Leaves the switch, so a sphere without its mask is skipped whole, texture included.
          if (!maskBitmap) break;
          pixman_image_t* texture = images_->Find(scene, id, Form::Texture);
          SetTransform(texture, render::SphereMap(As<SpriteElement>(element), item.values,
                                                  bitmap->width, bitmap->height));
          const int32_t left = element.position.x, top = element.position.y;
          // The texture through the frame clipped to the mask's window.
          pixman_region32_t* window = images_->Window(scene, id + 3);
          // The clip is given in frame coordinates. Pixman copies the region when it is set, so
          // the cached one can be moved back at once; otherwise the offset would add up from frame
          // to frame.
          pixman_region32_translate(window, left, top);
          pixman_image_set_clip_region32(frame, window);
          pixman_region32_translate(window, -left, -top);
          pixman_image_composite32(PIXMAN_OP_OVER, texture, nullptr, frame, left, top, 0, 0, left,
                                   top, maskBitmap->width, maskBitmap->height);
          // The clip belongs to the frame image, so without this the overlay and the elements
          // after it would also be cut to the window.
          pixman_image_set_clip_region32(frame, nullptr);
          composite(images_->Find(scene, id + 3, Form::Overlay), nullptr, left, top,
                    maskBitmap->width, maskBitmap->height, false);
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace panel::bench
