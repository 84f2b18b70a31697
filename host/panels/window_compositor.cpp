// SPDX-License-Identifier: MIT
// Resampling gauge pictures into their placed boxes, and the panel backdrop.
#include "host/panels/window_compositor.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "host/panels/window_resample_simd.h"

namespace panel::panels {

namespace {

// Where a target sample's centre falls in the source: the left (or upper) source sample, the next
// one, and the next one's weight in 256ths.
struct Tap {
  int32_t first;
  int32_t second;
  // From 0 to 255; the first sample gets the remaining 256 - weight.
  uint32_t weight;
};

// Lines up pixel centres rather than corners, so the picture does not shift when scaled. From 2
// samples to 4 the positions are -0.25, 0.25, 0.75 and 1.25; the outer two are clamped to 0 and 1,
// and the inner two blend with weights 64 and 192. Needs a positive source and target, which
// ResampleInto checks first.
std::vector<Tap> Taps(int32_t source, int32_t target) {
  std::vector<Tap> taps(static_cast<size_t>(target));
  const double step = static_cast<double>(source) / target;
  for (int32_t i = 0; i < target; ++i) {
    const double at = std::clamp((i + 0.5) * step - 0.5, 0.0, static_cast<double>(source - 1));
    auto first = static_cast<int32_t>(at);
    auto weight = static_cast<uint32_t>(std::lround((at - first) * 256));
    // A fraction such as 0.999 rounds up to 256, which is the next sample taken whole.
    if (weight == 256) {
      ++first;
      weight = 0;
    }
    // The last sample has no neighbour, so it is paired with itself to keep the read inside the
    // picture.
    taps[static_cast<size_t>(i)] = {first, std::min(first + 1, source - 1), weight};
  }
  return taps;
}

// A box's taps side by side, for the vector forms: each weight as w | w << 16.
struct Across {
  std::vector<int32_t> first, second;
  std::vector<uint32_t> weight;
};

// The taps of the last few scales, as a window composed pass after pass asks for the same ones.
struct ScaleTaps {
  int32_t source = -1, target = -1;
  std::vector<Tap> down;
  Across across;
};

// Never replaces `spare`, which the caller still holds.
const ScaleTaps& TapsOf(int32_t source, int32_t target, const ScaleTaps* spare = nullptr) {
  constexpr size_t kKept = 8;
  thread_local std::array<ScaleTaps, kKept> kept;
  thread_local size_t next = 0;
  for (const ScaleTaps& taps : kept)
    if (taps.source == source && taps.target == target) return taps;
  if (&kept[next % kKept] == spare) ++next;
  ScaleTaps& taps = kept[next++ % kKept];
  taps.source = source;
  taps.target = target;
  taps.down = Taps(source, target);
  const auto count = static_cast<size_t>(target);
  taps.across.first.resize(count);
  taps.across.second.resize(count);
  taps.across.weight.resize(count);
  for (size_t i = 0; i < count; ++i) {
    taps.across.first[i] = taps.down[i].first;
    taps.across.second[i] = taps.down[i].second;
    taps.across.weight[i] = taps.down[i].weight | taps.down[i].weight << 16;
  }
  return taps;
}

// Picks the source sample under each target centre in integer arithmetic, (2i + 1) * source / (2 *
// target), so no floating-point rounding can tip a tie. From 3 samples to 2 this gives 3/4 = 0 and
// 9/4 = 2. The product is 64 bits wide to avoid overflow.
std::vector<int32_t> NearestTaps(int32_t source, int32_t target) {
  std::vector<int32_t> taps(static_cast<size_t>(target));
  for (int32_t i = 0; i < target; ++i)
    taps[static_cast<size_t>(i)] = static_cast<int32_t>(
        std::min<int64_t>((2 * int64_t{i} + 1) * source / (2 * int64_t{target}), source - 1));
  return taps;
}

// Red and blue in one word, green in another: two channels blended by one multiplication each.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
  // The two weights add up to 256, so a channel's sum is at most 255 * 256 + 128 = 65408. That
  // fits in 16 bits, so blue cannot carry into red. The added constants are one half, for
  // rounding: 255 and 0 at weight 64 give 49088 >> 8 = 191. The alpha byte is dropped and the
  // caller must put it back.
  const uint32_t keep = 256 - weight;
  const uint32_t redBlue =
      (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight + 0x800080u) >> 8) & 0xFF00FFu;
  const uint32_t green = (((a & 0xFF00u) * keep + (b & 0xFF00u) * weight + 0x8000u) >> 8) & 0xFF00u;
  return redBlue | green;
}

// The vector level the window's resampling uses unless told otherwise: the best the processor
// runs, no better than PANEL_RENDER_SIMD asks.
render::SimdLevel DefaultLevel() {
  static const render::SimdLevel level =
      render::SupportedSimd(render::SimdFromEnvironment().value_or(render::SimdLevel::Avx2));
  return level;
}

// The part of the target rows and columns [0, width) x [0, height) that lands inside the window.
struct Span {
  int32_t first = 0;
  int32_t last = 0;  // one past
};

// The result counts from the box's own edge, not the window's. A box at -20 of length 100 in a
// window of 50 gives 20 to 70. Without any overlap, last is raised to first and the span is empty.
Span Clip(int32_t origin, int32_t length, int64_t from, int64_t limit) {
  const int64_t first = std::max<int64_t>(0, from - origin);
  const int64_t last = std::min<int64_t>(length, limit - origin);
  return {static_cast<int32_t>(first), static_cast<int32_t>(std::max(first, last))};
}

// Resamples `picture` to width x height and writes it at (left, top) of `out`, clipped to `clip`
// and to `out`.
void ResampleInto(const Framebuffer& picture, int32_t width, int32_t height, Sampling sampling,
                  int32_t left, int32_t top, const render::PixelRect& clip, Framebuffer& out,
                  render::SimdLevel level = DefaultLevel()) {
  if (picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0) return;
  const render::PixelRect within = clip.Intersect({0, 0, out.width, out.height});
  const Span columns = Clip(left, width, within.left, within.right);
  const Span rows = Clip(top, height, within.top, within.bottom);
  if (columns.first >= columns.last || rows.first >= rows.last) return;
  // Row y's first written pixel, (left + columns.first, top + y): inside `out`, however far left
  // or up the box starts, so no pointer is ever formed outside the picture.
  auto target = [&](int32_t y) {
    return out.pixels.data() + static_cast<size_t>(top + y) * static_cast<size_t>(out.width) +
           static_cast<size_t>(left + columns.first);
  };
  auto source = [&](int32_t y) { return &picture.pixels[static_cast<size_t>(y) * picture.width]; };
  if (width == picture.width && height == picture.height) {
    for (int32_t y = rows.first; y < rows.last; ++y)
      std::copy(source(y) + columns.first, source(y) + columns.last, target(y));
    return;
  }
  if (sampling == Sampling::Nearest) {
    const auto across = NearestTaps(picture.width, width);
    const auto down = NearestTaps(picture.height, height);
    for (int32_t y = rows.first; y < rows.last; ++y) {
      const uint32_t* row = source(down[static_cast<size_t>(y)]);
      uint32_t* into = target(y);
      for (int32_t x = columns.first; x < columns.last; ++x)
        into[x - columns.first] = row[across[static_cast<size_t>(x)]];
    }
    return;
  }
  // Separably: a source row mixed across is the same whichever target row reads it, so each is
  // mixed once and kept while the rows below still read it; a target row is then one mix down of
  // two kept rows. The same pixels, bit for bit, as mixing both rows across for every pixel.
  const ScaleTaps& rowTaps = TapsOf(picture.height, height);
  const ScaleTaps& columnTaps = TapsOf(picture.width, width, &rowTaps);
  const std::vector<Tap>& down = rowTaps.down;
  const int32_t count = columns.last - columns.first;
  const auto lanes = static_cast<size_t>(count);
  const int32_t* first = columnTaps.across.first.data() + columns.first;
  const int32_t* second = columnTaps.across.second.data() + columns.first;
  const uint32_t* weight = columnTaps.across.weight.data() + columns.first;
  thread_local std::vector<uint32_t> mixed;
  if (mixed.size() < 2 * lanes) mixed.resize(2 * lanes);
  uint32_t* const slots[2] = {mixed.data(), mixed.data() + lanes};
  int32_t held[2] = {-1, -1};  // the source row each slot holds mixed across
  auto mixAcross = [&](int32_t sourceRow, int slot) {
    const uint32_t* row = source(sourceRow);
    uint32_t* into = slots[slot];
    int32_t i = 0;
    if (level == render::SimdLevel::Avx2)
      i = simd::MixAcrossAvx2(row, picture.width, first, second, weight, into, count);
    else if (level == render::SimdLevel::Sse2)
      i = simd::MixAcrossSse2(row, picture.width, first, second, weight, into, count);
    for (; i < count; ++i) {
      const auto at = static_cast<size_t>(i);
      into[at] = Mix(row[first[at]], row[second[at]], weight[at] & 0xFFFFu);
    }
    held[slot] = sourceRow;
  };
  auto slotOf = [&](int32_t sourceRow) {
    return held[0] == sourceRow ? 0 : held[1] == sourceRow ? 1 : -1;
  };
  for (int32_t y = rows.first; y < rows.last; ++y) {
    const Tap& row = down[static_cast<size_t>(y)];
    int upper = slotOf(row.first);
    if (upper < 0) {
      upper = row.weight != 0 && held[0] == row.second ? 1 : 0;
      mixAcross(row.first, upper);
    }
    int lower = upper;  // a weight of 0 takes the upper row whole
    if (row.weight != 0) {
      lower = slotOf(row.second);
      if (lower < 0) {
        lower = 1 - upper;
        mixAcross(row.second, lower);
      }
    }
    const uint32_t* above = slots[upper];
    const uint32_t* below = slots[lower];
    uint32_t* into = target(y);
    int32_t i = 0;
    if (level == render::SimdLevel::Avx2)
      i = simd::MixDownAvx2(above, below, row.weight, into, count);
    else if (level == render::SimdLevel::Sse2)
      i = simd::MixDownSse2(above, below, row.weight, into, count);
    for (; i < count; ++i) {
      const auto at = static_cast<size_t>(i);
      into[at] = 0xFF000000u | Mix(above[at], below[at], row.weight);
    }
  }
}

}  // namespace

