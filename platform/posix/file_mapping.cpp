// SPDX-License-Identifier: MIT
// Named file mapping on POSIX shared memory, living while any opener holds it, as on Windows.
//
// Each opener holds LOCK_SH on its own descriptor of the shared-memory object: that lock is its
// reference, and the kernel drops it when the opener dies, however it dies. Opening and closing
// run under LOCK_EX of a per-user gate file, so that no opener can come between a last closer's
// check and its unlink (which would leave two blocks under one name). An opener that finds no
// other holder starts a fresh zero-filled block, even over one that a crashed opener left behind.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/posix/diagnostics.h"
#include "platform/posix/host_hooks.h"
#include "platform/posix/internal.h"
#include "platform/win32.h"

namespace panel::platform {
namespace {

constexpr size_t kLongestName = 200;
constexpr uint64_t kLargestMapping = 256u << 20;
constexpr uint64_t kViewAlignment = 65536;  // the allocation granularity of views
constexpr DWORD kSecCommit = 0x08000000;    // paging-file memory is always committed here

bool IsSafeName(const std::string& name) {
  if (name.empty() || name.size() > kLongestName || name.front() == '.') return false;
  for (char c : name) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '_' || c == '-' || c == '.';
    if (!safe) return false;
  }
  return true;
}

// A scope keeps separate panels of one user apart (parallel test runs, two simulators); siblings
// of one panel share it through their environment. An unsafe scope is ignored, never spliced in.
std::string ObjectName(const std::string& name) {
  std::string object = "/panel-" + std::to_string(::geteuid()) + "-";
  if (const char* scope = std::getenv("PANEL_SHARED_MEMORY_SCOPE"); scope && IsSafeName(scope)) {
    object += scope;
    object += "-";
  }
  return object + name;
}

}  // namespace

std::string SharedMemoryScopeProblem() {
  const char* scope = std::getenv("PANEL_SHARED_MEMORY_SCOPE");
  if (!scope || !*scope || IsSafeName(scope)) return "";  // empty: no scope, as unset
  return "a scope is 1 to " + std::to_string(kLongestName) +
         " letters, digits, '_', '-' or '.', not starting with '.'";
}

namespace {

bool IsPrivateFolder(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// The user's runtime folder when it is private, else a private folder of ours in /tmp.
std::string GateFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    if (IsPrivateFolder(runtime)) return runtime;
  }
  std::string folder = "/tmp/panel-" + std::to_string(::geteuid());
  ::mkdir(folder.c_str(), 0700);  // an existing one is checked below like a new one
  return IsPrivateFolder(folder) ? folder : "";
}

