// SPDX-License-Identifier: MIT
// DirectSound: static secondary buffers played through the mixer of an output device.
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/posix/audio_device.h"
#include "platform/posix/diagnostics.h"
#include "platform/posix/host_hooks.h"
#include "platform/posix/internal.h"
#include "platform/posix/sdl_audio.h"
#include "platform/posix/silent_conversion.h"
#include "platform/win32.h"

namespace panel::platform {
namespace {

// Raised in the object's constructor and lowered in its destructor, so an object that fails
// halfway through creation leaves the count unchanged.
std::atomic<int> liveDirectSounds{0};
std::atomic<int> liveSoundBuffers{0};
std::atomic<uint64_t> plays{0};
// The newest sound played, as the device plays it, for hosts that play it elsewhere too.
std::mutex lastSoundMutex;
// The samples are const and a new sound replaces the pointer, so a reader needs lastSoundMutex
// just to copy the pointer and can then read the samples without it.
std::shared_ptr<const std::vector<int16_t>> lastSound;
std::atomic<uint64_t> rewinds{0};

// The buffers asked for, as the tests read them.
std::mutex requestsMutex;
// Guarded by requestsMutex; it grows with each described CreateSoundBuffer call until
// ResetSoundCounters empties it.
std::vector<SoundBufferRequest> requests;

// CreateSoundBuffer calls this before it checks anything but its output pointer, so refused
// descriptions are listed too.
void RecordRequest(const DSBUFFERDESC& description) {
  SoundBufferRequest request{
      description.dwSize, description.dwFlags, description.dwBufferBytes, 0, 0, 0, 0};
  if (const WAVEFORMATEX* format = description.lpwfxFormat) {
    request.formatTag = format->wFormatTag;
    request.channels = format->nChannels;
    request.samplesPerSecond = format->nSamplesPerSec;
    request.bitsPerSample = format->wBitsPerSample;
  }
  std::lock_guard<std::mutex> lock(requestsMutex);
  requests.push_back(request);
}

// Converted samples larger than this are refused as out of memory.
constexpr uint64_t kLargestConversion = 512u << 20;
// CreateSoundBuffer accepts this size as well as the native sizeof(DSBUFFERDESC), which is larger
// where pointers take eight bytes.
constexpr DWORD kDescriptionSize32 = 20;  // the description's size on the 32-bit ABI
constexpr DWORD kSupportedBufferFlags =
    DSBCAPS_STATIC | DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY |
    DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;

// Whether a fault was injected is reported apart from its value, so that an injected code counts
// as a fault even if it is itself a success code.
HRESULT Fault(const char* method, bool& failed) {
  auto fault = TakeFault(method);
  failed = fault.has_value();
  return failed ? static_cast<HRESULT>(*fault) : DS_OK;
}

// A macro because it must return from the calling method; the do/while makes it one statement, and
// the braces keep its variables out of the caller's scope.
#define RETURN_IF_FAULT(method)               \
  do {                                        \
    bool failed;                              \
    HRESULT injected = Fault(method, failed); \
    if (failed) return injected;              \
  } while (false)

// The block size must match the other fields, e.g. 2 channels * 16 bits / 8 = 4. That also rules
// out 0, which matters because Convert, SourceFrames and DeviceFrame divide by nBlockAlign.
bool IsPlayableFormat(const WAVEFORMATEX& format) {
  return format.wFormatTag == WAVE_FORMAT_PCM && (format.nChannels == 1 || format.nChannels == 2) &&
         (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
         format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8 &&
         format.nSamplesPerSec >= DSBFREQUENCY_MIN && format.nSamplesPerSec <= DSBFREQUENCY_MAX;
}

// The buffer's whole frames in the device's format. SDL_BuildAudioCVT and SDL_ConvertAudio give
// the full length with a clean end, which SDL_AudioStream does not in this SDL version. The silent
// output converts without SDL, to the same length.
HRESULT Convert(const AudioDevice& device, const std::vector<uint8_t>& bytes,
                const WAVEFORMATEX& format, DWORD rate, std::vector<int16_t>& frames) {
  // A trailing part of a frame is dropped: 10 bytes of 4-byte frames convert as 8.
  size_t whole = bytes.size() / format.nBlockAlign * format.nBlockAlign;
  const SdlAudio* sdl = device.sdl();
  if (!sdl) {
    const size_t sourceFrames = whole / format.nBlockAlign;
    // The size is worked out in 64 bits and checked before anything is allocated. At 4 bytes per
    // device frame the limit is 134217728 frames.
    if (uint64_t{DeviceFrames(sourceFrames, rate)} * kDeviceChannels * sizeof(int16_t) >
        kLargestConversion)
      return DSERR_OUTOFMEMORY;
    try {
      ConvertForSilence(bytes.data(), sourceFrames, format.wBitsPerSample, format.nChannels, rate,
                        frames);
    } catch (const std::bad_alloc&) {
      return DSERR_OUTOFMEMORY;
    }
    return DS_OK;
  }
  SDL_AudioCVT conversion;
  // Wave data holds 8-bit samples unsigned and 16-bit ones little-endian, whatever the byte order
  // of the host.
  SDL_AudioFormat source = format.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  if (sdl->BuildAudioCVT(&conversion, source, static_cast<Uint8>(format.nChannels),
                         static_cast<int>(rate), AUDIO_S16SYS, kDeviceChannels, kDeviceRate) < 0) {
    return DSERR_BADFORMAT;
  }
  // SDL converts in place, so the work buffer must hold the largest intermediate stage, len_mult
  // times the source. Passing the limit below also means that the length fits SDL's int field.
  uint64_t workBytes = uint64_t{whole} * static_cast<uint64_t>(conversion.len_mult);
  if (workBytes > kLargestConversion) return DSERR_OUTOFMEMORY;
  try {
    std::vector<uint8_t> work(static_cast<size_t>(workBytes) + 16);
    std::memcpy(work.data(), bytes.data(), whole);
    conversion.buf = work.data();
    conversion.len = static_cast<int>(whole);
    if (whole > 0 && sdl->ConvertAudio(&conversion) != 0) return DSERR_GENERIC;
    // An empty source skips ConvertAudio, so it has no converted length to read.
    size_t produced = whole == 0 ? 0 : static_cast<size_t>(conversion.len_cvt);
    // Rounds down to whole stereo frames, e.g. 10 bytes are 5 samples, of which 4 are kept. Mix
    // reads samples in pairs and relies on this.
    size_t samples = produced / sizeof(int16_t) / kDeviceChannels * kDeviceChannels;
    frames.resize(samples);
    std::memcpy(frames.data(), work.data(), samples * sizeof(int16_t));
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;
  }
  return DS_OK;
}

// Volume in hundredths of a decibel of attenuation, pan the same on the side turned away.
int32_t Gain(LONG attenuation) {
  // The result is 16.16 fixed point: 0 gives 65536, which is 1.0, and -2000, which is -20 dB,
  // gives 6554, about 0.1. Callers pass zero or negative values, so the gain never exceeds 1.0.
  return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, attenuation / 2000.0)));
}

