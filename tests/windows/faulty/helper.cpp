// SPDX-License-Identifier: MIT
// A library of our own that the faulty module imports, which no system provides.
extern "C" __declspec(dllexport) int HelperValue() { return 1; }
