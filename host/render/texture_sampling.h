// SPDX-License-Identifier: MIT
// Bilinear sampling of the sphere texture along a frame row: a scalar form and vector forms.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "host/render/prepared.h"

namespace panel::render {

// Source coordinates in 16.16 fixed point.
constexpr int kFractionBits = 16;

// A frame row's walk through a source bitmap.
struct FixedWalk {
  int64_t x, y;    // at the first pixel
  int64_t dx, dy;  // per pixel to the right
};

// Which vector instructions the texture sampling uses. Every level makes the same pixels, bit for
// bit; the scalar one is the plainest to read.
enum class SimdLevel { Scalar, Sse2, Avx2 };

// The best level the processor runs, no higher than the ceiling.
SimdLevel SupportedSimd(SimdLevel ceiling = SimdLevel::Avx2);
// The level PANEL_RENDER_SIMD names ("scalar", "sse2" or "avx2"), if it names one.
std::optional<SimdLevel> SimdFromEnvironment();
const char* SimdName(SimdLevel level);

// Where the last of a walk's `count` steps lands (a walk is straight, so its ends tell what lies
// between); none when that does not fit int64_t.
std::optional<std::pair<int64_t, int64_t>> WalkEnd(const FixedWalk& walk, int64_t count);
// Whether both coordinates stay inside int32_t over a walk's `count` steps.
bool WalkFitsLanes(const FixedWalk& walk, int64_t count);

// For walks with one pair of steps: from a texel of each flat reach, how many pixels in a row
// land on flat texels of its colour whatever the walk's fraction, so that they can be filled with
// it unsampled. Made once for all the rows of a draw. The reach is the texture's flat square for
// the walk's way, or, with an aspect above 1, the wide rectangles of `wide` (MakeWideReach, made
// for the same way and aspect), which must then outlive these runs.
struct FlatRuns {
  int64_t dx = 0, dy = 0;
  int32_t aspect = 1;
  const std::vector<uint8_t>* wide = nullptr;
  std::array<int32_t, 256> pixels{};  // by reach; 0 for reach 0
};
FlatRuns MakeFlatRuns(int64_t dx, int64_t dy, int32_t aspect = 1,
                      const std::vector<uint8_t>* wide = nullptr);
// The widest rectangle that suits a walk with these steps: 1 (a square) for walks that go down
// as much as across or more, up to 8 for walks that go across eight times as far as down.
int32_t WideAspectFor(int64_t dx, int64_t dy);

// Pixels of a run from the texture, bilinear between texel centres. Held to the texture's edge
// where the walk leaves it, so sky and ground run on to the window's rim. The level must be one
// the processor runs. The vector levels fill flat fields without sampling them when given flat
// runs made for the walk's steps; the result is the same.
void SampleTextureRun(const TextureForm& texture, FixedWalk walk, uint32_t* out, int64_t count,
                      SimdLevel level, const FlatRuns* flat = nullptr);

// A run of a walk whose steps it shares with others: where it starts and where its pixels go.
struct WalkRun {
  int64_t x, y;
  uint32_t* out;
  int64_t count;
};
// Samples each run as SampleTextureRun would, its walk taking the steps given. Many short runs
// with the same steps, such as a sphere's rows, cost far less this way than one call each.
void SampleTextureRuns(const TextureForm& texture, int64_t dx, int64_t dy,
                       std::span<const WalkRun> runs, SimdLevel level,
                       const FlatRuns* flat = nullptr);

}  // namespace panel::render