// The reference count of an object handed to a module: the last Release deletes it. No other
// interface is offered.
template <typename Object, typename Interface>
class Counted : public Interface {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references_; }
  // The count left is kept in a local because the object may be gone by the return. The cast makes
  // the delete run the destructor of the concrete class, which is why each class passes itself as
  // Object.
  ULONG Release() override {
    ULONG left = --references_;
    if (left == 0) delete static_cast<Object*>(this);
    return left;
  }

 private:
  // Starts at 1, the reference that the creating call hands to its caller.
  std::atomic<ULONG> references_{1};
};

// Holds the sound twice: bytes_ in the module's format, which Lock exposes, and voice_->frames in
// the device's format, which the mixer reads. Unlock and SetFrequency rebuild the second from the
// first through Reconvert. The voice is shared with the mixer's thread, so once Start has added
// it, its fields are touched under the device's mutex only.
class SoundBuffer final : public Counted<SoundBuffer, IDirectSoundBuffer> {
 public:
  SoundBuffer(std::shared_ptr<AudioDevice> device, DWORD flags, const WAVEFORMATEX& format,
              std::vector<uint8_t> bytes)
      : device_(std::move(device)),
        voice_(std::make_shared<Voice>()),
        flags_(flags),
        format_(format),
        frequency_(format.nSamplesPerSec),
        bytes_(std::move(bytes)) {
    format_.cbSize = 0;
    ++liveSoundBuffers;
  }
  // Remove waits for the device's mutex, so the mixer is not partway through this voice when it is
  // dropped. It also does nothing harmful for a buffer whose Start failed and whose voice was
  // never added.
  ~SoundBuffer() {
    device_->Remove(voice_.get());
    --liveSoundBuffers;
  }

  // Silence of the buffer's length, in the device's format, before anything is written.
  HRESULT Start() {
    // The frames are written without the lock, which works because the mixer does not know the
    // voice until Add. On failure the voice stays out of the mixer.
    if (HRESULT result = Convert(*device_, bytes_, format_, frequency_, voice_->frames);
        FAILED(result)) {
      return result;
    }
    device_->Add(voice_);
    return DS_OK;
  }

  HRESULT GetCaps(LPDSBCAPS capabilities) override {
    RETURN_IF_FAULT("IDirectSoundBuffer::GetCaps");
    if (!capabilities || capabilities->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
    // Mixing is done in software, so that is what is reported even when the module asked for a
    // hardware buffer.
    capabilities->dwFlags = (flags_ & ~DSBCAPS_LOCHARDWARE) | DSBCAPS_LOCSOFTWARE;
    capabilities->dwBufferBytes = static_cast<DWORD>(bytes_.size());
    capabilities->dwUnlockTransferRate = 0;
    capabilities->dwPlayCpuOverhead = 0;
    return DS_OK;
  }

  // Both cursors report the same place, and either pointer may be null.
  HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override {
    DWORD position = PlayPosition();
    if (playCursor) *playCursor = position;
    if (writeCursor) *writeCursor = position;
    return DS_OK;
  }

  HRESULT GetFormat(LPWAVEFORMATEX format, DWORD formatBytes, LPDWORD writtenBytes) override {
    // A null format with writtenBytes set asks for the size alone. Otherwise the copy is cut to
    // the caller's space, which must hold at least the 16 bytes before cbSize.
    if (!format && !writtenBytes) return DSERR_INVALIDPARAM;
    DWORD size = sizeof(WAVEFORMATEX);
    if (format) {
      if (formatBytes < kPcmFormatBytes) return DSERR_INVALIDPARAM;
      size = std::min<DWORD>(formatBytes, sizeof(WAVEFORMATEX));
      std::memcpy(format, &format_, size);
    }
    if (writtenBytes) *writtenBytes = size;
    return DS_OK;
  }

  HRESULT GetVolume(LPLONG volume) override {
    return ReadControl(volume, DSBCAPS_CTRLVOLUME, volume_);
  }

  HRESULT GetPan(LPLONG pan) override { return ReadControl(pan, DSBCAPS_CTRLPAN, pan_); }

  HRESULT GetFrequency(LPDWORD frequency) override {
    return ReadControl(frequency, DSBCAPS_CTRLFREQUENCY, frequency_);
  }

  HRESULT GetStatus(LPDWORD status) override {
    RETURN_IF_FAULT("IDirectSoundBuffer::GetStatus");
    if (!status) return DSERR_INVALIDPARAM;
    // The mixer clears playing when a one-shot ends, so the flags are read under its mutex. The
    // looping bit is reported only while the sound plays.
    std::lock_guard lock(device_->mutex());
    *status = voice_->playing ? DSBSTATUS_PLAYING | (voice_->looping ? DSBSTATUS_LOOPING : 0) : 0;
    return DS_OK;
  }

  HRESULT Initialize(LPDIRECTSOUND, LPCDSBUFFERDESC) override { return DSERR_ALREADYINITIALIZED; }

  // Hands out pointers straight into bytes_, as a ring: with 1000 bytes, offset 800 and length 300
  // give 200 bytes at 800 and 100 at the start. The pointers stay valid because bytes_ is never
  // resized after construction, and nothing written is heard until Unlock converts it.
  HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* first, LPDWORD firstBytes, LPVOID* second,
               LPDWORD secondBytes, DWORD flags) override {
    RETURN_IF_FAULT("IDirectSoundBuffer::Lock");
    if (!first || !firstBytes) return DSERR_INVALIDPARAM;
    DWORD size = static_cast<DWORD>(bytes_.size());
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = PlayPosition();
    // This replaces the length but not the offset, so an entire-buffer lock from a nonzero offset
    // comes back in two parts.
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    // With the length capped at the buffer's size, the wrapped part ends at or before the offset
    // and cannot overlap the first.
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    DWORD firstPart = std::min(bytes, size - offset);
    DWORD secondPart = bytes - firstPart;
    if (secondPart > 0 && (!second || !secondBytes)) return DSERR_INVALIDPARAM;
    *first = bytes_.data() + offset;
    *firstBytes = firstPart;
    if (second) *second = secondPart > 0 ? bytes_.data() : nullptr;
    if (secondBytes) *secondBytes = secondPart;
    ++locks_;
    return DS_OK;
  }

