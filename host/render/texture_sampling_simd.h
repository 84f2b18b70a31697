// SPDX-License-Identifier: MIT
// The vector forms of the texture sampling, each built for its own instruction set.
#pragma once

#include <cstdint>
#include <span>

#include "host/render/texture_sampling.h"

namespace panel::render::simd {

struct TextureView {
  const uint32_t* pixels;
  int32_t stride;
  int32_t maxX;  // the last texel centre, in fixed point
  int32_t maxY;
  const uint8_t* flatReach;  // the texture form's, for the walk's direction
  const FlatRuns* flat;      // null: every pixel is sampled
};

// Each samples the first whole groups of its lanes among the walk's `count` steps, held to the
// texture's edge or not, and returns how many steps it sampled; the caller samples the rest. Every
// step's coordinates must fit in int32_t (inside the texture, unless held) and so must every texel
// index of the texture. Walks that are not held fill the flat runs they cross, when there are
// flat runs for their steps.
int64_t SampleSse2(const TextureView& texture, FixedWalk walk, uint32_t* out, int64_t count,
                   bool held);
int64_t SampleAvx2(const TextureView& texture, FixedWalk walk, uint32_t* out, int64_t count,
                   bool held);

// Samples runs of walks with one pair of steps, eight at a time, with the lanes made once for
// all of them: runs that stay inside the texture and are at least eight long; each of the others
// goes to the fallback, with the context.
using RunFallback = void (*)(const void* context, const WalkRun& run);
void SampleRunsAvx2(const TextureView& texture, int64_t dx, int64_t dy,
                    std::span<const WalkRun> runs, RunFallback fallback, const void* context);

// Lays the first whole groups of eight of a needle row's `count` pixels over the frame row as the
// scalar form does pixel by pixel, from the needle's bordered, premultiplied pixels (no flat
// reach), and returns how many it laid; the caller lays the rest. The walk is in the bordered
// form's coordinates, held to [0, max]; its steps' coordinates must fit in int32_t before
// holding, and every texel index must too.
int64_t LayNeedleRowAvx2(const TextureView& needle, FixedWalk walk, uint32_t* frameRow,
                         int64_t count);

}  // namespace panel::render::simd
