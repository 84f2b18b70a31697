// SPDX-License-Identifier: MIT
// Forwarding wrappers of IDirectSound and IDirectSoundBuffer that count plays and rewinds.
#include "host/core/counting_sound_win32.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace panel {

namespace {

// The counted calls that tests can make fail, as PANEL_PLATFORM_FAULTS drives the Linux platform
// layer: "IDirectSoundBuffer::Play=0x88780096" makes the next Play of a buffer fail with that
// code. Each entry is used once; the Windows host can fail only the calls it counts.
class SoundFaults {
 public:
  // Splits the variable at commas and keeps each well-formed function=code pair for Take. A
  // malformed entry is reported on stderr and skipped, so the others still apply; an unset
  // variable leaves nothing pending.
  SoundFaults() {
    const char* faults = std::getenv("PANEL_PLATFORM_FAULTS");
    std::string text = faults ? faults : "";
    for (size_t start = 0; start < text.size();) {
      // For the last entry find returns npos, which min cuts to the text's length; start then
      // passes the end and the loop stops.
      const size_t end = std::min(text.find(',', start), text.size());
      const std::string entry = text.substr(start, end - start);
      start = end + 1;
      const size_t equals = entry.find('=');
      // Without an equals sign substr(0, npos) takes the whole entry as the function, and the
      // empty code below gets it rejected.
      const std::string function = entry.substr(0, equals);
      if (function != PlayCall && function != RewindCall) {
        std::fprintf(stderr, "PANEL_PLATFORM_FAULTS: '%s' cannot be made to fail here\n",
                     entry.c_str());
        continue;
      }
      char* parsed = nullptr;
      const char* code = equals == std::string::npos ? "" : entry.c_str() + equals + 1;
      const unsigned long value = std::strtoul(code, &parsed, 0);
      // The first test is needed because on an empty code strtoul leaves `parsed` at the
      // terminating zero, which the second test alone would accept. The second refuses text after
      // the number.
      if (!*code || *parsed) {
        std::fprintf(stderr, "PANEL_PLATFORM_FAULTS: '%s' has no code\n", entry.c_str());
        continue;
      }
      // The cast turns 0x88780096 into a negative HRESULT, which FAILED recognises in the
      // wrappers.
      pending_.emplace(function, static_cast<HRESULT>(value));
    }
  }

  // The code a call of `function` fails with now, or S_OK when it goes on.
  HRESULT Take(const char* function) {
    // Finding and erasing happen under one lock, so two threads playing at once cannot both use
    // the same entry.
    AcquireSRWLockExclusive(&lock_);
    HRESULT code = S_OK;
    if (const auto found = pending_.find(function); found != pending_.end()) {
      code = found->second;
      pending_.erase(found);
    }
    ReleaseSRWLockExclusive(&lock_);
    return code;
  }

  static constexpr const char* PlayCall = "IDirectSoundBuffer::Play";
  static constexpr const char* RewindCall = "IDirectSoundBuffer::SetCurrentPosition";

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;  // this toolchain's std::mutex needs threads it does not have
  // A multimap, so that a function listed twice fails two calls.
  std::multimap<std::string, HRESULT> pending_;
};

// Built at the first Play or SetCurrentPosition of a counted buffer; the environment is read then
// and not again.
SoundFaults& Faults() {
  static SoundFaults faults;
  return faults;
}

// A wrapper of one system object: it holds one reference to that object and lives as long as the
// module holds references to the wrapper.
template <typename Wrapper, typename Interface>
class Forwarding : public Interface {
 public:
  // Takes over the caller's reference to `inner` without an AddRef; references_ starts at 1 to
  // match it.
  explicit Forwarding(Interface* inner) : inner_(inner) {}

  HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
    return inner_->QueryInterface(iid, object);
  }
  // Each new reference to the wrapper is mirrored on the system object, so Release can give back
  // one of each. The result is the wrapper's own count.
  ULONG WINAPI AddRef() override {
    inner_->AddRef();
    return ++references_;
  }
  // The last Release gives back the reference the constructor took over, then deletes the wrapper.
  // The count is copied to `left` because the member is gone after the delete, and the cast lets
  // delete work on the complete type, as the COM interface has no virtual destructor.
  ULONG WINAPI Release() override {
    inner_->Release();
    const ULONG left = --references_;
    if (left == 0) delete static_cast<Wrapper*>(this);
    return left;
  }

  // Lent without an AddRef: the pointer is good only while the wrapper is held.
  Interface* Inner() const { return inner_; }

 protected:
  Interface* inner_;

 private:
  ULONG references_ = 1;
};

class CountingBuffer final : public Forwarding<CountingBuffer, IDirectSoundBuffer> {
 public:
  using Forwarding::Forwarding;

