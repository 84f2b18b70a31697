// SPDX-License-Identifier: MIT
// The library entry routine: on Windows the system's DllMain, elsewhere nothing calls it by name.
#include "frame/frame.h"

#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return LibraryEntry(instance, reason, reserved);
}
#endif
