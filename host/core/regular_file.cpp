// SPDX-License-Identifier: MIT
// Regular files only, checked on the open descriptor so that nothing waits before the check.
#include "host/core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/core/error.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace panel {

namespace {

#if defined(_WIN32)
using Status = struct _stat64;
int Fstat(int descriptor, Status* status) { return ::_fstat64(descriptor, status); }
bool IsRegular(const Status& status) { return (status.st_mode & _S_IFMT) == _S_IFREG; }
// An empty result means a kind without a name here; OpenRegularFile then words its message
// generally.
std::string KindOf(const Status& status) {
  switch (status.st_mode & _S_IFMT) {
    case _S_IFDIR:
      return "a folder";
    case _S_IFCHR:
      return "a device";
    case _S_IFIFO:
      return "a pipe";
  }
  return "";
}
int Close(int descriptor) { return ::_close(descriptor); }
long Read(int descriptor, char* buffer, unsigned size) { return ::_read(descriptor, buffer, size); }
#else
using Status = struct stat;
int Fstat(int descriptor, Status* status) { return ::fstat(descriptor, status); }
bool IsRegular(const Status& status) { return S_ISREG(status.st_mode); }
std::string KindOf(const Status& status) {
  if (S_ISDIR(status.st_mode)) return "a folder";
  if (S_ISFIFO(status.st_mode)) return "a FIFO";
  if (S_ISSOCK(status.st_mode)) return "a socket";
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return "a device";
  return "";
}
int Close(int descriptor) { return ::close(descriptor); }
long Read(int descriptor, char* buffer, unsigned size) {
  return static_cast<long>(::read(descriptor, buffer, size));
}
#endif

}  // namespace

// On success the caller owns the descriptor and must close it, and problem is left untouched; on
// failure the result is -1 and problem holds the reason.
int OpenRegularFile(const std::filesystem::path& path, std::string& problem) {
#if defined(_WIN32)
  // Binary mode keeps the runtime from translating line ends, which would corrupt a PNG.
  const int descriptor = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY);
#else
  int descriptor;
  do {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here. O_NOCTTY keeps a
    // terminal from becoming the controlling one. An open interrupted by a signal is tried again.
    descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
#endif
  if (descriptor < 0) {
    problem = std::strerror(errno);
    return -1;
  }
  Status status{};
  // Asking the descriptor rather than the path means that the file checked is the one later read,
  // even if the path is replaced meanwhile.
  if (Fstat(descriptor, &status) != 0) {
    problem = std::strerror(errno);
    Close(descriptor);
    return -1;
  }
  if (!IsRegular(status)) {
    const std::string kind = KindOf(status);
    problem = kind.empty() ? "it is not a regular file" : "it is " + kind + ", not a regular file";
    Close(descriptor);
    return -1;
  }
#if !defined(_WIN32)
  // Non-blocking mode served the open alone; callers get a descriptor with ordinary blocking
  // reads.
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
#endif
  return descriptor;
}

std::string RegularFileProblem(const std::filesystem::path& path) {
  std::string problem;
  // Relies on problem staying empty when the open succeeds, so an empty result means a regular
  // file that can be opened.
  const int descriptor = OpenRegularFile(path, problem);
  if (descriptor >= 0) Close(descriptor);
  return problem;
}

std::optional<std::string> TryReadRegularFile(const std::filesystem::path& path,
                                              std::string& problem) {
  const int descriptor = OpenRegularFile(path, problem);
  if (descriptor < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  while (true) {
    // A read may return fewer bytes than asked for, so the loop runs until one returns 0, the end
    // of the file.
    const long got = Read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      problem = std::strerror(errno);
      Close(descriptor);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  Close(descriptor);
  return bytes;
}

std::string ReadRegularFile(const std::filesystem::path& path, std::string_view what) {
  std::string problem;
  // An empty file gives an empty string, not nullopt, and so does not throw.
  std::optional<std::string> bytes = TryReadRegularFile(path, problem);
  if (!bytes)
    throw Error(path.string() + ": cannot read the " + std::string(what) + ": " + problem);
  // The move avoids copying the contents out of the optional.
  return std::move(*bytes);
}

}  // namespace panel
