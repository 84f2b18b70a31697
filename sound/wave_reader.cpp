// SPDX-License-Identifier: MIT
// The RIFF WAVE reader, on the multimedia file service's chunk functions and read buffer.
#include "sound/wave_reader.h"

#include <cstring>

#include "sound/global_block.h"

namespace {

constexpr FOURCC RiffChunkId = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC WaveFormType = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC FormatChunkId = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC DataChunkId = mmioFOURCC('d', 'a', 't', 'a');
constexpr LONG FormatFieldBytes = 16;  // the fields of WAVEFORMATEX before cbSize
constexpr LONG ExtraCountBytes = 2;

// Reads the RIFF header and the "fmt " chunk of an open file into a new format record.
WaveResult ReadFormat(HMMIO file, WAVEFORMATEX** format, MMCKINFO* riff) {
  if (MMRESULT error = mmioDescend(file, riff, nullptr, 0)) return error;
  if (riff->ckid != RiffChunkId || riff->fccType != WaveFormType) return WaveErrorNotWave;
  MMCKINFO formatChunk{};
  formatChunk.ckid = FormatChunkId;
  if (MMRESULT error = mmioDescend(file, &formatChunk, riff, MMIO_FINDCHUNK)) return error;
  if (formatChunk.cksize < static_cast<DWORD>(FormatFieldBytes)) return WaveErrorNotWave;

  BYTE fields[FormatFieldBytes];
  if (mmioRead(file, reinterpret_cast<HPSTR>(fields), FormatFieldBytes) != FormatFieldBytes) {
    return WaveErrorCannotRead;
  }
  WORD formatTag;
  std::memcpy(&formatTag, fields, sizeof formatTag);
  WORD extraBytes = 0;  // PCM has none, whatever its chunk holds after the fields
  if (formatTag != WAVE_FORMAT_PCM &&
      mmioRead(file, reinterpret_cast<HPSTR>(&extraBytes), ExtraCountBytes) != ExtraCountBytes) {
    return WaveErrorCannotRead;
  }

  *format = static_cast<WAVEFORMATEX*>(
      AllocateGlobalBlock(sizeof(WAVEFORMATEX) + extraBytes, GMEM_FIXED));
  if (!*format) return WaveErrorNoMemory;
  std::memcpy(*format, fields, FormatFieldBytes);
  (*format)->cbSize = extraBytes;
  if (extraBytes != 0) {
    HPSTR extra = reinterpret_cast<HPSTR>(*format) + sizeof(WAVEFORMATEX);
    if (mmioRead(file, extra, extraBytes) != extraBytes) return WaveErrorNotWave;
  }
  if (MMRESULT error = mmioAscend(file, &formatChunk, 0)) return error;
  return WaveSuccess;
}

enum class DeclaredSize { Fits, BeyondTheFile, PositionLost };

// Whether the data chunk, just descended into, declares more bytes than the file holds after its
// header. Asked before the sample block is allocated, so that a damaged size never costs its
// declared memory. The position goes back to the chunk's data whatever seek fails, a failed one
// included, since a seek that fails need not have left it alone; a file whose position cannot be
// had back cannot be read.
DeclaredSize CheckDeclaredSize(HMMIO file, const MMCKINFO& data) {
  const LONG start = static_cast<LONG>(data.dwDataOffset);
  const LONG end = mmioSeek(file, 0, SEEK_END);
  if (mmioSeek(file, start, SEEK_SET) != start && mmioSeek(file, start, SEEK_SET) != start)
    return DeclaredSize::PositionLost;
  if (end < start) return DeclaredSize::Fits;  // not measured: the copy will tell
  return data.cksize > static_cast<DWORD>(end - start) ? DeclaredSize::BeyondTheFile
                                                       : DeclaredSize::Fits;
}

}  // namespace

WaveResult WaveReaderOpen(const char* path, HMMIO* file, WAVEFORMATEX** format, MMCKINFO* riff) {
  *format = nullptr;
  *file = nullptr;
  // The service takes a writable name but changes it only when asked to parse it.
  HMMIO opened = mmioOpenA(const_cast<LPSTR>(path), nullptr, MMIO_ALLOCBUF | MMIO_READ);
  if (!opened) return WaveErrorCannotOpen;
  WaveResult result = ReadFormat(opened, format, riff);
  if (result != WaveSuccess) {
    FreeGlobalBlock(*format);
    *format = nullptr;
    mmioClose(opened, 0);
    return result;
  }
  *file = opened;
  return WaveSuccess;
}

