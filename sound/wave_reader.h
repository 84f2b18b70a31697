// SPDX-License-Identifier: MIT
// The RIFF WAVE reader: checks a file, hands out its format record and loads its sample data.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Every operation returns 0, one of these codes, or a code of the multimedia file service passed
// on unchanged (a missing chunk gives MMIOERR_CHUNKNOTFOUND).
using WaveResult = uint32_t;
constexpr WaveResult WaveSuccess = 0;
constexpr WaveResult WaveErrorNoBufferAccess = 1;  // the I/O buffer could not be reached for a copy
constexpr WaveResult WaveErrorNoMemory = 0xE000;
constexpr WaveResult WaveErrorCannotOpen = 0xE100;
constexpr WaveResult WaveErrorNotWave = 0xE101;
constexpr WaveResult WaveErrorCannotRead = 0xE102;
constexpr WaveResult WaveErrorTruncated = 0xE103;

// Opens the file, checks its RIFF WAVE form and reads its "fmt " chunk into a format record of
// 18 + cbSize bytes in fixed global memory. On success the file is positioned just after the
// "fmt " chunk; on failure *file and *format are null and nothing stays open or allocated.
WaveResult WaveReaderOpen(const char* path, HMMIO* file, WAVEFORMATEX** format, MMCKINFO* riff);

// Frees the format record, then closes the file, whichever of them there is; both become null.
WaveResult WaveReaderClose(HMMIO* file, WAVEFORMATEX** format);

// Finds the "data" chunk anywhere inside the RIFF chunk and positions the file at its bytes.
WaveResult WaveReaderFindData(HMMIO file, MMCKINFO* data, const MMCKINFO* riff);

// Copies up to `bytes` bytes of the data chunk into `destination` straight from the I/O buffer;
// data->cksize counts the bytes still to copy.
WaveResult WaveReaderRead(HMMIO file, uint32_t bytes, BYTE* destination, MMCKINFO* data,
                          uint32_t* copied);

// Loads a whole file: its format record and its sample data, both in fixed global memory owned by
// the caller on success. On failure all three outputs are null or 0.
WaveResult WaveReaderLoad(const char* path, uint32_t* dataSize, WAVEFORMATEX** format, BYTE** data);

// 1 if the file is a readable WAVE file in PCM format, otherwise 0.
int IsPcmWaveFile(const char* path);
