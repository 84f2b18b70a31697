// SPDX-License-Identifier: MIT
// Walking a module's import directory to find and replace the slot of one imported function.
#include "host/core/import_slot_win32.h"

#include <cstring>

namespace panel {

namespace {

// PE headers store offsets relative to where the module is loaded, so adding one to the module
// handle gives the address of the item in memory.
template <typename T>
T* At(HMODULE module, DWORD offset) {
  return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + offset);
}

// Without a name table, or for an import by ordinal, there is no name to compare; false then
// leaves the match to the address comparison in ReplaceImport.
bool ImportsByName(HMODULE module, const IMAGE_THUNK_DATA* nameThunk, const char* function) {
  if (!nameThunk || IMAGE_SNAP_BY_ORDINAL(nameThunk->u1.Ordinal)) return false;
  const auto* byName =
      At<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(nameThunk->u1.AddressOfData));
  return std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0;
}

}  // namespace

// Walks every slot of every descriptor for the DLL without stopping at the first match, so a
// function imported twice is replaced twice. True means at least one slot was rewritten.
bool ReplaceImport(HMODULE module, const char* dll, const char* function, void* replacement) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
  const auto* nt = At<const IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return false;

  // The slot holds the resolved address; an import by ordinal is found by that address.
  HMODULE system = GetModuleHandleA(dll);
  // GetModuleHandleA loads nothing: when the DLL is not in the process, the address stays null and
  // only names can match.
  const void* resolved =
      system ? reinterpret_cast<const void*>(GetProcAddress(system, function)) : nullptr;
  bool replaced = false;
  for (auto* descriptor = At<IMAGE_IMPORT_DESCRIPTOR>(module, directory.VirtualAddress);
       descriptor->Name != 0; ++descriptor) {
    if (_stricmp(At<const char>(module, descriptor->Name), dll) != 0) continue;
    // The loader overwrites the FirstThunk table with addresses, while OriginalFirstThunk keeps
    // the names. Entry n of one belongs to entry n of the other, so the loop advances both
    // together.
    auto* slot = At<IMAGE_THUNK_DATA>(module, descriptor->FirstThunk);
    const IMAGE_THUNK_DATA* nameThunk =
        descriptor->OriginalFirstThunk
            ? At<IMAGE_THUNK_DATA>(module, descriptor->OriginalFirstThunk)
            : nullptr;
    for (; slot->u1.Function != 0; ++slot, nameThunk = nameThunk ? nameThunk + 1 : nullptr) {
      const bool match = ImportsByName(module, nameThunk, function) ||
                         (resolved && reinterpret_cast<const void*>(slot->u1.Function) == resolved);
      if (!match) continue;
      DWORD previous = 0;
      // The slot may lie in a read-only page, where a plain write would fault. If the protection
      // cannot be changed, this slot keeps its old address and the walk goes on.
      if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &previous))
        continue;
      slot->u1.Function = reinterpret_cast<uintptr_t>(replacement);
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, previous, &previous);
      replaced = true;
    }
  }
  return replaced;
}

}  // namespace panel
