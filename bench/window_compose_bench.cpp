// SPDX-License-Identifier: MIT
// The example panel's main window composed from its gauges' pictures, ours and pixman's way: the
// backdrop, then every gauge's picture scaled bilinearly into its box.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/frame_benchmarks.h"
#include "host/core/panel.h"
#include "host/panels/panel_layout.h"

namespace panel::bench {
namespace {

using panels::BoxedPicture;
using panels::PanelLayout;
using panels::PanelWindow;

struct ImageUnref {
  void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using Image = std::unique_ptr<pixman_image_t, ImageUnref>;

// The window at one size: its backdrop and its gauges' boxes at that size.
struct Sized {
  int percent = 100;
  Framebuffer backdrop;
  // Each entry points at a picture owned by WindowScenes::pictures, so those pictures must live as
  // long as this.
  std::vector<BoxedPicture> boxed;
};

// Only pictures: the panel that drew them is gone before the other benchmarks load the modules.
struct WindowScenes {
  // Held by pointer so that a picture keeps its address while the vector grows; the boxes of both
  // sizes point at it.
  std::vector<std::unique_ptr<Framebuffer>> pictures;  // one per placed gauge, as last drawn
  std::vector<std::unique_ptr<Sized>> sizes;
};

WindowScenes& Scenes() {
  static WindowScenes scenes;
  return scenes;
}

// Wraps the picture's own pixels without copying them: the picture must outlive the image and must
// not reallocate its pixels. The row stride is in bytes, so a picture 100 pixels wide has rows of
// 400. The const_cast is there because pixman takes writable bits; sources are only read.
Image Wrap(const Framebuffer& picture) {
  Image image(pixman_image_create_bits(PIXMAN_x8r8g8b8, picture.width, picture.height,
                                       const_cast<uint32_t*>(picture.pixels.data()),
                                       picture.width * 4));
  if (!image) throw std::runtime_error("pixman could not wrap a picture");
  return image;
}

// Pixman's way: one copy of the backdrop, then each picture SRC through a bilinear scale.
class PixmanWindow {
 public:
  PixmanWindow(const Sized& sized, Framebuffer& window)
      : backdrop_(Wrap(sized.backdrop)), window_(Wrap(window)) {
    for (const BoxedPicture& placed : sized.boxed) {
      Image picture = Wrap(*placed.picture);
      // The transform maps window pixels back to picture pixels, so the scale is picture over box:
      // a picture 200 wide in a box 400 wide gives 0.5. Pixman keeps its own copy, so a local is
      // enough.
      pixman_transform_t transform;
      pixman_transform_init_scale(
          &transform,
          pixman_double_to_fixed(static_cast<double>(placed.picture->width) / placed.box.width),
          pixman_double_to_fixed(static_cast<double>(placed.picture->height) / placed.box.height));
      pixman_image_set_transform(picture.get(), &transform);
      pixman_image_set_filter(picture.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
      // Samples past the border repeat the edge pixels; without this the bilinear filter would
      // blend the edges with transparent black.
      pixman_image_set_repeat(picture.get(), PIXMAN_REPEAT_PAD);
      boxes_.push_back({std::move(picture), placed.box});
    }
  }
  // The backdrop overwrites the last frame, then the pictures go on in box order, so where boxes
  // overlap the later one shows.
  void Draw() {
    const int32_t width = pixman_image_get_width(window_.get());
    const int32_t height = pixman_image_get_height(window_.get());
    pixman_image_composite32(PIXMAN_OP_SRC, backdrop_.get(), nullptr, window_.get(), 0, 0, 0, 0, 0,
                             0, width, height);
    for (const auto& [picture, box] : boxes_)
      pixman_image_composite32(PIXMAN_OP_SRC, picture.get(), nullptr, window_.get(), 0, 0, 0, 0,
                               box.x, box.y, box.width, box.height);
  }

 private:
  Image backdrop_;
  Image window_;
  std::vector<std::pair<Image, panels::Box>> boxes_;
};

void ComposeOurs(benchmark::State& state, const Sized* sized) {
  Framebuffer window(sized->backdrop.width, sized->backdrop.height);
  const render::PixelRect whole{0, 0, window.width, window.height};
  for (auto _ : state) {
    panels::Compose(sized->backdrop, sized->boxed, panels::Sampling::Bilinear, whole, window);
    benchmark::DoNotOptimize(window.pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = static_cast<double>(window.pixels.size());
}

// The images are wrapped once, outside the timing, so the loop measures compositing alone. The
// window must keep its size from here on, because pixman writes straight into its pixels.
void ComposePixman(benchmark::State& state, const Sized* sized) {
  Framebuffer window(sized->backdrop.width, sized->backdrop.height);
  PixmanWindow pixman(*sized, window);
  for (auto _ : state) {
    pixman.Draw();
    benchmark::DoNotOptimize(window.pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = static_cast<double>(window.pixels.size());
}

}  // namespace

// Returns false, with nothing registered, when the panel fails to load. The registered benchmarks
// hold plain pointers into Scenes(), so ReleaseWindowComposeBenchmarks may only be called once
// they have run.
bool RegisterWindowComposeBenchmarks() {
  WindowScenes& scenes = Scenes();
  // Declared before the layout so that an early return destroys the layout first.
  std::unique_ptr<Panel> panel;
  std::unique_ptr<PanelLayout> layout;
  try {
    PanelOptions options;
    options.gaugePath = {PANEL_BENCH_GAUGE_DIR};
    // Answers every message with 1 at once, so loading doesn't wait for a user.
    options.presentMessage = [](const ShownMessage&) { return 1; };
    panel = std::make_unique<Panel>(options);
    layout = PanelLayout::Load(PANEL_BENCH_EXAMPLE_PANEL, *panel);
    layout->Place(*panel);
    for (int i = 0; i < 3; ++i) panel->Pass();
  } catch (const std::exception& error) {
    std::printf("the example panel could not be loaded: %s\n", error.what());
    return false;
  }
  const PanelWindow& window = layout->Windows()[0];
  std::vector<const Framebuffer*> drawn;
  std::vector<panels::Box> boxes;
  for (const auto& placed : window.gauges) {
    Gauge* gauge = panel->FindGauge(placed.library->GaugeName());
    // A gauge that isn't found is left out of both lists, which keeps drawn[i] and boxes[i] in
    // step.
    if (!gauge) continue;
    scenes.pictures.push_back(std::make_unique<Framebuffer>(panel->Picture(*gauge)));
    drawn.push_back(scenes.pictures.back().get());
    boxes.push_back(placed.box);
  }
  for (const int percent : {100, 200}) {
    auto sized = std::make_unique<Sized>();
    sized->percent = percent;
    const int32_t width = window.Width() * percent / 100;
    const int32_t height = window.Height() * percent / 100;
    sized->backdrop = PanelLayout::BackdropAt(window, {}, width, height);
    const double sx = static_cast<double>(width) / window.Width();
    const double sy = static_cast<double>(height) / window.Height();
    for (size_t i = 0; i < boxes.size(); ++i)
      sized->boxed.push_back({drawn[i], panels::ScaledBox(boxes[i], sx, sy)});

    // Both sides must draw the same picture for the times to compare.
    Framebuffer ours(width, height), theirs(width, height);
    panels::Compose(sized->backdrop, sized->boxed, panels::Sampling::Bilinear,
                    {0, 0, width, height}, ours);
    PixmanWindow(*sized, theirs).Draw();
    size_t differing = 0, beyondTwo = 0;
    int worst = 0;
    for (size_t i = 0; i < ours.pixels.size(); ++i) {
      // The largest difference over the three colour bytes; the unused top byte is ignored. For
      // 0x102030 against 0x102233 the bytes differ by 0, 2 and 3, so the pixel counts as 3 and
      // falls in both tallies.
      int difference = 0;
      for (const int shift : {0, 8, 16})
        difference =
            std::max(difference, std::abs(static_cast<int>((ours.pixels[i] >> shift) & 0xFF) -
                                          static_cast<int>((theirs.pixels[i] >> shift) & 0xFF)));
      differing += difference > 0;
      beyondTwo += difference > 2;
      worst = std::max(worst, difference);
    }
    // The difference is only reported: the benchmarks are registered however large it is.
    std::printf(
        "PanelWindow/%d: pixman's window differs from ours in %zu of %zu pixels, by more than 2 in "
        "%zu (at most %d)\n",
        percent, differing, ours.pixels.size(), beyondTwo, worst);
    const std::string suffix = "/" + std::to_string(percent);
    benchmark::RegisterBenchmark(("PanelWindow/Ours" + suffix).c_str(), ComposeOurs, sized.get())
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("PanelWindow/Pixman" + suffix).c_str(), ComposePixman,
                                 sized.get())
        ->Unit(benchmark::kMicrosecond);
    // Moving the unique_ptr leaves the Sized where it is, so the pointers registered above stay
    // valid.
    scenes.sizes.push_back(std::move(sized));
  }
  layout.reset();  // before the panel it was placed on
  return true;
}

// Frees the pictures and both sizes by assigning an empty value, rather than leaving them to the
// static's destruction at exit.
void ReleaseWindowComposeBenchmarks() { Scenes() = WindowScenes{}; }

}  // namespace panel::bench