WaveResult WaveReaderClose(HMMIO* file, WAVEFORMATEX** format) {
  FreeGlobalBlock(*format);
  *format = nullptr;
  if (*file) mmioClose(*file, 0);
  *file = nullptr;
  return WaveSuccess;
}

WaveResult WaveReaderFindData(HMMIO file, MMCKINFO* data, const MMCKINFO* riff) {
  // Back to the first sub-chunk, so that "data" is found before or after "fmt ".
  mmioSeek(file, static_cast<LONG>(riff->dwDataOffset + 4), SEEK_SET);
  data->ckid = DataChunkId;
  return mmioDescend(file, data, riff, MMIO_FINDCHUNK);
}

WaveResult WaveReaderRead(HMMIO file, uint32_t bytes, BYTE* destination, MMCKINFO* data,
                          uint32_t* copied) {
  *copied = 0;
  MMIOINFO info;
  if (mmioGetInfo(file, &info, 0) != MMSYSERR_NOERROR) return WaveErrorNoBufferAccess;
  if (bytes > data->cksize) bytes = data->cksize;
  data->cksize -= bytes;

  uint32_t done = 0;
  while (done < bytes) {
    if (info.pchNext == info.pchEndRead) {
      if (MMRESULT error = mmioAdvance(file, &info, MMIO_READ)) return error;
      if (info.pchNext == info.pchEndRead) return WaveErrorTruncated;
    }
    // Whatever the buffer holds, straight out of it.
    uint32_t available = static_cast<uint32_t>(info.pchEndRead - info.pchNext);
    uint32_t part = bytes - done < available ? bytes - done : available;
    std::memcpy(destination + done, info.pchNext, part);
    info.pchNext += part;
    done += part;
  }
  if (MMRESULT error = mmioSetInfo(file, &info, 0)) return error;
  *copied = bytes;
  return WaveSuccess;
}

WaveResult WaveReaderLoad(const char* path, uint32_t* dataSize, WAVEFORMATEX** format,
                          BYTE** data) {
  *data = nullptr;
  *format = nullptr;
  *dataSize = 0;
  HMMIO file = nullptr;
  MMCKINFO riff{};
  WaveResult result = WaveReaderOpen(path, &file, format, &riff);
  if (result != WaveSuccess) return result;

  MMCKINFO dataChunk{};
  uint32_t copied = 0;
  result = WaveReaderFindData(file, &dataChunk, &riff);
  if (result == WaveSuccess) {
    switch (CheckDeclaredSize(file, dataChunk)) {
      case DeclaredSize::Fits:
        break;
      case DeclaredSize::BeyondTheFile:
        result = WaveErrorTruncated;
        break;
      case DeclaredSize::PositionLost:
        result = WaveErrorCannotRead;
        break;
    }
  }
  if (result == WaveSuccess) {
    *data = static_cast<BYTE*>(AllocateGlobalBlock(dataChunk.cksize, GMEM_FIXED));
    if (!*data) result = WaveErrorNoMemory;
  }
  if (result == WaveSuccess)
    result = WaveReaderRead(file, dataChunk.cksize, *data, &dataChunk, &copied);
  if (result != WaveSuccess) {
    FreeGlobalBlock(*data);
    *data = nullptr;
    WaveReaderClose(&file, format);
    return result;
  }
  *dataSize = copied;
  mmioClose(file, 0);
  return WaveSuccess;
}

int IsPcmWaveFile(const char* path) {
  HMMIO file = nullptr;
  WAVEFORMATEX* format = nullptr;
  MMCKINFO riff{};
  if (WaveReaderOpen(path, &file, &format, &riff) != WaveSuccess) return 0;
  WORD formatTag = format->wFormatTag;
  WaveReaderClose(&file, &format);
  return formatTag == WAVE_FORMAT_PCM ? 1 : 0;
}
