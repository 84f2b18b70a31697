// SPDX-License-Identifier: MIT
// Fuzzes the WAVE reader with files held in memory: every input is loaded, checked and read in
// pieces, and nothing it opened or allocated may outlive the call.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/posix/diagnostics.h"
#include "sound/wave_reader.h"

namespace {

// One memory-backed file, rewritten for each input and opened by its /proc path.
const std::string& MemoryFile(const uint8_t* bytes, size_t size) {
  static int descriptor = ::memfd_create("wave-input", MFD_CLOEXEC);
  static std::string path = "/proc/self/fd/" + std::to_string(descriptor);
  if (::ftruncate(descriptor, 0) != 0 || ::pwrite(descriptor, bytes, size, 0) != ssize_t(size)) {
    std::abort();
  }
  return path;
}

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "wave reader fault: %s\n", what);
    std::abort();
  }
}

void RequireNothingLeft() {
  panel::platform::LiveObjects live = panel::platform::CountLiveObjects();
  Require(live.globalBlocks == 0, "a global block outlived the call");
  Require(live.mmioFiles == 0, "a file stayed open");
}

void Load(const char* path) {
  uint32_t dataSize = 1;
  WAVEFORMATEX* format = nullptr;
  BYTE* data = nullptr;
  WaveResult result = WaveReaderLoad(path, &dataSize, &format, &data);
  if (result != WaveSuccess) {
    Require(!format && !data && dataSize == 0, "a failed load left its outputs set");
    return;
  }
  Require(panel::platform::GlobalBlockBytes(format) == 18 + format->cbSize,
          "the format record is not 18 + cbSize bytes");
  Require(panel::platform::GlobalBlockBytes(data) == dataSize, "the data block is not its size");
  GlobalFree(GlobalHandle(format));
  GlobalFree(GlobalHandle(data));
}

// The same file through the separate steps, copying the data in pieces of every size up to 61.
void ReadInPieces(const char* path) {
  HMMIO file = nullptr;
  WAVEFORMATEX* format = nullptr;
  MMCKINFO riff{};
  if (WaveReaderOpen(path, &file, &format, &riff) != WaveSuccess) {
    Require(!file && !format, "a failed open left its outputs set");
    return;
  }
  MMCKINFO data{};
  if (WaveReaderFindData(file, &data, &riff) == WaveSuccess) {
    BYTE piece[64];
    for (uint32_t wanted = 1; data.cksize > 0; wanted = wanted % 61 + 1) {
      uint32_t copied = 0;
      uint32_t before = data.cksize;
      if (WaveReaderRead(file, wanted, piece, &data, &copied) != WaveSuccess) break;
      Require(copied == (wanted < before ? wanted : before), "a copy gave the wrong count");
    }
  }
  WaveReaderClose(&file, &format);
  Require(!file && !format, "close left its outputs set");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const char* path = MemoryFile(bytes, size).c_str();
  Load(path);
  RequireNothingLeft();
  IsPcmWaveFile(path);
  RequireNothingLeft();
  ReadInPieces(path);
  RequireNothingLeft();
  return 0;
}
