// SPDX-License-Identifier: MIT
// Fuzzes the recording reader: any file is read into time-stamped lines (or refused with an
// Error), and each line is decoded as a replay decodes it.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/datagram_support.h"
#include "host/core/error.h"
#include "host/feed/recording.h"

namespace {

// One memory-backed file, rewritten for each input and opened by its /proc path.
const std::string& MemoryFile(const uint8_t* bytes, size_t size) {
  static int descriptor = ::memfd_create("recording-input", MFD_CLOEXEC);
  static std::string path = "/proc/self/fd/" + std::to_string(descriptor);
  if (::ftruncate(descriptor, 0) != 0 ||
      (size > 0 && ::pwrite(descriptor, bytes, size, 0) != ssize_t(size)))
    std::abort();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const panel::feed::GenericProtocol protocol =
      panel::feed::LoadProtocol(PANEL_FUZZ_FIXTURE_PROTOCOL);
  try {
    const panel::feed::Recording recording = panel::feed::ReadRecording(MemoryFile(bytes, size));
    panel::feed::FeedMapping mapping(protocol.output);
    for (const panel::feed::RecordedLine& line : recording.lines) {
      panel::fuzz::Require(std::isfinite(line.time), "a time stamp is no finite number");
      panel::fuzz::Decode(protocol.output, mapping, line.text, line.time);
    }
  } catch (const panel::Error&) {
  }
  return 0;
}