  // The position is left alone, so a stopped sound resumes where it was and one already playing
  // does not restart; only its looping flag may change. Starting over takes SetCurrentPosition(0).
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
    RETURN_IF_FAULT("IDirectSoundBuffer::Play");
    if (reserved != 0 || priority != 0 || (flags & ~DSBPLAY_LOOPING) != 0) {
      return DSERR_INVALIDPARAM;
    }
    std::shared_ptr<const std::vector<int16_t>> played;
    {
      std::lock_guard lock(device_->mutex());
      voice_->playing = true;
      voice_->looping = (flags & DSBPLAY_LOOPING) != 0;
      // The snapshot is copied again only when the samples differ from the last one, so repeated
      // plays share it. It must be a copy, since Reconvert replaces the voice's frames and the
      // last sound may outlive this buffer.
      if (!playedFrames_ || *playedFrames_ != voice_->frames)
        playedFrames_ = std::make_shared<const std::vector<int16_t>>(voice_->frames);
      played = playedFrames_;
    }
    {
      // Taken after the device's mutex has been released, so the two are never held together and
      // have no order to keep.
      std::lock_guard lock(lastSoundMutex);
      lastSound = std::move(played);
    }
    // Starts the silent output's clock if it is not running yet; for an SDL device it does
    // nothing.
    device_->Playing();
    ++plays;
    return DS_OK;
  }

  HRESULT SetCurrentPosition(DWORD position) override {
    RETURN_IF_FAULT("IDirectSoundBuffer::SetCurrentPosition");
    if (position >= bytes_.size()) return DSERR_INVALIDPARAM;
    std::lock_guard lock(device_->mutex());
    // The caller counts in bytes of the buffer's own format, the mixer in device frames. The
    // playing flag does not change, so a playing sound jumps.
    voice_->position = DeviceFrame(position, voice_->frames.size() / kDeviceChannels);
    ++rewinds;
    return DS_OK;
  }

  HRESULT SetFormat(LPCWAVEFORMATEX) override { return DSERR_INVALIDCALL; }

  HRESULT SetVolume(LONG volume) override {
    RETURN_IF_FAULT("IDirectSoundBuffer::SetVolume");
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    volume_ = volume;
    UpdateGains();
    return DS_OK;
  }

  HRESULT SetPan(LONG pan) override {
    RETURN_IF_FAULT("IDirectSoundBuffer::SetPan");
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    pan_ = pan;
    UpdateGains();
    return DS_OK;
  }

  // The source is converted again as if recorded at the new rate: a 22050 Hz buffer set to 44100
  // yields about half as many device frames and so plays twice as fast.
  HRESULT SetFrequency(DWORD frequency) override {
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    // DSBFREQUENCY_ORIGINAL is 0 and must be replaced before the range check, which would refuse
    // it.
    if (frequency == DSBFREQUENCY_ORIGINAL) frequency = format_.nSamplesPerSec;
    if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
    DWORD previous = frequency_;
    frequency_ = frequency;
    if (HRESULT result = Reconvert(); FAILED(result)) {
      // Reconvert replaces the voice's frames only on success, so after a failure the old rate is
      // again the one that matches what plays.
      frequency_ = previous;
      return result;
    }
    return DS_OK;
  }

  // The position is kept, so that Play can go on from here.
  HRESULT Stop() override {
    RETURN_IF_FAULT("IDirectSoundBuffer::Stop");
    std::lock_guard lock(device_->mutex());
    voice_->playing = false;
    return DS_OK;
  }

  // The whole buffer is converted again, whichever part was written. If that fails, its error is
  // returned and the mixer keeps the previous frames.
  HRESULT Unlock(LPVOID first, DWORD firstBytes, LPVOID second, DWORD secondBytes) override {
    RETURN_IF_FAULT("IDirectSoundBuffer::Unlock");
    if (locks_ == 0 || !Inside(first, firstBytes) || (second && !Inside(second, secondBytes))) {
      return DSERR_INVALIDPARAM;
    }
    --locks_;
    return Reconvert();
  }

  HRESULT Restore() override { return DS_OK; }

 private:
  // A control's getter: only a buffer created with that control has it.
  template <typename Value>
  HRESULT ReadControl(Value* out, DWORD control, Value value) const {
    if (!out) return DSERR_INVALIDPARAM;
    if (!(flags_ & control)) return DSERR_CONTROLUNAVAIL;
    *out = value;
    return DS_OK;
  }

  // The range check on start comes first, so the subtraction cannot go negative. Comparing the
  // length with the bytes that remain avoids forming an address past the end.
  bool Inside(const void* address, DWORD bytes) const {
    auto* start = static_cast<const uint8_t*>(address);
    return start >= bytes_.data() && start <= bytes_.data() + bytes_.size() &&
           bytes <= static_cast<size_t>(bytes_.data() + bytes_.size() - start);
  }

  size_t SourceFrames() const { return bytes_.size() / format_.nBlockAlign; }

  // With 4-byte frames, 1000 source frames and 2000 device frames, byte 1003 is in source frame
  // 250 and maps to device frame 500. Multiplying before dividing keeps the precision.
  size_t DeviceFrame(DWORD byte, size_t deviceFrames) const {
    size_t sourceFrames = SourceFrames();
    if (sourceFrames == 0) return 0;
    return static_cast<size_t>(uint64_t{byte} / format_.nBlockAlign * deviceFrames / sourceFrames);
  }

  // Locks the device's mutex itself, so a caller must not already hold it: the mutex is not
  // recursive.
  DWORD PlayPosition() {
    std::lock_guard lock(device_->mutex());
    size_t deviceFrames = voice_->frames.size() / kDeviceChannels;
    if (deviceFrames == 0) return 0;
    uint64_t frame = uint64_t{voice_->position} * SourceFrames() / deviceFrames;
    // A looping voice can rest at its very end until the next Mix wraps it: 1000 frames of 4 bytes
    // would give 4000, which is capped to 3999. The result thus stays a valid offset for Lock.
    return static_cast<DWORD>(std::min<uint64_t>(frame * format_.nBlockAlign, bytes_.size() - 1));
  }

  // The mixer's copy follows what was written; playing goes on at the same place.
  HRESULT Reconvert() {
    // Converted into a local vector without the lock, so that the mixer waits only for the swap
    // and not for the conversion.
    std::vector<int16_t> frames;
    if (HRESULT result = Convert(*device_, bytes_, format_, frequency_, frames); FAILED(result)) {
      return result;
    }
    std::lock_guard lock(device_->mutex());
    size_t oldFrames = voice_->frames.size() / kDeviceChannels;
    size_t newFrames = frames.size() / kDeviceChannels;
    // Keeps the same relative place: position 500 of 2000 frames becomes 250 of 1000. It must use
    // the old length, so it comes before the frames are replaced.
    if (oldFrames > 0) voice_->position = voice_->position * newFrames / oldFrames;
    voice_->frames = std::move(frames);
    return DS_OK;
  }

  // A positive pan turns the sound right by attenuating the left side, and the reverse. Volume
  // -2000 with pan 2000 gives 6554 on the right and 6554 * 6554 >> 16 = 655 on the left. The
  // product needs 64 bits, since 65536 * 65536 overflows 32.
  void UpdateGains() {
    int32_t volume = Gain(volume_);
    int32_t left = pan_ > 0 ? Gain(-pan_) : 1 << 16;
    int32_t right = pan_ < 0 ? Gain(pan_) : 1 << 16;
    std::lock_guard lock(device_->mutex());
    voice_->leftGain = static_cast<int32_t>((int64_t{volume} * left) >> 16);
    voice_->rightGain = static_cast<int32_t>((int64_t{volume} * right) >> 16);
  }

  static constexpr DWORD kPcmFormatBytes = 16;  // the fields before cbSize

  // Each buffer holds the device too, so it plays on after the DirectSound object that made it is
  // released.
  std::shared_ptr<AudioDevice> device_;
  std::shared_ptr<Voice> voice_;
  std::shared_ptr<const std::vector<int16_t>> playedFrames_;  // its frames when last played
  DWORD flags_;
  WAVEFORMATEX format_;
  DWORD frequency_;
  std::vector<uint8_t> bytes_;  // what Lock hands out, in the buffer's own format
  LONG volume_ = DSBVOLUME_MAX;
  LONG pan_ = DSBPAN_CENTER;
  // Locks not yet matched by an Unlock; Unlock is refused at 0.
  int locks_ = 0;
};

