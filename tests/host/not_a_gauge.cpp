// SPDX-License-Identifier: MIT
// A plain shared library with none of a gauge module's records.
extern "C" __attribute__((visibility("default"))) int NotAGauge() { return 1; }
