// SPDX-License-Identifier: MIT
// Writing an output file whole or not at all.
#pragma once

#include <filesystem>
#include <string_view>

namespace panel {

// Writes `bytes` to a new file in the folder of `file` and renames it onto `file`, so that `file`
// holds either what it held before or all of `bytes`: a write that fails part-way (a full disk, a
// file size limit) leaves the old file as it was and removes the new one. Throws Error naming
// `file` and the reason.
void ReplaceFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace panel