// Buffers made here share the device, which closes when the last of them goes.
class DirectSound final : public Counted<DirectSound, IDirectSound> {
 public:
  explicit DirectSound(std::shared_ptr<AudioDevice> device) : device_(std::move(device)) {
    ++liveDirectSounds;
  }
  ~DirectSound() { --liveDirectSounds; }

  HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer,
                            LPUNKNOWN outer) override {
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (description) RecordRequest(*description);
    RETURN_IF_FAULT("IDirectSound::CreateSoundBuffer");
    if (outer) return DSERR_NOAGGREGATION;
    if (!description || (description->dwSize != kDescriptionSize32 &&
                         description->dwSize != sizeof(DSBUFFERDESC))) {
      return DSERR_INVALIDPARAM;
    }
    if (description->dwFlags & DSBCAPS_PRIMARYBUFFER) return DSERR_UNSUPPORTED;
    if (description->dwFlags & ~kSupportedBufferFlags) return DSERR_CONTROLUNAVAIL;
    if (!description->lpwfxFormat) return DSERR_INVALIDPARAM;
    if (!IsPlayableFormat(*description->lpwfxFormat)) return DSERR_BADFORMAT;
    DWORD bytes = description->dwBufferBytes;
    // The size need not be a multiple of the block size; Convert leaves out the remainder.
    if (bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;

    // Owned here until Start succeeds, so that each failing return destroys the buffer and lowers
    // the live count again.
    std::unique_ptr<SoundBuffer> created;
    try {
      // A new buffer holds silence: 0 for 16-bit samples, 128 for unsigned 8-bit ones.
      uint8_t silence = description->lpwfxFormat->wBitsPerSample == 8 ? 0x80 : 0;
      created =
          std::make_unique<SoundBuffer>(device_, description->dwFlags, *description->lpwfxFormat,
                                        std::vector<uint8_t>(bytes, silence));
    } catch (const std::bad_alloc&) {
      return DSERR_OUTOFMEMORY;
    }
    if (HRESULT result = created->Start(); FAILED(result)) return result;
    *buffer = created.release();
    return DS_OK;
  }

  HRESULT GetCaps(LPDSCAPS) override { return DSERR_UNSUPPORTED; }
  HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER, LPDIRECTSOUNDBUFFER* duplicate) override {
    if (duplicate) *duplicate = nullptr;
    return DSERR_UNSUPPORTED;
  }

  HRESULT SetCooperativeLevel(HWND, DWORD level) override {
    RETURN_IF_FAULT("IDirectSound::SetCooperativeLevel");
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    level_ = level;
    return DS_OK;
  }

  HRESULT Compact() override { return DS_OK; }
  HRESULT GetSpeakerConfig(LPDWORD configuration) override {
    if (!configuration) return DSERR_INVALIDPARAM;
    *configuration = 4;  // stereo
    return DS_OK;
  }
  HRESULT SetSpeakerConfig(DWORD) override { return DS_OK; }
  HRESULT Initialize(LPCGUID) override { return DSERR_ALREADYINITIALIZED; }

 private:
  std::shared_ptr<AudioDevice> device_;
  DWORD level_ = 0;
};

}  // namespace

