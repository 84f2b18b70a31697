// SPDX-License-Identifier: MIT
// Without the host core or the attitude director module only the synthetic frame is measured.
#include "bench/frame_benchmarks.h"

namespace panel::bench {

bool RegisterModuleBenchmarks(const GaugeScene& synthetic) {
  RegisterScaleBenchmarks({synthetic});
  return false;
}
void ReleaseModuleBenchmarks() {}

}  // namespace panel::bench
