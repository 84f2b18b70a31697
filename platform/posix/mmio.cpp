// SPDX-License-Identifier: MIT
// Multimedia file I/O: a buffered RIFF chunk reader with direct access to its read buffer.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/posix/host_hooks.h"
#include "platform/posix/internal.h"
#include "platform/win32.h"

namespace panel::platform {
namespace {

// Positions are 32-bit signed, as the service reports them.
constexpr int64_t kLargestPosition = 0x7FFFFFFF;
constexpr DWORD kSupportedOpenFlags = MMIO_ALLOCBUF;  // reading is flag 0

// The handle given to callers is the address of this object. pchBuffer <= pchNext <= pchEndRead
// holds throughout, and all three point into `buffer`, so it must not be resized once mmioOpenA
// has set them.
struct MmioFile {
  int descriptor = -1;
  std::vector<char> buffer;
  MMIOINFO info{};  // the buffer state; pchNext..pchEndRead is unread data at lBufOffset

  ~MmioFile() {
    if (descriptor >= 0) ::close(descriptor);
  }
  int64_t Position() const { return int64_t{info.lBufOffset} + (info.pchNext - info.pchBuffer); }
  // Counted from the start of the buffer, bytes already read included, so that MoveTo can also
  // step back within it.
  int64_t BufferedBytes() const { return info.pchEndRead - info.pchBuffer; }
};

// The mutex guards the set of open handles, not the state of the files in it.
struct FileTable {
  std::mutex mutex;
  std::unordered_set<const MmioFile*> open;
};

FileTable& Files() {
  static FileTable table;
  return table;
}

// Looks the address up without dereferencing it, so a closed or made-up handle gives null instead
// of a read through a bad pointer.
MmioFile* Find(HMMIO handle) {
  auto* file = reinterpret_cast<MmioFile*>(handle);
  FileTable& table = Files();
  std::lock_guard lock(table.mutex);
  return table.open.contains(file) ? file : nullptr;
}

struct ModuleFolderSlot {
  std::mutex mutex;
  std::string folder;
};

ModuleFolderSlot& ModuleFolder() {
  static ModuleFolderSlot slot;
  return slot;
}

// Windows paths name folders with backslashes and ignore case; the exact name is tried first.
// A relative one starts from the modules' folder when the host gave one.
std::string PosixPath(const char* windowsPath) {
  std::string path(windowsPath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // Tested after the backslashes are turned, so "\snd\a.wav" counts as absolute and skips the
  // modules' folder.
  if (path.starts_with('/')) return path;
  ModuleFolderSlot& slot = ModuleFolder();
  std::lock_guard lock(slot.mutex);
  if (slot.folder.empty()) return path;
  return slot.folder + (slot.folder.ends_with('/') ? "" : "/") + path;
}

// The existing path whose components match `path` ignoring case, or "" when there is none.
std::string MatchIgnoringCase(const std::string& path) {
  std::string resolved = path.starts_with('/') ? "/" : "";
  size_t start = path.starts_with('/') ? 1 : 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    // For the last component `slash` is npos, and the huge count that results makes substr run to
    // the end of the path.
    std::string component = path.substr(start, slash - start);
    start = slash == std::string::npos ? path.size() + 1 : slash + 1;
    // Doubled slashes collapse; "." and ".." are kept as they stand, with no lookup.
    if (component.empty() || component == "." || component == "..") {
      if (!component.empty()) resolved += component + "/";
      continue;
    }
    std::string folder = resolved.empty() ? "." : resolved;
    std::string exact = resolved + component;
    struct stat status;
    // The folder is listed only when the exact spelling is not there. Of several names that differ
    // only in case, the first one readdir returns is taken.
    if (::stat(exact.c_str(), &status) != 0) {
      DIR* directory = ::opendir(folder.c_str());
      if (!directory) return "";
      std::string match;
      while (dirent* entry = ::readdir(directory)) {
        if (::strcasecmp(entry->d_name, component.c_str()) == 0) {
          match = entry->d_name;
          break;
        }
      }
      ::closedir(directory);
      if (match.empty()) return "";
      exact = resolved + match;
    }
    resolved = exact;
    if (start <= path.size()) resolved += "/";
  }
  return resolved;
}

MMRESULT OpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return MMIOERR_FILENOTFOUND;
    case EACCES:
    case EPERM:
      return MMIOERR_ACCESSDENIED;
    case ENOMEM:
      return MMIOERR_OUTOFMEMORY;
    default:
      return MMIOERR_CANNOTOPEN;
  }
}