void CountPlay() { ++plays; }
void CountRewind() { ++rewinds; }
int LiveDirectSounds() { return liveDirectSounds; }
int LiveSoundBuffers() { return liveSoundBuffers; }

// The two counters are loaded one after the other, so a play or rewind in between can show in one
// and not the other.
SoundCounters ReadSoundCounters() { return {plays.load(), rewinds.load()}; }

// Builds a complete 16-bit PCM wave file in memory, at the device's rate and without volume or
// pan, which are applied only in Mix. Before the first play it is empty.
std::vector<uint8_t> LastPlayedSound() {
  std::shared_ptr<const std::vector<int16_t>> frames;
  {
    // Only the pointer is copied under the lock; it keeps the samples alive while the file is
    // built, and Play does not have to wait.
    std::lock_guard lock(lastSoundMutex);
    frames = lastSound;
  }
  if (!frames) return {};
  const uint32_t dataBytes = static_cast<uint32_t>(frames->size() * sizeof(int16_t));
  std::vector<uint8_t> wave;
  // Writes the low bytes in little-endian order, as RIFF wants on any host: put(16, 4) gives 10 00
  // 00 00 in hex.
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wave.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  auto tag = [&](const char* text) { wave.insert(wave.end(), text, text + 4); };
  tag("RIFF");
  // The RIFF size counts everything after itself: 4 bytes for "WAVE", 8 + 16 for the format chunk
  // and 8 for the data chunk's header make 36, plus the samples.
  put(36 + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(kDeviceChannels, 2);
  put(kDeviceRate, 4);
  // Bytes per second: 44100 * 2 channels * 2 bytes = 176400.
  put(kDeviceRate * kDeviceChannels * 2, 4);
  put(kDeviceChannels * 2, 2);
  put(16, 2);
  tag("data");
  put(dataBytes, 4);
  for (int16_t sample : *frames) put(static_cast<uint16_t>(sample), 2);
  return wave;
}
// The last played sound and the counts of live objects are left as they are.
void ResetSoundCounters() {
  plays = 0;
  rewinds = 0;
  std::lock_guard<std::mutex> lock(requestsMutex);
  requests.clear();
}

std::vector<SoundBufferRequest> SoundBufferRequests() {
  std::lock_guard<std::mutex> lock(requestsMutex);
  return requests;
}

}  // namespace panel::platform

HRESULT DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* directSound, LPUNKNOWN outer) {
  using namespace panel::platform;
  if (!directSound) return DSERR_INVALIDPARAM;
  *directSound = nullptr;
  // The fault is taken after the output pointer is cleared, so a caller sees null on an injected
  // failure as on a real one.
  if (auto fault = TakeFault("DirectSoundCreate")) return static_cast<HRESULT>(*fault);
  if (outer) return DSERR_NOAGGREGATION;
  if (device) return DSERR_NODRIVER;  // only the default device is known
  // Each call opens an output of its own, shared by the object returned and the buffers it makes.
  // If the object cannot be allocated, the output closes on return.
  std::shared_ptr<AudioDevice> output = AudioDevice::Open();
  if (!output) return DSERR_NODRIVER;
  *directSound = new (std::nothrow) DirectSound(std::move(output));
  return *directSound ? DS_OK : DSERR_OUTOFMEMORY;
}
