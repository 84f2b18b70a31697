// SPDX-License-Identifier: MIT
// zlib, opened when first needed.
#include "host/core/zlib_library.h"

namespace panel {
namespace {

LibraryOnDemand zlibLibrary("libz.so.1", "cannot pack pictures");

}  // namespace

const ZlibCalls& Zlib() {
  static const ZlibCalls loaded = [] {
    ZlibCalls calls;
    LibraryOnDemand& library = zlibLibrary;
    PANEL_ZLIB_CALLS(PANEL_FIND_CALL)
    return calls;
  }();
  return loaded;
}

}  // namespace panel