// Returns the descriptor, which the caller then owns, or -1 with `error` set. The search that
// ignores case runs only after ENOENT, so a file that exists but may not be read is reported as it
// is.
int OpenForReading(const std::string& path, MMRESULT& error) {
  // Opened without waiting, so that a FIFO in the place of a file never blocks the module; only a
  // regular file is kept, and it is made to wait on reads again.
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int descriptor = ::open(path.c_str(), kFlags);
  if (descriptor < 0 && errno == ENOENT) {
    std::string matched = MatchIgnoringCase(path);
    if (!matched.empty()) descriptor = ::open(matched.c_str(), kFlags);
  }
  if (descriptor < 0) {
    error = OpenError(errno);
    return -1;
  }
  struct stat status;
  // Checks the opened descriptor rather than the path, so the file tested is the file read. A
  // folder opens read-only without an error and is turned away here.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    error = MMIOERR_CANNOTOPEN;
    return -1;
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return descriptor;
}

// Reads the buffer anew from file offset `offset`.
MMRESULT Fill(MmioFile& file, int64_t offset) {
  ssize_t got;
  do {
    // pread leaves the descriptor's own offset alone: the position lives only in `info`. A short
    // read is fine, since pchEndRead marks what really came.
    got = ::pread(file.descriptor, file.buffer.data(), file.buffer.size(), offset);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return MMIOERR_CANNOTREAD;
  // Keeps every buffered position within a LONG: at offset 0x7FFFFFF0 at most 15 bytes are kept,
  // however many were read.
  if (offset + got > kLargestPosition) got = kLargestPosition - offset;
  file.info.lBufOffset = static_cast<LONG>(offset);
  file.info.pchNext = file.info.pchBuffer;
  file.info.pchEndRead = file.info.pchBuffer + got;
  file.info.lDiskOffset = static_cast<LONG>(offset + got);
  return MMSYSERR_NOERROR;
}

// Moves to `target`, keeping the buffered bytes when the target lies among them.
void MoveTo(MmioFile& file, int64_t target) {
  int64_t relative = target - file.info.lBufOffset;
  // A target just past the last buffered byte still counts as inside; the next read then finds
  // nothing left and refills from there.
  if (relative >= 0 && relative <= file.BufferedBytes()) {
    file.info.pchNext = file.info.pchBuffer + relative;
    return;
  }
  // Nothing is read here: the buffer is left empty at `target`, and the next read fills it. The
  // target may lie past the end of the file, but callers must have checked that it fits a LONG.
  file.info.lBufOffset = static_cast<LONG>(target);
  file.info.pchNext = file.info.pchEndRead = file.info.pchBuffer;
  file.info.lDiskOffset = static_cast<LONG>(target);
}

// Returns fewer bytes than wanted only at the end of the file, and -1 on a read error even when
// some bytes were already copied.
int64_t ReadBytes(MmioFile& file, char* destination, int64_t wanted) {
  int64_t copied = 0;
  while (copied < wanted) {
    int64_t available = file.info.pchEndRead - file.info.pchNext;
    if (available == 0) {
      // The buffer is used up, so Position() is the offset just after it and the refill continues
      // without a gap.
      if (Fill(file, file.Position()) != MMSYSERR_NOERROR) return -1;
      available = file.info.pchEndRead - file.info.pchNext;
      if (available == 0) break;
    }
    int64_t part = std::min(available, wanted - copied);
    std::memcpy(destination + copied, file.info.pchNext, static_cast<size_t>(part));
    file.info.pchNext += part;
    copied += part;
  }
  return copied;
}

// A caller's pointer into the buffer, from mmioGetInfo, handed back: it must still lie in it.
bool TakeNext(MmioFile& file, const MMIOINFO& info) {
  // The buffer address must match as well, which refuses an MMIOINFO taken from another file.
  // pchNext equal to pchEndRead is valid: the caller used everything. Only pchNext is taken over.
  if (info.pchBuffer != file.info.pchBuffer || info.pchNext < file.info.pchBuffer ||
      info.pchNext > file.info.pchEndRead) {
    return false;
  }
  file.info.pchNext = info.pchNext;
  return true;
}

}  // namespace

int OpenMmioFiles() {
  FileTable& table = Files();
  std::lock_guard lock(table.mutex);
  return static_cast<int>(table.open.size());
}

void SetModuleFolder(const std::string& folder) {
  ModuleFolderSlot& slot = ModuleFolder();
  std::lock_guard lock(slot.mutex);
  slot.folder = folder;
}

}  // namespace panel::platform

using namespace panel::platform;