  HRESULT WINAPI GetCaps(LPDSBCAPS caps) override { return inner_->GetCaps(caps); }
  HRESULT WINAPI GetCurrentPosition(LPDWORD play, LPDWORD write) override {
    return inner_->GetCurrentPosition(play, write);
  }
  HRESULT WINAPI GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) override {
    return inner_->GetFormat(format, size, written);
  }
  HRESULT WINAPI GetVolume(LPLONG volume) override { return inner_->GetVolume(volume); }
  HRESULT WINAPI GetPan(LPLONG pan) override { return inner_->GetPan(pan); }
  HRESULT WINAPI GetFrequency(LPDWORD frequency) override {
    return inner_->GetFrequency(frequency);
  }
  HRESULT WINAPI GetStatus(LPDWORD status) override { return inner_->GetStatus(status); }
  HRESULT WINAPI Initialize(LPDIRECTSOUND directSound, LPCDSBUFFERDESC description) override {
    return inner_->Initialize(directSound, description);
  }
  HRESULT WINAPI Lock(DWORD offset, DWORD bytes, LPVOID* first, LPDWORD firstBytes, LPVOID* second,
                      LPDWORD secondBytes, DWORD flags) override {
    return inner_->Lock(offset, bytes, first, firstBytes, second, secondBytes, flags);
  }
  // A pending fault returns before the system is called, so a faulted Play neither starts the
  // buffer nor enters the tally.
  HRESULT WINAPI Play(DWORD reserved, DWORD priority, DWORD flags) override {
    if (const HRESULT fault = Faults().Take(SoundFaults::PlayCall); FAILED(fault)) return fault;
    const HRESULT result = inner_->Play(reserved, priority, flags);
    if (SUCCEEDED(result)) ++TheSoundTally().plays;
    return result;
  }
  // Counts every successful move, whatever `position` is, not only moves to 0. Faults work as in
  // Play.
  HRESULT WINAPI SetCurrentPosition(DWORD position) override {
    if (const HRESULT fault = Faults().Take(SoundFaults::RewindCall); FAILED(fault)) return fault;
    const HRESULT result = inner_->SetCurrentPosition(position);
    if (SUCCEEDED(result)) ++TheSoundTally().rewinds;
    return result;
  }
  HRESULT WINAPI SetFormat(LPCWAVEFORMATEX format) override { return inner_->SetFormat(format); }
  HRESULT WINAPI SetVolume(LONG volume) override { return inner_->SetVolume(volume); }
  HRESULT WINAPI SetPan(LONG pan) override { return inner_->SetPan(pan); }
  HRESULT WINAPI SetFrequency(DWORD frequency) override { return inner_->SetFrequency(frequency); }
  HRESULT WINAPI Stop() override { return inner_->Stop(); }
  HRESULT WINAPI Unlock(LPVOID first, DWORD firstBytes, LPVOID second, DWORD secondBytes) override {
    return inner_->Unlock(first, firstBytes, second, secondBytes);
  }
  HRESULT WINAPI Restore() override { return inner_->Restore(); }
};

class CountingDirectSound final : public Forwarding<CountingDirectSound, IDirectSound> {
 public:
  using Forwarding::Forwarding;

  HRESULT WINAPI CreateSoundBuffer(LPCDSBUFFERDESC description, LPLPDIRECTSOUNDBUFFER buffer,
                                   IUnknown* outer) override {
    const HRESULT result = inner_->CreateSoundBuffer(description, buffer, outer);
    // The wrapper takes over the reference the system just handed out, and the module receives the
    // wrapper in its place. After a failure the out pointer stays as the system left it.
    if (SUCCEEDED(result) && buffer && *buffer) *buffer = new CountingBuffer(*buffer);
    return result;
  }
  HRESULT WINAPI GetCaps(LPDSCAPS caps) override { return inner_->GetCaps(caps); }
  HRESULT WINAPI DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original,
                                      LPLPDIRECTSOUNDBUFFER duplicate) override {
    // Every buffer the module holds came from CreateSoundBuffer above, so it is a counted one.
    IDirectSoundBuffer* system =
        original ? static_cast<CountingBuffer*>(original)->Inner() : nullptr;
    // The system is given its own buffer, not the wrapper around it; a null original goes through
    // as null for the system to judge.
    const HRESULT result = inner_->DuplicateSoundBuffer(system, duplicate);
    // Wrapped as well, so that plays of a duplicate enter the same tally.
    if (SUCCEEDED(result) && duplicate && *duplicate) *duplicate = new CountingBuffer(*duplicate);
    return result;
  }
  HRESULT WINAPI SetCooperativeLevel(HWND window, DWORD level) override {
    return inner_->SetCooperativeLevel(window, level);
  }
  HRESULT WINAPI Compact() override { return inner_->Compact(); }
  HRESULT WINAPI GetSpeakerConfig(LPDWORD config) override {
    return inner_->GetSpeakerConfig(config);
  }
  HRESULT WINAPI SetSpeakerConfig(DWORD config) override {
    return inner_->SetSpeakerConfig(config);
  }
  HRESULT WINAPI Initialize(LPCGUID device) override { return inner_->Initialize(device); }
};

}  // namespace

// One tally for the process: the numbers are totals over all counted buffers, not per buffer.
SoundTally& TheSoundTally() {
  static SoundTally tally;
  return tally;
}

HRESULT WINAPI CountingDirectSoundCreate(LPCGUID device, LPDIRECTSOUND* directSound,
                                         LPUNKNOWN outer) {
  const HRESULT result = DirectSoundCreate(device, directSound, outer);
  // Wrapping here is what routes the module's later CreateSoundBuffer calls through
  // CountingDirectSound, which returns counted buffers. A failed create is handed back unchanged.
  if (SUCCEEDED(result) && directSound && *directSound)
    *directSound = new CountingDirectSound(*directSound);
  return result;
}

}  // namespace panel
