// SPDX-License-Identifier: MIT
// The audio compression manager's metrics: what a caller may ask before preparing a format.
#include "platform/posix/internal.h"
#include "platform/win32.h"

namespace {
// The largest format record among the formats the manager knows (18 bytes plus 32 extra).
constexpr DWORD kLargestFormatRecord = 50;
}  // namespace

MMRESULT acmMetrics(HACMOBJ object, UINT metric, LPVOID value) {
  if (auto fault = panel::platform::TakeFault("acmMetrics")) return *fault;
  if (!value) return MMSYSERR_INVALPARAM;
  if (metric != ACM_METRIC_MAX_SIZE_FORMAT) return MMSYSERR_NOTSUPPORTED;
  if (object) return MMSYSERR_INVALHANDLE;  // the metric belongs to the manager, not an object
  *static_cast<DWORD*>(value) = kLargestFormatRecord;
  return MMSYSERR_NOERROR;
}
