// SPDX-License-Identifier: MIT
// The demo's animation encoder driven as the recorder drives it: frames drawn into the buffers it
// hands back come out as drawn, each decoded frame looks like its source whatever the threads did,
// frames are placed, timed and keyed as the format wants, and a frame its encoding thread refuses
// stops the animation with the frame named.
#include "host/demo/animation.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/core/error.h"

namespace {

std::filesystem::path TestFolder(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("panel-animation-test-" + std::to_string(::getpid())) /
                                       name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// Every frame of an animated WebP as 0xRRGGBB at one point.
std::vector<uint32_t> ColoursAt(const std::filesystem::path& file, int x, int y) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return {};
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  std::vector<uint32_t> colours;
  uint8_t* pixels = nullptr;
  int timestamp = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder) &&
         WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) {
    const uint8_t* p = pixels + (static_cast<size_t>(y) * info.canvas_width + x) * 4;
    colours.push_back(static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]);
  }
  WebPAnimDecoderDelete(decoder);
  return colours;
}

// What a reader of the file sees: the canvas and loop, and each frame's place, timing and blending.
struct FramePlace {
  int left, top, width, height, duration;
  bool blended;
};
struct Layout {
  uint32_t width = 0, height = 0, loops = 99;
  std::vector<FramePlace> frames;
};

std::vector<uint8_t> ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

Layout LayoutOf(const std::vector<uint8_t>& bytes) {
  Layout layout;
  WebPData data{bytes.data(), bytes.size()};
  WebPDemuxer* demuxer = WebPDemux(&data);
  if (!demuxer) return layout;
  layout.width = WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH);
  layout.height = WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT);
  layout.loops = WebPDemuxGetI(demuxer, WEBP_FF_LOOP_COUNT);
  WebPIterator frame;
  if (WebPDemuxGetFrame(demuxer, 1, &frame)) {
    do {
      layout.frames.push_back({frame.x_offset, frame.y_offset, frame.width, frame.height,
                               frame.duration, frame.blend_method == WEBP_MUX_BLEND});
    } while (WebPDemuxNextFrame(&frame));
    WebPDemuxReleaseIterator(&frame);
  }
  WebPDemuxDelete(demuxer);
  return layout;
}

// Every frame as shown, in 0xAARRGGBB words.
std::vector<std::vector<uint32_t>> Shown(const std::vector<uint8_t>& bytes) {
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_BGRA;  // little-endian 0xAARRGGBB
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return {};
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  std::vector<std::vector<uint32_t>> frames;
  uint8_t* pixels = nullptr;
  int timestamp = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder) &&
         WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) {
    const auto* words = reinterpret_cast<const uint32_t*>(pixels);
    frames.emplace_back(words, words + static_cast<size_t>(info.canvas_width) * info.canvas_height);
  }
  WebPAnimDecoderDelete(decoder);
  return frames;
}

// Peak signal to noise of `shown` against `source` over the colour channels, in dB.
double Psnr(const std::vector<uint32_t>& source, const std::vector<uint32_t>& shown) {
  double squares = 0;
  for (size_t i = 0; i < source.size(); ++i)
    for (int shift : {16, 8, 0}) {
      const int d = static_cast<int>((source[i] >> shift) & 0xFF) -
                    static_cast<int>((shown[i] >> shift) & 0xFF);
      squares += d * d;
    }
  const double mean = squares / (3.0 * static_cast<double>(source.size()));
  return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

// The largest mean channel difference of any 8×8 block: content left over from an earlier frame
// shows here even when the whole frame's mean hides it.
double WorstBlock(const panel::Framebuffer& source, const std::vector<uint32_t>& shown) {
  double worst = 0;
  for (int32_t y0 = 0; y0 + 8 <= source.height; y0 += 4)
    for (int32_t x0 = 0; x0 + 8 <= source.width; x0 += 4) {
      int sum = 0;
      for (int32_t y = y0; y < y0 + 8; ++y)
        for (int32_t x = x0; x < x0 + 8; ++x)
          for (int shift : {16, 8, 0}) {
            const uint32_t a = source.At(x, y),
                           b = shown[static_cast<size_t>(y) * source.width + x];
            sum += std::abs(static_cast<int>((a >> shift) & 0xFF) -
                            static_cast<int>((b >> shift) & 0xFF));
          }
      worst = std::max(worst, sum / (8.0 * 8 * 3));
    }
  return worst;
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        12)
      return false;
  return true;
}

