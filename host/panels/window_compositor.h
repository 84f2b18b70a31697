// SPDX-License-Identifier: MIT
// Composing a panel window: its background, what shows through its pure black, and each placed
// gauge's picture scaled into its box. A layer above the gauge renderer: it only reads pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "host/render/pixels.h"
#include "host/render/scene.h"
#include "host/render/texture_sampling.h"

namespace panel::panels {

enum class Sampling { Bilinear, Nearest };

struct Box {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// What a panel background's pure black shows: the simulator shows the outside view there.
struct Outside {
  uint32_t colour = 0xFF5A7FA8u;     // a hazy sky
  std::optional<Framebuffer> image;  // stretched over the window when given
};

// The picture resampled to `width` x `height`. Sample centres map to sample centres, so the same
// size gives back exactly the same pixels. Bilinear resampling mixes with vector instructions, no
// better than `simd` asks when it is given (else than PANEL_RENDER_SIMD asks); every level makes
// the same pixels, bit for bit.
Framebuffer Resample(const Framebuffer& picture, int32_t width, int32_t height, Sampling sampling,
                     std::optional<render::SimdLevel> simd = std::nullopt);

// Draws `picture` resampled into `box` of `window`, clipped to the window.
void DrawScaled(const Framebuffer& picture, const Box& box, Sampling sampling, Framebuffer& window);
// The same, writing only the window pixels inside `clip`: there exactly what the whole draw writes.
void DrawScaled(const Framebuffer& picture, const Box& box, Sampling sampling,
                const render::PixelRect& clip, Framebuffer& window);

// A box of a window's own pixels in a picture of the window scaled by sx, sy: its edges rounded
// to the nearest pixel, at least one pixel wide and high.
Box ScaledBox(const Box& box, double sx, double sy);

// A gauge's picture placed in a box of a window.
struct BoxedPicture {
  const Framebuffer* picture = nullptr;
  Box box;
};

// Writes the window pixels inside `clip` as `backdrop` (the window's size) with every picture
// resampled into its box over it, in placement order.
void Compose(const Framebuffer& backdrop, std::span<const BoxedPicture> pictures, Sampling sampling,
             const render::PixelRect& clip, Framebuffer& window);

// The window pixels of `box` whose samples read any of the pixels `changed` of a picture of
// `width` x `height`, with a pixel to spare on each side; may reach past the window.
render::PixelRect ReachOf(int32_t width, int32_t height, const Box& box,
                          const render::PixelRect& changed);

// The background with its pure black pixels replaced by the outside.
Framebuffer Backdrop(const Framebuffer& background, const Outside& outside);

}  // namespace panel::panels