// Errors go to the caller's wErrorRet when `info` is given; the result alone is null either way.
// The handle enters the table last, once the file is fully set up.
HMMIO mmioOpenA(LPSTR path, LPMMIOINFO info, DWORD flags) {
  auto fail = [info](MMRESULT error) -> HMMIO {
    if (info) info->wErrorRet = error;
    return nullptr;
  };
  if (auto fault = TakeFault("mmioOpenA")) return fail(*fault);
  if (!path) return fail(MMSYSERR_INVALPARAM);
  if ((flags & ~kSupportedOpenFlags) != 0) return fail(MMSYSERR_INVALFLAG);  // reading only
  LONG bufferSize = MMIO_DEFAULTBUFFER;
  // A size of zero or less keeps the default. An empty buffer would make each Fill bring 0 bytes,
  // which ReadBytes takes for the end of the file.
  if (info && info->cchBuffer > 0) bufferSize = info->cchBuffer;

  auto file = std::unique_ptr<MmioFile>(new (std::nothrow) MmioFile);
  if (!file) return fail(MMIOERR_OUTOFMEMORY);
  try {
    file->buffer.resize(static_cast<size_t>(bufferSize));
  } catch (const std::bad_alloc&) {
    return fail(MMIOERR_OUTOFMEMORY);
  }
  MMRESULT error = MMSYSERR_NOERROR;
  file->descriptor = OpenForReading(PosixPath(path), error);
  if (file->descriptor < 0) return fail(error);

  MMIOINFO& state = file->info;
  state.dwFlags = flags;
  state.cchBuffer = bufferSize;
  // All three pointers are equal, so the buffer starts empty and the first read fills it from
  // offset 0.
  state.pchBuffer = state.pchNext = state.pchEndRead = file->buffer.data();
  state.pchEndWrite = file->buffer.data() + bufferSize;
  state.hmmio = reinterpret_cast<HMMIO>(file.get());
  if (info) info->wErrorRet = MMSYSERR_NOERROR;

  FileTable& table = Files();
  std::lock_guard lock(table.mutex);
  // Inserted while the unique_ptr still owns the file, so a throwing insert leaks nothing; after
  // release() mmioClose deletes it.
  table.open.insert(file.get());
  return reinterpret_cast<HMMIO>(file.release());
}

MMRESULT mmioClose(HMMIO handle, UINT) {
  auto* file = reinterpret_cast<MmioFile*>(handle);
  {
    FileTable& table = Files();
    std::lock_guard lock(table.mutex);
    // Erasing is also the validity check: when a handle is closed twice, only the first call finds
    // it and goes on to delete.
    if (table.open.erase(file) == 0) return MMSYSERR_INVALHANDLE;
  }
  delete file;
  return MMSYSERR_NOERROR;
}

LONG mmioRead(HMMIO handle, HPSTR destination, LONG bytes) {
  MmioFile* file = Find(handle);
  if (!file || !destination || bytes < 0) return -1;
  // This call reports failure only as -1, so the code of the fault is dropped.
  if (TakeFault("mmioRead")) return -1;
  return static_cast<LONG>(ReadBytes(*file, destination, bytes));
}

LONG mmioSeek(HMMIO handle, LONG offset, int origin) {
  MmioFile* file = Find(handle);
  if (!file) return -1;
  if (TakeFault("mmioSeek")) return -1;
  int64_t base;
  switch (origin) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = file->Position();
      break;
    case SEEK_END: {
      struct stat status;
      if (::fstat(file->descriptor, &status) != 0) return -1;
      base = status.st_size;
      break;
    }
    default:
      return -1;
  }
  // Added in 64 bits, so the sum cannot wrap before the range check. With SEEK_END, a 1000-byte
  // file and offset -8 give 992.
  int64_t target = base + offset;
  if (target < 0 || target > kLargestPosition) return -1;
  MoveTo(*file, target);
  return static_cast<LONG>(target);
}