TEST(DemoAnimation, FramesDrawnIntoTheHandedBackBuffersComeOutAsDrawn) {
  const std::filesystem::path file = TestFolder("frames") / "frames.webp";
  // Far more frames than the encoder queues, each a flat colour unlike its neighbours: a buffer
  // handed back while the encoder still reads it would show the next frame's colour.
  const uint32_t colours[] = {0xD02020, 0x20D020, 0x2020D0, 0xE0E040, 0x40E0E0, 0xE040E0,
                              0x808080, 0xF0F0F0, 0x101010, 0xC08040, 0x4080C0, 0x80C040};
  const int32_t width = 64, height = 48;
  panel::demo::Animation animation(width, height, 8);
  panel::Framebuffer frame;
  for (int round = 0; round < 3; ++round)
    for (uint32_t colour : colours) {
      if (frame.width != width || frame.height != height) frame = panel::Framebuffer(width, height);
      std::fill(frame.pixels.begin(), frame.pixels.end(), 0xFF000000u | colour);
      frame = animation.Add(std::move(frame));
    }
  EXPECT_EQ(animation.Frames(), 3 * static_cast<int>(std::size(colours)));
  animation.Write(file, 1.0);
  const std::vector<uint32_t> seen = ColoursAt(file, width / 2, height / 2);
  ASSERT_EQ(seen.size(), 3 * std::size(colours));
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_TRUE(Near(seen[i], colours[i % std::size(colours)]))
        << "frame " << i + 1 << ": " << std::hex << seen[i];
}

// Frames of a small scene: a shaded background, a square that moves `step` pixels a frame, and
// one pixel near the far corner that changes on frames where `corner` says so.
struct Scene {
  const char* name;
  int32_t width, height;
  int frames;
  int step;          // how far the square moves a frame (0: it stays)
  bool corner;       // the far-corner pixel changes every frame
  double perSecond;  // frame rate
};

panel::Framebuffer Draw(const Scene& scene, int number) {
  panel::Framebuffer frame(scene.width, scene.height);
  for (int32_t y = 0; y < scene.height; ++y)
    for (int32_t x = 0; x < scene.width; ++x)
      frame.pixels[static_cast<size_t>(y) * scene.width + x] =
          0xFF000000u | static_cast<uint32_t>(x * 2) << 16 | static_cast<uint32_t>(y * 3) << 8 |
          static_cast<uint32_t>(x + y);
  const int32_t left = (number * scene.step) % (scene.width - 20), top = 9;
  for (int32_t y = top; y < top + 20; ++y)
    for (int32_t x = left; x < left + 20; ++x)
      frame.pixels[static_cast<size_t>(y) * scene.width + x] = 0xFFF0F020u;
  if (scene.corner)
    frame.pixels[static_cast<size_t>(scene.height - 2) * scene.width + scene.width - 2] =
        number % 2 ? 0xFFFFFFFFu : 0xFF000000u;
  return frame;
}