Framebuffer Resample(const Framebuffer& picture, int32_t width, int32_t height, Sampling sampling,
                     std::optional<render::SimdLevel> simd) {
  Framebuffer out(std::max(width, 0), std::max(height, 0));
  const render::SimdLevel level = simd ? render::SupportedSimd(*simd) : DefaultLevel();
  ResampleInto(picture, out.width, out.height, sampling, 0, 0, {0, 0, out.width, out.height}, out,
               level);
  return out;
}

void DrawScaled(const Framebuffer& picture, const Box& box, Sampling sampling,
                Framebuffer& window) {
  ResampleInto(picture, box.width, box.height, sampling, box.x, box.y,
               {0, 0, window.width, window.height}, window);
}

// The clip is in window pixels and limits what is written; the picture is still scaled to the full
// box.
void DrawScaled(const Framebuffer& picture, const Box& box, Sampling sampling,
                const render::PixelRect& clip, Framebuffer& window) {
  ResampleInto(picture, box.width, box.height, sampling, box.x, box.y, clip, window);
}

Box ScaledBox(const Box& box, double sx, double sy) {
  auto at = [](int64_t value, double scale) {
    return static_cast<int32_t>(std::clamp(std::lround(value * scale), -(1L << 30), 1L << 30));
  };
  const int32_t left = at(box.x, sx), top = at(box.y, sy);
  return {left, top, std::max(1, at(int64_t{box.x} + box.width, sx) - left),
          std::max(1, at(int64_t{box.y} + box.height, sy) - top)};
}

