// The named block over CreateFileMappingA and a mapped view.
#include "host/windows/named_block.h"

#include <windows.h>

#include <atomic>

#include "host/core/error.h"

namespace panel::windows {

namespace {

// Shares 32-bit words between processes through a named, pagefile-backed mapping. OpenNamedBlock
// creates the mapping and its view, then hands both to a NamedBlock, which owns them until its
// destruction. Reads and writes both go through Word, which turns a byte offset into a place in
// the view.
class NamedBlock final : public SharedBlock {
 public:
  NamedBlock(HANDLE mapping, void* view) : mapping_(mapping), view_(static_cast<char*>(view)) {}
  ~NamedBlock() override {
    UnmapViewOfFile(view_);
    CloseHandle(mapping_);
  }
  NamedBlock(const NamedBlock&) = delete;
  NamedBlock& operator=(const NamedBlock&) = delete;

  // One aligned 32-bit access at a time, as every instrument on the block does.
  uint32_t ReadWord(size_t byteOffset) const override {
    // Relaxed order keeps a single word from tearing but orders nothing between words, so a reader
    // may see two words from different updates.
    return std::atomic_ref<uint32_t>(Word(byteOffset)).load(std::memory_order_relaxed);
  }
  void WriteWord(size_t byteOffset, uint32_t value) override {
    std::atomic_ref<uint32_t>(Word(byteOffset)).store(value, std::memory_order_relaxed);
  }

 private:
  uint32_t& Word(size_t byteOffset) const {
    // The offset counts bytes, so the fourth word is at 12; it must be a multiple of 4 and lie
    // inside the view.
    return *reinterpret_cast<uint32_t*>(view_ + byteOffset);
  }

  HANDLE mapping_;
  char* view_;
};

}  // namespace

std::unique_ptr<SharedBlock> OpenNamedBlock(const std::string& name) {
  // If the name already exists, this returns a handle to the existing mapping with its contents
  // intact.
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(kSharedBlockSize), name.c_str());
  if (!mapping)
    throw Error("shared block " + name + ": cannot open it (error " +
                std::to_string(GetLastError()) + ")");
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
  if (!view) {
    // Read the error before CloseHandle, which may replace it.
    const DWORD error = GetLastError();
    CloseHandle(mapping);
    throw Error("shared block " + name + ": cannot map it (error " + std::to_string(error) + ")");
  }
  return std::make_unique<NamedBlock>(mapping, view);
}

}  // namespace panel::windows
