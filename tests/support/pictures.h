// SPDX-License-Identifier: MIT
// Pictures for tests and benchmarks: BMP files to lay panels on, and frames compared pixel by
// pixel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "host/render/scene.h"

namespace panel::test {

// A 24-bit BMP of the given size, each pixel 0xRRGGBB from `colour`.
void WriteBmp(const std::filesystem::path& file, int width, int height,
              const std::function<uint32_t(int x, int y)>& colour);

// The first pixel where `got` differs from `expected` ("pixel X,Y: got .., expected .."), a
// differing size, or "" when the two are alike.
std::string FirstDifference(const Framebuffer& got, const Framebuffer& expected);

}  // namespace panel::test
