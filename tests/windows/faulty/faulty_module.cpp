// SPDX-License-Identifier: MIT
// A gauge module with three faults: no ImportTable, a decorated export, a non-system import.
extern "C" {
__declspec(dllimport) int HelperValue();
__declspec(dllexport) int Linkage = 0x13;
__declspec(dllexport) int __stdcall Decorated(int value) { return value + HelperValue(); }
}
