// SPDX-License-Identifier: MIT
// Replacing one slot of a loaded module's import address table.
#pragma once

#include <windows.h>

namespace panel {

// Points the module's imported `dll`!`function` at `replacement`. False when the module does not
// import it.
bool ReplaceImport(HMODULE module, const char* dll, const char* function, void* replacement);

}  // namespace panel
