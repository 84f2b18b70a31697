// SPDX-License-Identifier: MIT
// Bilinear sampling of the sphere texture along a frame row: the scalar form and the choice of
// vector form.
#include "host/render/texture_sampling.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "host/render/bilinear.h"
#include "host/render/pixels.h"
#include "host/render/texture_sampling_simd.h"

namespace panel::render {
namespace {

template <bool kHeld>
inline __attribute__((always_inline)) void SampleTexture(const uint32_t* __restrict pixels,
                                                         size_t stride, int64_t maxX, int64_t maxY,
                                                         FixedWalk walk, uint32_t* __restrict out,
                                                         int64_t count) {
  for (int64_t i = 0; i < count; ++i, walk.x += walk.dx, walk.y += walk.dy) {
    const int64_t sx = kHeld ? std::clamp<int64_t>(walk.x, 0, maxX) : walk.x;
    const int64_t sy = kHeld ? std::clamp<int64_t>(walk.y, 0, maxY) : walk.y;
    const uint32_t* texel =
        pixels + static_cast<size_t>(sy >> kFractionBits) * stride + (sx >> kFractionBits);
    const uint32_t topLeft = texel[0];
    // Most of a sphere is flat sky or ground, where the filter would give the texel itself.
    if (topLeft >= kFlatTexel) {
      out[i] = topLeft;
      continue;
    }
    out[i] = kOpaque | Bilinear(topLeft, texel[1], texel[stride], texel[stride + 1],
                                static_cast<uint32_t>(sx >> 8) & 0xFF,
                                static_cast<uint32_t>(sy >> 8) & 0xFF);
  }
}

int64_t FloorDivide(int64_t a, int64_t b) {  // b > 0
  return a / b - (a % b != 0 && a < 0 ? 1 : 0);
}

// The steps i of a walk c + i * d that stay within [0, limit], as [first, last]; empty when
// first > last.
struct StepRange {
  int64_t first;
  int64_t last;
};

StepRange InsideSteps(int64_t c, int64_t d, int64_t limit, int64_t count) {
  if (d == 0) return c >= 0 && c <= limit ? StepRange{0, count - 1} : StepRange{0, -1};
  if (d > 0) return {-FloorDivide(c, d), FloorDivide(limit - c, d)};  // first: ceil(-c / d)
  return {-FloorDivide(limit - c, -d), FloorDivide(c, -d)};
}

FixedWalk At(FixedWalk walk, int64_t step) {
  return {walk.x + step * walk.dx, walk.y + step * walk.dy, walk.dx, walk.dy};
}

bool ProcessorRuns(SimdLevel level) {
#if defined(__x86_64__) || defined(__i386__)
  switch (level) {
    case SimdLevel::Scalar:
      return true;
    case SimdLevel::Sse2:
      return __builtin_cpu_supports("sse2");
    case SimdLevel::Avx2:
      return __builtin_cpu_supports("avx2");
  }
  return false;
#else
  return level == SimdLevel::Scalar;
#endif
}

bool InLane(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

// Whether texel coordinates and indices of the texture fit the vector forms' 16- and 32-bit lanes.
bool TextureFitsLanes(const TextureForm& texture) {
  constexpr int64_t kLargestSide = 32766;
  return texture.width <= kLargestSide && texture.height <= kLargestSide &&
         texture.stride <= kLargestSide + 1 &&
         int64_t{texture.stride} * (texture.height + 1) <= std::numeric_limits<int32_t>::max();
}

// The texture as the vector forms read it, for walks with these steps; flat runs made for other
// steps are not used.
simd::TextureView ViewFor(const TextureForm& texture, int64_t dx, int64_t dy,
                          const FlatRuns* flat) {
  const bool wide = flat != nullptr && flat->aspect > 1;
  const std::vector<uint8_t>& reach =
      wide && flat->wide != nullptr ? *flat->wide : texture.flatReach[FlatDirection(dx, dy)];
  const bool usable = flat != nullptr && flat->dx == dx && flat->dy == dy &&
                      (!wide || flat->wide != nullptr) && reach.size() == texture.pixels.size();
  return {texture.pixels.data(),
          texture.stride,
          static_cast<int32_t>(static_cast<int64_t>(texture.width - 1) << kFractionBits),
          static_cast<int32_t>(static_cast<int64_t>(texture.height - 1) << kFractionBits),
          reach.data(),
          usable ? flat : nullptr};
}

// One stretch of a run, all held or none: as many steps as fit the vector lanes, then the rest.
template <bool kHeld>
void SamplePart(const TextureForm& texture, bool lanesFit, FixedWalk walk, uint32_t* out,
                int64_t count, SimdLevel level, const FlatRuns* flat) {
  if (count <= 0) return;
  const int64_t maxX = static_cast<int64_t>(texture.width - 1) << kFractionBits;
  const int64_t maxY = static_cast<int64_t>(texture.height - 1) << kFractionBits;
  int64_t done = 0;
  if (level != SimdLevel::Scalar && lanesFit && (!kHeld || WalkFitsLanes(walk, count))) {
    const simd::TextureView view = ViewFor(texture, walk.dx, walk.dy, flat);
    if (level == SimdLevel::Avx2) done = simd::SampleAvx2(view, walk, out, count, kHeld);
    // Four at a time what eight at a time leaves.
    if (count - done >= 4)
      done += simd::SampleSse2(view, At(walk, done), out + done, count - done, kHeld);
  }
  SampleTexture<kHeld>(texture.pixels.data(), static_cast<size_t>(texture.stride), maxX, maxY,
                       At(walk, done), out + done, count - done);
}

}  // namespace

std::optional<std::pair<int64_t, int64_t>> WalkEnd(const FixedWalk& walk, int64_t count) {
  int64_t toLastX = 0, toLastY = 0, lastX = 0, lastY = 0;
  if (__builtin_mul_overflow(count - 1, walk.dx, &toLastX) ||
      __builtin_mul_overflow(count - 1, walk.dy, &toLastY) ||
      __builtin_add_overflow(walk.x, toLastX, &lastX) ||
      __builtin_add_overflow(walk.y, toLastY, &lastY))
    return std::nullopt;
  return std::pair{lastX, lastY};
}

bool WalkFitsLanes(const FixedWalk& walk, int64_t count) {
  const auto end = WalkEnd(walk, count);
  return InLane(walk.x) && InLane(walk.y) && end && InLane(end->first) && InLane(end->second);
}

// A walk k steps on has moved its texel by floor((fraction + k * step) / 65536) the way it goes,
// which stays within reach - 1 for any fraction while k * |step| <= (reach - 1) << 16.
FlatRuns MakeFlatRuns(int64_t dx, int64_t dy, int32_t aspect, const std::vector<uint8_t>* wide) {
  FlatRuns runs;
  runs.dx = dx;
  runs.dy = dy;
  runs.aspect = std::max(aspect, 1);
  runs.wide = runs.aspect > 1 ? wide : nullptr;
  const auto stepsWithin = [](int64_t distance, int64_t step) -> int64_t {
    if (step == 0) return std::numeric_limits<int32_t>::max();
    const int64_t size = step < 0 ? -step : step;
    int64_t k = static_cast<int64_t>(static_cast<double>(distance) / static_cast<double>(size));
    while (k > 0 && k * size > distance) --k;  // the quotient may round up
    return k;
  };
  for (int64_t reach = 1; reach < 256; ++reach) {
    const int64_t across = (runs.aspect * reach - 1) << kFractionBits;
    const int64_t down = (reach - 1) << kFractionBits;
    const int64_t steps = std::min(stepsWithin(across, dx), stepsWithin(down, dy));
    runs.pixels[static_cast<size_t>(reach)] =
        static_cast<int32_t>(std::min<int64_t>(steps, std::numeric_limits<int32_t>::max() - 1) + 1);
  }
  return runs;
}

int32_t WideAspectFor(int64_t dx, int64_t dy) {
  const auto size = [](int64_t step) {
    return step < 0 ? static_cast<uint64_t>(-(step + 1)) + 1 : static_cast<uint64_t>(step);
  };
  int32_t aspect = 1;
  while (aspect < 8 && size(dy) * static_cast<uint64_t>(aspect) * 2 <= size(dx)) aspect *= 2;
  return aspect;
}

SimdLevel SupportedSimd(SimdLevel ceiling) {
  for (const SimdLevel level : {SimdLevel::Avx2, SimdLevel::Sse2})
    if (level <= ceiling && ProcessorRuns(level)) return level;
  return SimdLevel::Scalar;
}

std::optional<SimdLevel> SimdFromEnvironment() {
  const char* value = std::getenv("PANEL_RENDER_SIMD");
  if (value == nullptr) return std::nullopt;
  for (const SimdLevel level : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2})
    if (std::strcmp(value, SimdName(level)) == 0) return level;
  return std::nullopt;
}

const char* SimdName(SimdLevel level) {
  switch (level) {
    case SimdLevel::Scalar:
      return "scalar";
    case SimdLevel::Sse2:
      return "sse2";
    case SimdLevel::Avx2:
      return "avx2";
  }
  return "scalar";
}

// The steps inside the texture need no holding, the ones before and after them do.
void SampleTextureRun(const TextureForm& texture, FixedWalk walk, uint32_t* out, int64_t count,
                      SimdLevel level, const FlatRuns* flat) {
  const int64_t maxX = static_cast<int64_t>(texture.width - 1) << kFractionBits;
  const int64_t maxY = static_cast<int64_t>(texture.height - 1) << kFractionBits;
  const bool lanesFit = TextureFitsLanes(texture);
  // A straight walk whose ends both lie inside the texture stays inside: most runs of a sphere.
  if (count > 0 && lanesFit && WalkFitsLanes(walk, count)) {
    const FixedWalk end = At(walk, count - 1);
    const auto inside = [](int64_t value, int64_t limit) { return value >= 0 && value <= limit; };
    if (inside(walk.x, maxX) && inside(end.x, maxX) && inside(walk.y, maxY) && inside(end.y, maxY))
      return SamplePart<false>(texture, lanesFit, walk, out, count, level, flat);
  }
  const StepRange alongX = InsideSteps(walk.x, walk.dx, maxX, count);
  const StepRange alongY = InsideSteps(walk.y, walk.dy, maxY, count);
  const int64_t first = std::clamp<int64_t>(std::max(alongX.first, alongY.first), 0, count);
  const int64_t last =
      std::clamp<int64_t>(std::min(alongX.last, alongY.last), first - 1, count - 1);
  SamplePart<true>(texture, lanesFit, walk, out, first, level, nullptr);
  SamplePart<false>(texture, lanesFit, At(walk, first), out + first, last + 1 - first, level, flat);
  SamplePart<true>(texture, lanesFit, At(walk, last + 1), out + last + 1, count - last - 1, level,
                   nullptr);
}

void SampleTextureRuns(const TextureForm& texture, int64_t dx, int64_t dy,
                       std::span<const WalkRun> runs, SimdLevel level, const FlatRuns* flat) {
  struct Context {
    const TextureForm& texture;
    int64_t dx, dy;
    SimdLevel level;
    const FlatRuns* flat;
  } context{texture, dx, dy, level, flat};
  const auto one = [](const void* opaque, const WalkRun& run) {
    const Context& c = *static_cast<const Context*>(opaque);
    SampleTextureRun(c.texture, {run.x, run.y, c.dx, c.dy}, run.out, run.count, c.level, c.flat);
  };
  if (level == SimdLevel::Avx2 && TextureFitsLanes(texture))
    return simd::SampleRunsAvx2(ViewFor(texture, dx, dy, flat), dx, dy, runs, one, &context);
  for (const WalkRun& run : runs) one(&context, run);
}

}  // namespace panel::render
