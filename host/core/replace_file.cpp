// SPDX-License-Identifier: MIT
// Output files replaced through a temporary file beside them.
#include "host/core/replace_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#define PANEL_PROCESS_ID _getpid
#else
#include <unistd.h>
#define PANEL_PROCESS_ID ::getpid
#endif

#include "host/core/error.h"

namespace panel {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Beside the file, so that the rename stays inside one file system; hidden, and unique to this
// process and call, so that two writers never share one.
std::filesystem::path TemporaryBeside(const std::filesystem::path& file) {
  static std::atomic<unsigned> made{0};
  // Appended piece by piece: GCC 12 at -O3 takes "." + text for an overlapping copy (-Wrestrict).
  std::string name = ".";
  name += file.filename().string();
  name += ".part-";
  name += std::to_string(PANEL_PROCESS_ID());
  name += "-";
  name += std::to_string(++made);
  return file.parent_path() / name;
}

}  // namespace

void ReplaceFile(const std::filesystem::path& file, std::string_view bytes) {
  const std::filesystem::path part = TemporaryBeside(file);
  auto fail = [&](const std::string& why) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    return Error(file.string() + ": cannot write: " + why);
  };
  // "x": never through a file that is there already.
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(part.string().c_str(), "wbx"));
  if (!out) throw fail(std::strerror(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size() &&
                       std::fflush(out.get()) == 0;
  const int writeError = errno;
  const bool closed = std::fclose(out.release()) == 0;
  if (!written) throw fail(std::strerror(writeError));
  if (!closed) throw fail(std::strerror(errno));
  std::error_code error;
  std::filesystem::rename(part, file, error);
  if (error) throw fail(error.message());
}

}  // namespace panel
