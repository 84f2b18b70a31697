// SPDX-License-Identifier: MIT
// The demo's animation encoder driven as the recorder drives it: frames drawn into the buffers it
// hands back come out as drawn, and a frame its encoding thread refuses stops the animation with
// the frame named.
#include "host/demo/animation.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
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

}  // namespace