int OpenGate() {
  std::string folder = GateFolder();
  if (folder.empty()) return -1;
  std::string path = folder + "/panel-mappings.gate";
  int gate = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (gate < 0) return -1;
  struct stat status;
  if (::fstat(gate, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
    ::close(gate);
    return -1;
  }
  return gate;
}

// The gate file's descriptor, opened once per process; -1 when no safe place exists. A child
// made by fork opens its own: a lock on the parent's descriptor would be shared with the parent.
int GateDescriptor() {
  static int descriptor = -1;
  static pid_t owner = 0;
  if (owner != ::getpid()) {
    owner = ::getpid();
    descriptor = OpenGate();  // the parent's descriptor stays open for the parent's sake
  }
  return descriptor;
}

int Flock(int descriptor, int operation) {
  int result;
  do {
    result = ::flock(descriptor, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

// The gate between processes, and between this process's threads, which share its descriptor.
class Gate {
 public:
  Gate() : threads_(ThreadGate()), descriptor_(GateDescriptor()) {
    held_ = descriptor_ >= 0 && Flock(descriptor_, LOCK_EX) == 0;
  }
  ~Gate() {
    if (held_) Flock(descriptor_, LOCK_UN);
  }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  bool held() const { return held_; }

 private:
  static std::mutex& ThreadGate() {
    static std::mutex mutex;
    return mutex;
  }
  std::lock_guard<std::mutex> threads_;
  int descriptor_;
  bool held_;
};

// One opening of a mapping object. Its handle and every view made from it share it; the last of
// them to go gives up this opener's reference.
struct MappingObject {
  int descriptor = -1;
  pid_t opener = ::getpid();
  std::string objectName;  // empty for an unnamed mapping
  uint64_t size = 0;
  bool writable = true;

  ~MappingObject() {
    if (descriptor < 0) return;
    // In a child made by fork the descriptor's lock is the parent's reference: leave it be.
    if (!objectName.empty() && opener == ::getpid()) {
      Gate gate;
      Flock(descriptor, LOCK_UN);
      if (gate.held() && Flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        ::shm_unlink(objectName.c_str());  // nobody else holds it: it ends with us
      }
    }
    ::close(descriptor);
  }
};

struct View {
  size_t length;
  std::shared_ptr<MappingObject> object;
};

struct MappingTable {
  std::mutex mutex;
  std::map<HANDLE, std::shared_ptr<MappingObject>> handles;
  std::map<const void*, View> views;
};

MappingTable& Mappings() {
  static MappingTable table;
  return table;
}

// Moves the entry of `key` out of one of the table's maps under the table's lock; false when there
// is none. What it held goes with `taken`, outside the lock: a mapping object's last release
// takes the gate.
template <typename Map>
bool TakeEntry(Map& map, const typename Map::key_type& key, typename Map::mapped_type& taken) {
  std::lock_guard lock(Mappings().mutex);
  auto found = map.find(key);
  if (found == map.end()) return false;
  taken = std::move(found->second);
  map.erase(found);
  return true;
}

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// Opens or creates the named object under the gate; sets `existed` when others already hold it.
std::shared_ptr<MappingObject> OpenNamed(const std::string& name, uint64_t size, bool& existed,
                                         DWORD& error) {
  Gate gate;
  if (!gate.held()) {
    error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  auto object = std::make_shared<MappingObject>();
  object->objectName = ObjectName(name);
  const char* objectName = object->objectName.c_str();
  bool created = true;
  object->descriptor = ::shm_open(objectName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (object->descriptor < 0 && errno == EEXIST) {
    created = false;
    object->descriptor = ::shm_open(objectName, O_RDWR | O_CLOEXEC, 0600);
  }
  if (object->descriptor < 0) {
    error = errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_NOT_ENOUGH_MEMORY;
    object->objectName.clear();
    return nullptr;
  }
  struct stat status;
  if (created) ::fchmod(object->descriptor, 0600);  // whatever the umask left
  if (::fstat(object->descriptor, &status) != 0 || status.st_uid != ::geteuid() ||
      (status.st_mode & 077) != 0) {
    // Not ours, or open to others: never share a block through it, never remove it.
    error = ERROR_ACCESS_DENIED;
    object->objectName.clear();
    return nullptr;
  }
  if (Flock(object->descriptor, LOCK_EX | LOCK_NB) == 0) {
    existed = false;
    // Nobody holds it: whatever a crashed opener left there goes, the block starts zero-filled.
    if (::ftruncate(object->descriptor, 0) != 0 ||
        ::ftruncate(object->descriptor, static_cast<off_t>(size)) != 0) {
      error = ERROR_NOT_ENOUGH_MEMORY;
      ::close(object->descriptor);
      object->descriptor = -1;
      ::shm_unlink(objectName);
      return nullptr;
    }
    object->size = size;
  } else if (static_cast<uint64_t>(status.st_size) < size) {
    // Held by others but smaller than asked for: the caller's words would lie past its end, where
    // no other holder sees them. Not the block it means; it stays as it is for those holding it.
    error = ERROR_ACCESS_DENIED;
    object->objectName.clear();
    return nullptr;
  } else {
    existed = true;
    object->size = static_cast<uint64_t>(status.st_size);  // an existing object keeps its size
  }
  // Downgrading is not atomic, but nobody can open or close while we hold the gate.
  if (Flock(object->descriptor, LOCK_SH) != 0) {
    error = ERROR_ACCESS_DENIED;
    ::close(object->descriptor);
    object->descriptor = -1;
    return nullptr;
  }
  return object;
}

std::shared_ptr<MappingObject> OpenUnnamed(uint64_t size, DWORD& error) {
  auto object = std::make_shared<MappingObject>();
  object->descriptor = ::memfd_create("panel-mapping", MFD_CLOEXEC);
  if (object->descriptor < 0 || ::ftruncate(object->descriptor, static_cast<off_t>(size)) != 0) {
    error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  object->size = size;
  return object;
}

}  // namespace

int OpenMappingHandles() {
  MappingTable& table = Mappings();
  std::lock_guard lock(table.mutex);
  return static_cast<int>(table.handles.size());
}

int MappedViews() {
  MappingTable& table = Mappings();
  std::lock_guard lock(table.mutex);
  return static_cast<int>(table.views.size());
}

std::string SharedMemoryObjectName(const std::string& mappingName) {
  return IsSafeName(mappingName) ? ObjectName(mappingName) : "";
}

}  // namespace panel::platform

using namespace panel::platform;

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protection,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR name) {
  if (auto fault = TakeFault("CreateFileMappingA")) return Fail(*fault);
  if (file != INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);  // paging file only
  DWORD access = protection & ~kSecCommit;
  if (access != PAGE_READWRITE && access != PAGE_READONLY) return Fail(ERROR_INVALID_PARAMETER);
  uint64_t size = (uint64_t{maximumSizeHigh} << 32) | maximumSizeLow;
  if (size == 0) return Fail(ERROR_INVALID_PARAMETER);
  if (size > kLargestMapping) return Fail(ERROR_NOT_ENOUGH_MEMORY);

  bool existed = false;
  DWORD error = ERROR_SUCCESS;
  std::shared_ptr<MappingObject> object;
  if (name) {
    std::string mappingName(name);
    if (!IsSafeName(mappingName)) return Fail(ERROR_INVALID_NAME);
    object = OpenNamed(mappingName, size, existed, error);
  } else {
    object = OpenUnnamed(size, error);
  }
  if (!object) return Fail(error);
  object->writable = access == PAGE_READWRITE;

  HANDLE handle = object.get();
  MappingTable& table = Mappings();
  {
    std::lock_guard lock(table.mutex);
    table.handles.emplace(handle, std::move(object));
  }
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes) {
  if (auto fault = TakeFault("MapViewOfFile")) return Fail(*fault);
  MappingTable& table = Mappings();
  std::lock_guard lock(table.mutex);
  auto found = table.handles.find(mapping);
  if (found == table.handles.end()) return Fail(ERROR_INVALID_HANDLE);
  const std::shared_ptr<MappingObject>& object = found->second;
  bool write = (access & FILE_MAP_WRITE) != 0;
  if ((access & (FILE_MAP_WRITE | FILE_MAP_READ)) == 0) return Fail(ERROR_INVALID_PARAMETER);
  if (write && !object->writable) return Fail(ERROR_ACCESS_DENIED);
  uint64_t offset = (uint64_t{offsetHigh} << 32) | offsetLow;
  if (offset % kViewAlignment != 0 || offset >= object->size) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  uint64_t length = bytes == 0 ? object->size - offset : bytes;
  if (length > object->size - offset) return Fail(ERROR_ACCESS_DENIED);
  int protection = PROT_READ | (write ? PROT_WRITE : 0);
  void* view = ::mmap(nullptr, length, protection, MAP_SHARED, object->descriptor,
                      static_cast<off_t>(offset));
  if (view == MAP_FAILED) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  table.views.emplace(view, View{static_cast<size_t>(length), object});
  return view;
}

BOOL UnmapViewOfFile(LPCVOID address) {
  View view{};  // its object is released after the table's lock, once the view is gone
  if (!TakeEntry(Mappings().views, address, view)) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  // Out of the table already, so no other thread can reach the address while it goes.
  ::munmap(const_cast<void*>(address), view.length);
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<MappingObject> object;  // released after the table's lock
  if (!TakeEntry(Mappings().handles, handle, object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
