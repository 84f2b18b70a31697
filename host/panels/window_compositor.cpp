// Resampling gauge pictures into their placed boxes, and the panel backdrop.
#include "host/panels/window_compositor.h"

#include <algorithm>
#include <cmath>

namespace panel::panels {

namespace {

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFu; }

// Where a target sample's centre falls in the source, in source samples: the left sample and the
// share of the right one.
struct Tap {
  int32_t first;
  int32_t second;
  double share;
};

std::vector<Tap> Taps(int32_t source, int32_t target) {
  std::vector<Tap> taps(static_cast<size_t>(target));
  const double step = static_cast<double>(source) / target;
  for (int32_t i = 0; i < target; ++i) {
    const double at = std::clamp((i + 0.5) * step - 0.5, 0.0, static_cast<double>(source - 1));
    const auto first = static_cast<int32_t>(at);
    taps[static_cast<size_t>(i)] = {first, std::min(first + 1, source - 1), at - first};
  }
  return taps;
}

std::vector<int32_t> NearestTaps(int32_t source, int32_t target) {
  std::vector<int32_t> taps(static_cast<size_t>(target));
  for (int32_t i = 0; i < target; ++i)
    taps[static_cast<size_t>(i)] = static_cast<int32_t>(
        std::min<int64_t>((2 * int64_t{i} + 1) * source / (2 * int64_t{target}), source - 1));
  return taps;
}

uint32_t Blend(uint32_t a, uint32_t b, uint32_t c, uint32_t d, double sx, double sy) {
  uint32_t out = 0xFF000000u;
  for (int shift : {0, 8, 16}) {
    const double top = Channel(a, shift) + (Channel(b, shift) - double(Channel(a, shift))) * sx;
    const double bottom = Channel(c, shift) + (Channel(d, shift) - double(Channel(c, shift))) * sx;
    const double value = top + (bottom - top) * sy;
    out |= static_cast<uint32_t>(std::clamp(std::lround(value), 0L, 255L)) << shift;
  }
  return out;
}

}  // namespace

Framebuffer Resample(const Framebuffer& picture, int32_t width, int32_t height, Sampling sampling) {
  Framebuffer out(std::max(width, 0), std::max(height, 0));
  if (picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0) return out;
  if (width == picture.width && height == picture.height) return picture;
  if (sampling == Sampling::Nearest) {
    const auto columns = NearestTaps(picture.width, width);
    const auto rows = NearestTaps(picture.height, height);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        out.pixels[static_cast<size_t>(y) * width + x] =
            picture.At(columns[static_cast<size_t>(x)], rows[static_cast<size_t>(y)]);
    return out;
  }
  const auto columns = Taps(picture.width, width);
  const auto rows = Taps(picture.height, height);
  for (int32_t y = 0; y < height; ++y) {
    const Tap& row = rows[static_cast<size_t>(y)];
    for (int32_t x = 0; x < width; ++x) {
      const Tap& column = columns[static_cast<size_t>(x)];
      out.pixels[static_cast<size_t>(y) * width + x] =
          Blend(picture.At(column.first, row.first), picture.At(column.second, row.first),
                picture.At(column.first, row.second), picture.At(column.second, row.second),
                column.share, row.share);
    }
  }
  return out;
}

void DrawScaled(const Framebuffer& picture, const Box& box, Sampling sampling,
                Framebuffer& window) {
  const Framebuffer scaled = Resample(picture, box.width, box.height, sampling);
  for (int32_t y = 0; y < scaled.height; ++y) {
    const int64_t wy = int64_t{box.y} + y;
    if (wy < 0 || wy >= window.height) continue;
    for (int32_t x = 0; x < scaled.width; ++x) {
      const int64_t wx = int64_t{box.x} + x;
      if (wx < 0 || wx >= window.width) continue;
      window.pixels[static_cast<size_t>(wy) * window.width + static_cast<size_t>(wx)] =
          scaled.At(x, y);
    }
  }
}

Framebuffer Backdrop(const Framebuffer& background, const Outside& outside) {
  Framebuffer out = background;
  std::optional<Framebuffer> view;
  if (outside.image)
    view = Resample(*outside.image, background.width, background.height, Sampling::Bilinear);
  for (size_t i = 0; i < out.pixels.size(); ++i)
    if ((out.pixels[i] & 0xFFFFFFu) == 0)
      out.pixels[i] = view ? view->pixels[i] : (0xFF000000u | outside.colour);
  return out;
}

}  // namespace panel::panels
