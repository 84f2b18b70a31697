// SPDX-License-Identifier: MIT
// The WebP encoder and muxer, opened when first needed.
#include "host/demo/webp_library.h"

namespace panel::demo {
namespace {

constexpr const char* kPurpose = "the animation cannot be written";
LibraryOnDemand webp("libwebp.so.7", kPurpose);
LibraryOnDemand webpmux("libwebpmux.so.3", kPurpose);

}  // namespace

const WebPCalls& WebP() {
  static const WebPCalls loaded = [] {
    WebPCalls calls;
    {
      LibraryOnDemand& library = webp;
      PANEL_WEBP_CALLS(PANEL_FIND_CALL)
    }
    {
      LibraryOnDemand& library = webpmux;
      PANEL_WEBPMUX_CALLS(PANEL_FIND_CALL)
    }
    return calls;
  }();
  return loaded;
}

}  // namespace panel::demo
