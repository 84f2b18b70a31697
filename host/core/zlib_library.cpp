// SPDX-License-Identifier: MIT
// zlib, opened when first needed.
#include "host/core/zlib_library.h"

namespace panel {
namespace {

LibraryOnDemand zlibLibrary("libz.so.1", "cannot pack pictures");

}  // namespace

PANEL_CALLS_LOADER(ZlibCalls, Zlib, zlibLibrary, PANEL_ZLIB_CALLS)

}  // namespace panel
