// SPDX-License-Identifier: MIT
// Faults waiting on named platform calls, set by tests or by PANEL_PLATFORM_FAULTS.
#include "platform/posix/fault_injection.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/posix/internal.h"

namespace panel::platform {
namespace {

// Each faultable call asks TakeFault by name whether to fail, and gets a code from a queue kept
// for that name. FailCall, FailCallsFrom and the environment variable fill the queues, all through
// AddFault, which accepts just the names listed here. One process-wide table holds the queues, and
// its mutex is held by every function that touches it. A name must match the text passed to
// TakeFault exactly.
constexpr std::string_view kFaultableFunctions[] = {
    "GlobalAlloc",
    "CreateFileMappingA",
    "MapViewOfFile",
    "mmioOpenA",
    "mmioDescend",
    "mmioRead",
    "mmioSeek",
    "mmioAscend",
    "mmioGetInfo",
    "mmioAdvance",
    "mmioSetInfo",
    "acmMetrics",
    "DirectSoundCreate",
    "IDirectSound::SetCooperativeLevel",
    "IDirectSound::CreateSoundBuffer",
    "IDirectSoundBuffer::Lock",
    "IDirectSoundBuffer::Unlock",
    "IDirectSoundBuffer::SetVolume",
    "IDirectSoundBuffer::SetPan",
    "IDirectSoundBuffer::GetCaps",
    "IDirectSoundBuffer::GetStatus",
    "IDirectSoundBuffer::SetCurrentPosition",
    "IDirectSoundBuffer::Play",
    "IDirectSoundBuffer::Stop",
};

struct PendingFault {
  uint32_t code;
  // Calls still to let pass, counted down just while this fault is at the front of its queue.
  int skip;
};

struct FaultTable {
  std::mutex mutex;
  // The transparent comparison lets TakeFault look up a string_view without building a string on
  // each call.
  std::map<std::string, std::deque<PendingFault>, std::less<>> pending;
  bool environmentRead = false;
};

FaultTable& Faults() {
  static FaultTable table;
  return table;
}

bool IsFaultable(std::string_view function) {
  return std::find(std::begin(kFaultableFunctions), std::end(kFaultableFunctions), function) !=
         std::end(kFaultableFunctions);
}

// The caller holds the table's mutex. Both checks come before the insertion, so a refused fault
// leaves no entry behind.
void AddFault(FaultTable& table, std::string_view function, uint32_t code, int skip) {
  if (!IsFaultable(function)) {
    throw std::invalid_argument("cannot make '" + std::string(function) +
                                "' fail: not a platform function with a failure path");
  }
  if (skip < 0) throw std::invalid_argument("negative count of calls to let pass");
  table.pending[std::string(function)].push_back({code, skip});
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& number) {
  int base = 10;
  // from_chars does not accept a 0x prefix, so it is removed here and the base set to 16.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
  // The whole text must be used up, so "8x" is refused, as is a number too large for the type.
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// For "GlobalAlloc=8@1" the part after '@' is cut off first, giving skip 1, and then 8 is read as
// the code. Empty entries are passed over, so a trailing comma does no harm. Entries before a bad
// one are already in the table when it throws.
void ParseFaults(FaultTable& table, std::string_view faults) {
  while (!faults.empty()) {
    size_t comma = faults.find(',');
    std::string_view entry = Trim(faults.substr(0, comma));
    faults = comma == std::string_view::npos ? std::string_view() : faults.substr(comma + 1);
    if (entry.empty()) continue;
    size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      throw std::invalid_argument("fault '" + std::string(entry) + "' lacks '=CODE'");
    }
    std::string_view function = Trim(entry.substr(0, equals));
    std::string_view rest = Trim(entry.substr(equals + 1));
    int skip = 0;
    if (size_t at = rest.find('@'); at != std::string_view::npos) {
      if (!ParseNumber(Trim(rest.substr(at + 1)), skip) || skip < 0) {
        throw std::invalid_argument("fault '" + std::string(entry) + "': bad count after '@'");
      }
      rest = Trim(rest.substr(0, at));
    }
    uint32_t code = 0;
    if (!ParseNumber(rest, code)) {
      throw std::invalid_argument("fault '" + std::string(entry) + "': bad code");
    }
    AddFault(table, function, code, skip);
  }
}

void ReadEnvironmentOnce(FaultTable& table) {
  if (table.environmentRead) return;
  // Set before parsing, so the variable is read at most once even if parsing throws.
  table.environmentRead = true;
  if (const char* faults = std::getenv("PANEL_PLATFORM_FAULTS")) ParseFaults(table, faults);
}

}  // namespace

void FailCall(std::string_view function, uint32_t code, int skip) {
  FaultTable& table = Faults();
  std::lock_guard lock(table.mutex);
  AddFault(table, function, code, skip);
}

void ClearFaults() {
  FaultTable& table = Faults();
  std::lock_guard lock(table.mutex);
  // Marks the variable as read, so its faults cannot appear after a clear that came before the
  // first platform call.
  table.environmentRead = true;
  table.pending.clear();
}

std::vector<std::string> FaultableFunctions() {
  return {std::begin(kFaultableFunctions), std::end(kFaultableFunctions)};
}

void FailCallsFrom(std::string_view faults) {
  FaultTable& table = Faults();
  std::lock_guard lock(table.mutex);
  ParseFaults(table, faults);
}

// An empty result means the call goes ahead. Faults on one name are used in order: with 1@1 and
// then 2@1, the first call passes, the second fails with 1, the third passes and the fourth fails
// with 2.
std::optional<uint32_t> TakeFault(std::string_view function) {
  FaultTable& table = Faults();
  std::lock_guard lock(table.mutex);
  try {
    ReadEnvironmentOnce(table);
  } catch (const std::invalid_argument& error) {
    // A bad variable must not pass unnoticed, but a module call is no place to throw.
    std::fprintf(stderr, "PANEL_PLATFORM_FAULTS: %s\n", error.what());
    std::abort();
  }
  auto found = table.pending.find(function);
  if (found == table.pending.end() || found->second.empty()) return std::nullopt;
  PendingFault& next = found->second.front();
  if (next.skip > 0) {
    --next.skip;
    return std::nullopt;
  }
  // Copied first, because `next` refers to the element that pop_front destroys.
  uint32_t code = next.code;
  found->second.pop_front();
  return code;
}

}  // namespace panel::platform