void Compose(const Framebuffer& backdrop, std::span<const BoxedPicture> pictures, Sampling sampling,
             const render::PixelRect& clip, Framebuffer& window) {
  const render::PixelRect within = clip.Intersect({0, 0, window.width, window.height});
  if (within.Empty()) return;
  // Every box writes each of its pixels, so the backdrop is copied only beside them.
  std::vector<render::PixelRect> covered;
  for (const BoxedPicture& placed : pictures) {
    if (!placed.picture || placed.picture->width <= 0 || placed.picture->height <= 0) continue;
    const render::PixelRect box =
        render::PixelRect{placed.box.x, placed.box.y, int64_t{placed.box.x} + placed.box.width,
                          int64_t{placed.box.y} + placed.box.height}
            .Intersect(within);
    if (!box.Empty()) covered.push_back(box);
  }
  std::sort(covered.begin(), covered.end(),
            [](const render::PixelRect& a, const render::PixelRect& b) { return a.left < b.left; });
  const auto copy = [&](int64_t y, int64_t from, int64_t to) {
    if (from >= to) return;
    const size_t at =
        static_cast<size_t>(y) * static_cast<size_t>(window.width) + static_cast<size_t>(from);
    std::copy_n(&backdrop.pixels[at], static_cast<size_t>(to - from), &window.pixels[at]);
  };
  for (int64_t y = within.top; y < within.bottom; ++y) {
    int64_t x = within.left;  // where the backdrop still has to be copied from
    for (const render::PixelRect& box : covered) {
      if (y < box.top || y >= box.bottom) continue;
      copy(y, x, box.left);
      x = std::max(x, box.right);
    }
    copy(y, x, within.right);
  }
  for (const BoxedPicture& placed : pictures)
    if (placed.picture) DrawScaled(*placed.picture, placed.box, sampling, within, window);
}

// Finds which window pixels a change in the source picture can touch, so that the result can serve
// as the clip of DrawScaled. It may be somewhat too large but must not be too small, or stale
// pixels would remain. It is limited to the box, not to the window.
render::PixelRect ReachOf(int32_t width, int32_t height, const Box& box,
                          const render::PixelRect& changed) {
  if (width <= 0 || height <= 0 || box.width <= 0 || box.height <= 0 || changed.Empty()) return {};
  // A target sample at `at` in the source reads the source samples floor(at) and the one after;
  // both filters' samples lie within one source pixel of it.
  auto span = [](int64_t first, int64_t last, int32_t source, int32_t target, int64_t origin) {
    const double step = static_cast<double>(source) / target;
    // Inverts the position formula of Taps, at = (i + 0.5) * step - 0.5, for one source sample
    // before the change and one after it. Doubling 100 samples to 200 with 10 to 20 changed gives
    // 18.5 and 40.5, widened to 17 up to 43; the bilinear filter really needs 19 to 40.
    const double from = (static_cast<double>(first) - 0.5) / step - 0.5;
    const double to = (static_cast<double>(last) + 0.5) / step - 0.5;
    const int64_t begin = std::max<int64_t>(0, static_cast<int64_t>(std::floor(from)) - 1);
    const int64_t end = std::min<int64_t>(target, static_cast<int64_t>(std::ceil(to)) + 2);
    return std::pair{origin + begin, origin + std::max(begin, end)};
  };
  const auto [left, right] = span(changed.left, changed.right, width, box.width, box.x);
  const auto [top, bottom] = span(changed.top, changed.bottom, height, box.height, box.y);
  return {left, top, right, bottom};
}

// Pure black in the background marks where the outside shows through; a pixel of 0x000001 already
// stays as it is. An outside image takes precedence over the colour.
Framebuffer Backdrop(const Framebuffer& background, const Outside& outside) {
  Framebuffer out = background;
  std::optional<Framebuffer> view;
  // Stretched to the background's exact size, without keeping proportions, so one index addresses
  // the same spot in both pictures.
  if (outside.image)
    view = Resample(*outside.image, background.width, background.height, Sampling::Bilinear);
  for (size_t i = 0; i < out.pixels.size(); ++i)
    if ((out.pixels[i] & 0xFFFFFFu) == 0)
      out.pixels[i] = view ? view->pixels[i] : (0xFF000000u | outside.colour);
  return out;
}

}  // namespace panel::panels
