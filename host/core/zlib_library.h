// SPDX-License-Identifier: MIT
// zlib, opened the first time a picture is packed or unpacked: a headless run never maps it.
#pragma once

#include <zlib.h>

#include "host/core/library_on_demand.h"

namespace panel {

// clang-format off
#define PANEL_ZLIB_CALLS(X) \
  X(compressBound) \
  X(compress2) \
  X(uncompress)
// clang-format on

struct ZlibCalls {
  PANEL_ZLIB_CALLS(PANEL_CALL_POINTER)
};

// Throws Error "cannot pack pictures: cannot load libz.so.1 (the loader's reason)"; a later call
// tries again.
const ZlibCalls& Zlib();

}  // namespace panel