// Walks sibling chunks from the current position. `chunk` brings in the wanted id and type and is
// overwritten only on success; after a failed search the position stays where the walk stopped.
MMRESULT mmioDescend(HMMIO handle, LPMMCKINFO chunk, LPCMMCKINFO parent, UINT flags) {
  MmioFile* file = Find(handle);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!chunk) return MMSYSERR_INVALPARAM;
  if (auto fault = TakeFault("mmioDescend")) return *fault;
  const UINT findFlags = MMIO_FINDCHUNK | MMIO_FINDRIFF | MMIO_FINDLIST;
  if ((flags & ~findFlags) != 0) return MMSYSERR_INVALFLAG;
  FOURCC wantedId = chunk->ckid;
  FOURCC wantedType = chunk->fccType;
  if (flags & MMIO_FINDRIFF) wantedId = FOURCC_RIFF;
  if (flags & MMIO_FINDLIST) wantedId = FOURCC_LIST;
  // A parent with data offset 8 and size 1000 ends at 1008, so a header may start at 1000 at the
  // latest. Without a parent only the largest position limits the walk.
  int64_t parentEnd =
      parent ? int64_t{parent->dwDataOffset} + parent->cksize : kLargestPosition + 1;

  for (;;) {
    int64_t start = file->Position();
    if (start + 8 > parentEnd) return MMIOERR_CHUNKNOTFOUND;
    // Read straight into DWORDs, which relies on a little-endian host, as RIFF sizes are
    // little-endian.
    DWORD header[2];
    if (ReadBytes(*file, reinterpret_cast<char*>(header), 8) != 8) return MMIOERR_CHUNKNOTFOUND;
    FOURCC id = header[0];
    DWORD size = header[1];
    FOURCC type = 0;
    bool hasType = id == FOURCC_RIFF || id == FOURCC_LIST;
    if (hasType && ReadBytes(*file, reinterpret_cast<char*>(&type), 4) != 4) {
      return MMIOERR_CHUNKNOTFOUND;
    }
    // Without find flags the next chunk is taken whatever it is. MMIO_FINDCHUNK compares the id
    // alone; the RIFF and LIST searches compare the form type too.
    bool found =
        (flags & findFlags) == 0 ||
        (id == wantedId && (!(flags & (MMIO_FINDRIFF | MMIO_FINDLIST)) || type == wantedType));
    if (found) {
      chunk->ckid = id;
      chunk->cksize = size;
      chunk->fccType = type;
      // Points at the form type of a RIFF or LIST, not past it, because cksize counts those 4
      // bytes; mmioAscend relies on this.
      chunk->dwDataOffset = static_cast<DWORD>(start + 8);
      chunk->dwFlags = 0;
      return MMSYSERR_NOERROR;  // positioned at the data, after the form type of a RIFF or LIST
    }
    // Chunks are padded to an even length: start 36 and size 5 give 36 + 8 + 5 + 1 = 50. Counted
    // from `start`, since 4 bytes of form type may have been read. An unmatched RIFF or LIST is
    // skipped whole, not searched inside.
    int64_t next = start + 8 + size + (size & 1);
    if (next > kLargestPosition) return MMIOERR_CHUNKNOTFOUND;
    MoveTo(*file, next);
  }
}

MMRESULT mmioAscend(HMMIO handle, LPMMCKINFO chunk, UINT) {
  MmioFile* file = Find(handle);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!chunk) return MMSYSERR_INVALPARAM;
  if (auto fault = TakeFault("mmioAscend")) return *fault;
  // Worked out from the chunk alone, so it does not matter how much of the data was read: data
  // offset 44 and size 7 lead to 52, past the pad byte.
  int64_t end = int64_t{chunk->dwDataOffset} + chunk->cksize + (chunk->cksize & 1);
  if (end > kLargestPosition) return MMIOERR_CANNOTSEEK;
  MoveTo(*file, end);
  return MMSYSERR_NOERROR;
}

// The copy's pointers lead into the file's own buffer. A caller may read from pchNext up to
// pchEndRead directly, but the file's position moves only when the copy is handed back through
// mmioSetInfo or mmioAdvance.
MMRESULT mmioGetInfo(HMMIO handle, LPMMIOINFO info, UINT) {
  MmioFile* file = Find(handle);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!info) return MMSYSERR_INVALPARAM;
  if (auto fault = TakeFault("mmioGetInfo")) return *fault;
  *info = file->info;
  return MMSYSERR_NOERROR;
}

MMRESULT mmioSetInfo(HMMIO handle, LPCMMIOINFO info, UINT) {
  MmioFile* file = Find(handle);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!info) return MMSYSERR_INVALPARAM;
  if (auto fault = TakeFault("mmioSetInfo")) return *fault;
  return TakeNext(*file, *info) ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
}

MMRESULT mmioAdvance(HMMIO handle, LPMMIOINFO info, UINT flags) {
  MmioFile* file = Find(handle);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (flags != MMIO_READ) return MMIOERR_CANNOTWRITE;  // files are open for reading only
  if (auto fault = TakeFault("mmioAdvance")) return *fault;
  // Must come before Fill, which starts from the position the caller reached and then resets
  // pchNext.
  if (info && !TakeNext(*file, *info)) return MMSYSERR_INVALPARAM;
  // Bytes the caller left unread are not lost: with 8192 buffered from offset 0 and pchNext 8000
  // bytes in, the new buffer starts at 8000.
  if (MMRESULT error = Fill(*file, file->Position())) return error;
  // At the end of the file the buffer comes back empty: pchNext equals pchEndRead.
  if (info) *info = file->info;
  return MMSYSERR_NOERROR;
}
