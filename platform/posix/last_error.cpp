// SPDX-License-Identifier: MIT
// The calling thread's last error, as the kernel functions leave it.
#include "platform/win32.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }
