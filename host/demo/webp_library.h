// SPDX-License-Identifier: MIT
// libwebp and libwebpmux, opened when the demo starts its animation: no other command maps them.
#pragma once

#include <webp/encode.h>
#include <webp/mux.h>

#include "host/core/library_on_demand.h"

namespace panel::demo {

// clang-format off
#define PANEL_WEBP_CALLS(X) \
  X(WebPConfigInitInternal) \
  X(WebPPictureInitInternal) \
  X(WebPPictureImportBGRA) \
  X(WebPPictureFree) \
  X(WebPEncode) \
  X(WebPMemoryWriterInit) \
  X(WebPMemoryWrite) \
  X(WebPMemoryWriterClear) \
  X(WebPFree)
#define PANEL_WEBPMUX_CALLS(X) \
  X(WebPNewInternal) \
  X(WebPMuxDelete) \
  X(WebPMuxSetCanvasSize) \
  X(WebPMuxSetAnimationParams) \
  X(WebPMuxPushFrame) \
  X(WebPMuxAssemble)
// clang-format on

struct WebPCalls {
  PANEL_WEBP_CALLS(PANEL_CALL_POINTER)
  PANEL_WEBPMUX_CALLS(PANEL_CALL_POINTER)
};

// Both libraries' calls, opened the first time. Throws Error "the animation cannot be written:
// cannot load libwebp.so.7 (the loader's reason)"; a later call tries again.
const WebPCalls& WebP();

}  // namespace panel::demo
