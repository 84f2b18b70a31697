// SPDX-License-Identifier: MIT
// Opening a file that comes from outside only when it is a regular file, without ever waiting on
// a FIFO or a device on the way.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace panel {

// A descriptor open for reading on `path`, or -1 with `problem` saying why ("it is a FIFO, not a
// regular file", "No such file or directory"). The file is opened without waiting (a FIFO with no
// writer would otherwise block the open), checked to be a regular file, then made to wait again
// as an ordinary descriptor does. The caller closes it.
int OpenRegularFile(const std::filesystem::path& path, std::string& problem);

// Empty when `path` opens as a regular file; else what OpenRegularFile says.
std::string RegularFileProblem(const std::filesystem::path& path);

// The whole of a regular file, or nothing with `problem` set as OpenRegularFile sets it (or to a
// read's error).
std::optional<std::string> TryReadRegularFile(const std::filesystem::path& path,
                                              std::string& problem);

// The whole of a regular file. Throws Error "PATH: cannot read the WHAT: PROBLEM".
std::string ReadRegularFile(const std::filesystem::path& path, std::string_view what);

}  // namespace panel
