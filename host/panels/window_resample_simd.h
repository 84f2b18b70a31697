// SPDX-License-Identifier: MIT
// The vector forms of the window's bilinear resampling, each built for its own instruction set.
// Every one mixes exactly as the scalar form does: per channel (a * (256 - w) + b * w + 128) >> 8,
// the alpha byte left 0.
#pragma once

#include <cstdint>

namespace panel::panels::simd {

// A source row of `width` pixels mixed across: out[i] = mix(row[first[i]], row[second[i]],
// weight[i]) for the first whole groups of lanes among `count`; returns how many it mixed, the
// caller mixes the rest. Both taps grow along the row, second[i] is first[i] + 1 or, at the row's
// end, first[i] with a weight of 0; each weight is w | w << 16, w from 0 to 255. Reads nothing
// outside the row.
int32_t MixAcrossSse2(const uint32_t* row, int32_t width, const int32_t* first,
                      const int32_t* second, const uint32_t* weight, uint32_t* out, int32_t count);
int32_t MixAcrossAvx2(const uint32_t* row, int32_t width, const int32_t* first,
                      const int32_t* second, const uint32_t* weight, uint32_t* out, int32_t count);

// Two rows mixed across already, mixed down with one weight (0 to 255), made opaque:
// out[i] = 0xFF000000 | mix(upper[i], lower[i], weight), for the first whole groups of lanes.
int32_t MixDownSse2(const uint32_t* upper, const uint32_t* lower, uint32_t weight, uint32_t* out,
                    int32_t count);
int32_t MixDownAvx2(const uint32_t* upper, const uint32_t* lower, uint32_t weight, uint32_t* out,
                    int32_t count);

}  // namespace panel::panels::simd
