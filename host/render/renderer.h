// SPDX-License-Identifier: MIT
// The software compositor: draws a gauge scene, element by element in tree order, into a frame.
#pragma once

#include <memory>
#include <optional>

#include "host/render/pixels.h"
#include "host/render/scene.h"
#include "host/render/texture_sampling.h"

namespace panel {

// Which drawing code runs. The plain path computes every pixel directly from the scene; the fast
// path draws the same picture from caches and fixed-point loops. FromEnvironment picks the fast
// path unless PANEL_RENDER_GENERIC=1.
enum class RenderPath { FromEnvironment, Fast, Generic };

// The fast path samples the sphere's texture with the best vector instructions the processor
// runs, no better than `simd` asks, or than PANEL_RENDER_SIMD (scalar, sse2, avx2) asks when
// `simd` is not set. Every level draws the same pixels.
struct RendererOptions {
  RenderPath path = RenderPath::FromEnvironment;
  std::optional<render::SimdLevel> simd = std::nullopt;
};

// Draws scenes into frames. Bitmaps and the records the scene refers to are only read; converted
// bitmaps, glyphs and laid-out texts are kept between frames, so a steady panel allocates nothing
// per frame. A bitmap must not change once it is in a BitmapSet (add a new one instead). Not for
// use from two threads at once.
class Renderer {
 public:
  explicit Renderer(RendererOptions options = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  Renderer(Renderer&&) noexcept;
  Renderer& operator=(Renderer&&) noexcept;

  // Composites the scene's elements over what the frame holds (pure-black see-through pixels and
  // the sphere mask's black show it). An empty frame is first sized to the gauge and filled with
  // opaque black. Throws std::invalid_argument for a frame whose pixel count does not match its
  // size, std::runtime_error when no font can be found for a text.
  void Draw(const GaugeScene& scene, Framebuffer& frame);

  bool UsesFastPath() const;
  render::SimdLevel Simd() const;

  // The frame pixels an element's drawing can change, before clipping to the frame.
  render::PixelRect Bounds(const GaugeScene& scene, const SceneElement& item) const;
  // Draws the area again from opaque black, every element that reaches into it in tree order, as
  // a whole draw on black leaves those pixels. Only for the fast path: the plain path draws whole
  // elements, so a caller that redraws areas uses Draw when UsesFastPath() is false.
  void DrawWithin(const GaugeScene& scene, Framebuffer& frame, const render::PixelRect& area);

 private:
  // Every so many draws the caches let go of what no scene has used for a while.
  void CountTowardsSweep();

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace panel
