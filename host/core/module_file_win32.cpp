// SPDX-License-Identifier: MIT
// Gauge modules as Windows DLLs: LoadLibraryA, exports by name, bitmaps from BITMAP resources.
#include <windows.h>

#include "host/core/error.h"
#include "host/core/intercepts_win32.h"
#include "host/core/module_file.h"

namespace panel {

namespace {

// The number always comes first, so a code the system has no text for still gives a usable
// message. The system's text ends in a full stop and line break, which are trimmed so it can sit
// inside a longer message.
std::string SystemMessage(DWORD code) {
  char text[512] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, text, sizeof text, nullptr);
  std::string message = "error " + std::to_string(code);
  if (length > 0) {
    std::string described(text, length);
    while (!described.empty() && (described.back() == '\n' || described.back() == '\r' ||
                                  described.back() == ' ' || described.back() == '.'))
      described.pop_back();
    message += ": " + described;
  }
  return message;
}

// Carried through the enumeration as an integer parameter, since the callback can reach no other
// state of its caller. An empty failure means no bitmap failed to load.
struct ResourceWalk {
  HMODULE module;
  std::vector<ModuleFileBitmap> bitmaps;
  std::string failure;
};

// Returning FALSE ends the enumeration at the first bitmap that cannot be loaded; TRUE moves on to
// the next.
BOOL CALLBACK AddBitmap(HMODULE module, LPCSTR, LPSTR name, LONG_PTR walkAddress) {
  auto& walk = *reinterpret_cast<ResourceWalk*>(walkAddress);
  // Elements name their bitmaps by number; a named resource is none of theirs.
  if (!IS_INTRESOURCE(name)) return TRUE;
  // For a numbered resource the name pointer is not an address but the number itself, so it must
  // not be read as a string.
  const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name));
  HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(2));
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) {
    walk.failure =
        "BITMAP resource " + Hex(id) + " cannot be loaded: " + SystemMessage(GetLastError());
    return FALSE;
  }
  // The span points into the loaded module's own memory and nothing is copied, so it is valid only
  // while the module stays loaded.
  walk.bitmaps.push_back(
      {id,
       {static_cast<const uint8_t*>(bytes), static_cast<size_t>(SizeofResource(module, found))}});
  return TRUE;
}

}  // namespace

void* OpenModuleFile(const std::filesystem::path& path, std::string& error) {
  std::filesystem::path native = path;
  native.make_preferred();
  // No "cannot find the DLL" dialog boxes: a failed load is reported as an error.
  const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryA(native.string().c_str());
  // Read before SetErrorMode runs again, as a later system call may overwrite the code of the
  // failed load.
  const DWORD code = GetLastError();
  SetErrorMode(previousMode);
  if (!module) {
    error = SystemMessage(code);
    return nullptr;
  }
  // The module's imports are resolved once LoadLibraryA returns, so the slots can be replaced now,
  // before the caller gets the handle and calls its routines.
  InterceptModuleCalls(module);
  return module;
}

// When this drops the last reference the module is unmapped, and symbols and bitmap spans obtained
// from it must no longer be used.
void CloseModuleFile(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

void* ModuleFileSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

uint32_t ModuleFileResourceHandle(void* handle, uint32_t) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}

// Throws only when the callback recorded a failure; an enumeration that fails for another reason
// returns what was gathered, which is an empty list for a module without bitmaps.
std::vector<ModuleFileBitmap> ModuleFileBitmaps(void* handle) {
  ResourceWalk walk{static_cast<HMODULE>(handle), {}, {}};
  // A module without any BITMAP resource ends the walk with ERROR_RESOURCE_TYPE_NOT_FOUND.
  if (!EnumResourceNamesA(walk.module, MAKEINTRESOURCEA(2), AddBitmap,
                          reinterpret_cast<LONG_PTR>(&walk)) &&
      !walk.failure.empty())
    throw Error(walk.failure);
  return walk.bitmaps;
}

}  // namespace panel