TEST(DemoAnimation, EveryFrameIsPlacedTimedAndKeyedAsWrittenAndLooksLikeItsSource) {
  const Scene scenes[] = {
      {"a square moving over a still background", 96, 64, 40, 3, false, 8},
      {"a pixel changing at the odd far corner", 95, 63, 20, 0, true, 8},
      {"nothing changing at all", 64, 48, 20, 0, false, 8},
      {"a frame rate of whole milliseconds neither", 80, 40, 37, 2, true, 3},
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    const std::filesystem::path file = TestFolder("scene") / "scene.webp";
    std::vector<panel::Framebuffer> sources;
    {
      panel::demo::Animation animation(scene.width, scene.height, scene.perSecond);
      panel::Framebuffer frame;
      for (int number = 1; number <= scene.frames; ++number) {
        sources.push_back(Draw(scene, number));
        frame = sources.back();
        frame = animation.Add(std::move(frame));
      }
      animation.Write(file, 2.0);
    }
    const std::vector<uint8_t> bytes = ReadFile(file);
    const Layout layout = LayoutOf(bytes);
    ASSERT_EQ(layout.frames.size(), sources.size()) << "every frame shows, even an unchanged one";
    EXPECT_EQ(layout.width, static_cast<uint32_t>(scene.width));
    EXPECT_EQ(layout.height, static_cast<uint32_t>(scene.height));
    EXPECT_EQ(layout.loops, 0u) << "the animation loops for ever";
    int shownFor = 0;
    for (size_t i = 0; i < layout.frames.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i + 1));
      const FramePlace& place = layout.frames[i];
      // Timestamps are whole milliseconds of the frame's own time, never a drift of roundings.
      EXPECT_EQ(shownFor, std::lround(i * 1000 / scene.perSecond));
      shownFor += place.duration;
      const bool key = i % 17 == 0;
      EXPECT_EQ(!place.blended, key);
      if (key) {
        EXPECT_EQ(place.left, 0);
        EXPECT_EQ(place.top, 0);
        EXPECT_EQ(place.width, scene.width);
        EXPECT_EQ(place.height, scene.height);
        continue;
      }
      EXPECT_EQ(place.left % 2, 0);
      EXPECT_EQ(place.top % 2, 0);
      // Every pixel that changed lies in the frame's rectangle, and the rectangle no further
      // than the even start from the changes.
      int32_t left = scene.width, top = scene.height, right = -1, bottom = -1;
      for (int32_t y = 0; y < scene.height; ++y)
        for (int32_t x = 0; x < scene.width; ++x)
          if (sources[i].At(x, y) != sources[i - 1].At(x, y)) {
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
          }
      if (right < 0) {
        EXPECT_EQ(place.width * place.height, 1);
        continue;
      }
      EXPECT_EQ(place.left, left & ~1);
      EXPECT_EQ(place.top, top & ~1);
      EXPECT_EQ(place.left + place.width, right + 1);
      EXPECT_EQ(place.top + place.height, bottom + 1);
    }
    EXPECT_EQ(shownFor, std::lround(scene.frames * 1000 / scene.perSecond + 2000))
        << "the last frame is held two seconds longer";
    const std::vector<std::vector<uint32_t>> shown = Shown(bytes);
    ASSERT_EQ(shown.size(), sources.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_GT(Psnr(sources[i].pixels, shown[i]), 25.0) << "frame " << i + 1;
      EXPECT_LT(WorstBlock(sources[i], shown[i]), 40.0) << "frame " << i + 1;
    }
  }
}

TEST(DemoAnimation, AFrameTheEncoderRefusesStopsTheAnimationNamingIt) {
  const std::filesystem::path file = TestFolder("refused") / "refused.webp";
  struct Case {
    const char* name;
    int goodAfter;  // frames handed over after the refused one
  };
  const Case cases[] = {{"the refused frame is the last", 0}, {"frames follow it", 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel::demo::Animation animation(40, 30, 8);
    std::string error;
    try {
      animation.Add(panel::Framebuffer(40, 30));
      animation.Add(panel::Framebuffer(40, 30));
      animation.Add(panel::Framebuffer(41, 30));  // encoded on the other thread, refused there
      for (int i = 0; i < c.goodAfter; ++i) animation.Add(panel::Framebuffer(40, 30));
      animation.Write(file, 1.0);
    } catch (const panel::Error& failure) {
      error = failure.what();
    }
    EXPECT_NE(error.find("frame 3: a frame of 41x30 in an animation of 40x30"), std::string::npos)
        << error;
    EXPECT_FALSE(std::filesystem::exists(file));
  }
}

// A process pinned to fewer cores encodes on fewer threads, each of which holds a frame and the
// encoder's work for it: one core, one thread.
TEST(DemoAnimation, ItEncodesOnAThreadForEachCoreItMayRunOnAtMostTwo) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cores;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) cores.push_back(cpu);
  struct Case {
    size_t cores;
    unsigned threads;
  } cases[] = {{1, 1}, {2, 2}, {3, 2}, {8, 2}};
  for (const Case& c : cases) {
    if (c.cores > cores.size()) continue;
    SCOPED_TRACE(std::to_string(c.cores) + " cores");
    unsigned threads = 0;
    // On a thread of its own, so that the test's own affinity stays as it was.
    std::thread pinned([&] {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (size_t i = 0; i < c.cores; ++i) CPU_SET(cores[i], &some);
      if (sched_setaffinity(0, sizeof some, &some) == 0) threads = panel::demo::EncodingThreads();
    });
    pinned.join();
    EXPECT_EQ(threads, c.threads);
  }
}

}  // namespace
