// SPDX-License-Identifier: MIT
// The Windows services that gauge modules call: the system headers on Windows, elsewhere our own
// declarations of the same names, types and constants, implemented by panel_platform.
#pragma once

#if defined(_WIN32)

#include <windows.h>
// The multimedia, audio compression and DirectSound headers need <windows.h> first, in this order.
#include <dsound.h>
#include <mmreg.h>
#include <mmsystem.h>
#include <msacm.h>

#else

#include <cstddef>
#include <cstdint>
#include <cstdio>  // SEEK_SET, SEEK_CUR and SEEK_END for mmioSeek

// Lets sound code written against the Windows calls build elsewhere with its source unchanged.
// Handles, flag values and record layouts are the contract between callers and the implementation,
// so a changed value or field order breaks both sides. A sound file goes through the mmio calls
// into global memory blocks, and from there into a DirectSound buffer that is created, locked,
// filled, unlocked and played. Failure is told in different ways: a null handle, a nonzero
// MMRESULT or a negative HRESULT, and the tests for one don't suit another. The functions have C
// linkage and default visibility, so they stay exported from a library built with hidden symbols.
#define PANEL_PLATFORM_API __attribute__((visibility("default")))
#define WINAPI
#define STDMETHODCALLTYPE

// ---------------------------------------------------------------------------------------------
// Basic types. Widths are those of the 32-bit Windows ABI; handles are opaque pointers.

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using UINT = unsigned int;
using SIZE_T = size_t;
using LONG_PTR = intptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using HRESULT = int32_t;
using MMRESULT = UINT;
using FOURCC = DWORD;
using LPSTR = char*;
using LPCSTR = const char*;
using HPSTR = char*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;

using HANDLE = void*;
using HGLOBAL = HANDLE;
// The tag types are never completed here, so each handle is a pointer type of its own and the
// compiler refuses an HMMIO where an HWND is wanted. HANDLE and HGLOBAL are plain void* and have
// no such check.
struct HWND__;
using HWND = HWND__*;
struct HMMIO__;
using HMMIO = HMMIO__*;
struct HTASK__;
using HTASK = HTASK__*;
struct HACMOBJ__;
using HACMOBJ = HACMOBJ__*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// 16 bytes without padding: 4 + 2 + 2 + 8. No equality operator is declared, so identifiers must
// be compared by their bytes or fields.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using LPCGUID = const GUID*;
using REFIID = const IID&;

// Only the sign decides, so S_FALSE (1) succeeds although it differs from S_OK. Not for an
// MMRESULT: MMSYSERR_ERROR is 1 and would pass as success.
constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
constexpr bool FAILED(HRESULT result) { return result < 0; }

// ---------------------------------------------------------------------------------------------
// Error codes of the kernel (GetLastError) and of the common object model.

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD NO_ERROR = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The literal is too large for a signed 32-bit value; the cast keeps its bits and makes it
// negative, here -2147467263, which is what FAILED looks for.
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
// The low 16 bits carry a kernel error code: 0x000E is 14, ERROR_OUTOFMEMORY, and 0x0057 in
// E_INVALIDARG is 87, ERROR_INVALID_PARAMETER.
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

extern "C" {
PANEL_PLATFORM_API DWORD GetLastError();
PANEL_PLATFORM_API void SetLastError(DWORD error);
}

// ---------------------------------------------------------------------------------------------
// Global memory. Fixed blocks only: the handle of a fixed block is its address.

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
// CreateClickSound allocates its record with this so that every pointer in it starts null;
// DiscardClickSound can then release a half-built sound by testing or passing on those pointers.
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

extern "C" {
PANEL_PLATFORM_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
PANEL_PLATFORM_API LPVOID GlobalLock(HGLOBAL memory);
// Recovers the handle from an address, which lets FreeGlobalBlock work for callers that kept only
// the pointer AllocateGlobalBlock gave them.
PANEL_PLATFORM_API HGLOBAL GlobalHandle(LPCVOID address);
PANEL_PLATFORM_API BOOL GlobalUnlock(HGLOBAL memory);
PANEL_PLATFORM_API HGLOBAL GlobalFree(HGLOBAL memory);
}

// ---------------------------------------------------------------------------------------------
// Named file mapping backed by the paging file.

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))

// PAGE_ values are for CreateFileMappingA and FILE_MAP_ values for MapViewOfFile. Both are DWORDs,
// so a mix-up compiles: PAGE_READWRITE and FILE_MAP_READ are both 4.
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
// Contains the read and write bits (0x1F includes 0x02 and 0x04), so a test for either bit also
// holds for full access.
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

extern "C" {
// The size is one 64-bit number in two halves: 4096 bytes are high 0 and low 4096.
// INVALID_HANDLE_VALUE as the file asks for paging-file memory, but failure is reported as null,
// not as that value.
PANEL_PLATFORM_API HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes,
                                             DWORD protection, DWORD maximumSizeHigh,
                                             DWORD maximumSizeLow, LPCSTR name);
PANEL_PLATFORM_API LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh,
                                        DWORD offsetLow, SIZE_T bytes);
// Takes the address of the view, whereas CloseHandle takes the mapping's handle; a user of a
// mapping has both to give back.
PANEL_PLATFORM_API BOOL UnmapViewOfFile(LPCVOID address);
PANEL_PLATFORM_API BOOL CloseHandle(HANDLE object);
}

// ---------------------------------------------------------------------------------------------
// Windows and message boxes.

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
// Shares a bit with MB_ICONHAND (0x30 contains 0x10), so the icon must be compared as a whole
// field, not tested bit by bit.
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

extern "C" {
// Returns the pointer last given to SetActiveWindow, or null before the first such call.
PANEL_PLATFORM_API HWND GetActiveWindow();
// Returns what the host's presenter answers. Without a presenter the message goes to stderr on one
// line and the result is IDOK at once, even for a style that offers Cancel.
PANEL_PLATFORM_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
}

// ---------------------------------------------------------------------------------------------
// Multimedia file I/O.

constexpr FOURCC mmioFOURCC(char c0, char c1, char c2, char c3) {
  // The first character lands in the lowest byte, so "RIFF" becomes 0x46464952, the value a
  // little-endian machine reads from those four file bytes. Going through BYTE keeps a negative
  // char from spreading its sign over the higher bytes.
  return static_cast<FOURCC>(static_cast<BYTE>(c0)) |
         (static_cast<FOURCC>(static_cast<BYTE>(c1)) << 8) |
         (static_cast<FOURCC>(static_cast<BYTE>(c2)) << 16) |
         (static_cast<FOURCC>(static_cast<BYTE>(c3)) << 24);
}
constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;

// Starts above the general MMSYSERR codes so that both kinds share one MMRESULT without clashing;
// a missing chunk is 256 + 9 = 265. Zero remains the success value for both.
constexpr MMRESULT MMIOERR_BASE = 256;
constexpr MMRESULT MMIOERR_FILENOTFOUND = MMIOERR_BASE + 1;
constexpr MMRESULT MMIOERR_OUTOFMEMORY = MMIOERR_BASE + 2;
constexpr MMRESULT MMIOERR_CANNOTOPEN = MMIOERR_BASE + 3;
constexpr MMRESULT MMIOERR_CANNOTCLOSE = MMIOERR_BASE + 4;
constexpr MMRESULT MMIOERR_CANNOTREAD = MMIOERR_BASE + 5;
constexpr MMRESULT MMIOERR_CANNOTWRITE = MMIOERR_BASE + 6;
constexpr MMRESULT MMIOERR_CANNOTSEEK = MMIOERR_BASE + 7;
constexpr MMRESULT MMIOERR_CANNOTEXPAND = MMIOERR_BASE + 8;
constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = MMIOERR_BASE + 9;
constexpr MMRESULT MMIOERR_UNBUFFERED = MMIOERR_BASE + 10;
constexpr MMRESULT MMIOERR_PATHNOTFOUND = MMIOERR_BASE + 11;
constexpr MMRESULT MMIOERR_ACCESSDENIED = MMIOERR_BASE + 12;

// Zero, so it can't be found with a bit test; reading is the absence of MMIO_WRITE and
// MMIO_READWRITE.
constexpr DWORD MMIO_READ = 0x00000000;
constexpr DWORD MMIO_WRITE = 0x00000001;
constexpr DWORD MMIO_READWRITE = 0x00000002;
constexpr DWORD MMIO_CREATE = 0x00001000;
// WaveReaderOpen needs this: WaveReaderRead copies straight out of the file's buffer and refills
// it with mmioAdvance, which takes a buffered file.
constexpr DWORD MMIO_ALLOCBUF = 0x00010000;
constexpr UINT MMIO_FINDCHUNK = 0x0010;
constexpr UINT MMIO_FINDRIFF = 0x0020;
constexpr UINT MMIO_FINDLIST = 0x0040;
constexpr DWORD MMIO_DIRTY = 0x10000000;
constexpr LONG MMIO_DEFAULTBUFFER = 8192;

using LPMMIOPROC = LRESULT (*)(LPSTR info, UINT message, LPARAM first, LPARAM second);

struct MMIOINFO {
  DWORD dwFlags;
  FOURCC fccIOProc;
  LPMMIOPROC pIOProc;
  UINT wErrorRet;
  HTASK htask;
  LONG cchBuffer;
  HPSTR pchBuffer;
  // The unread bytes run from here up to pchEndRead, which is one past the last. A caller moves
  // this pointer as it copies: with 100 bytes left and 300 wanted, WaveReaderRead takes 100,
  // advances, then goes on for the other 200.
  HPSTR pchNext;
  HPSTR pchEndRead;
  HPSTR pchEndWrite;
  LONG lBufOffset;
  LONG lDiskOffset;
  DWORD adwInfo[3];
  DWORD dwReserved1;
  DWORD dwReserved2;
  HMMIO hmmio;
};
using LPMMIOINFO = MMIOINFO*;
using LPCMMIOINFO = const MMIOINFO*;

struct MMCKINFO {
  FOURCC ckid;
  // Bytes of chunk data, without the 8-byte header. WaveReaderRead lowers it by the bytes it is
  // about to copy, so it then holds what is left to read.
  DWORD cksize;
  FOURCC fccType;
  // For a RIFF chunk this is the position of the form type, not of the first sub-chunk. With the
  // header at 0 it is 8, and WaveReaderFindData adds 4 to start its search at 12.
  DWORD dwDataOffset;
  DWORD dwFlags;
};
using LPMMCKINFO = MMCKINFO*;
using LPCMMCKINFO = const MMCKINFO*;

extern "C" {
PANEL_PLATFORM_API HMMIO mmioOpenA(LPSTR path, LPMMIOINFO info, DWORD flags);
PANEL_PLATFORM_API MMRESULT mmioClose(HMMIO file, UINT flags);
// Returns the bytes read, so a short count is a failure for ReadFormat, which compares it with the
// number it asked for.
PANEL_PLATFORM_API LONG mmioRead(HMMIO file, HPSTR destination, LONG bytes);
PANEL_PLATFORM_API LONG mmioSeek(HMMIO file, LONG offset, int origin);
PANEL_PLATFORM_API MMRESULT mmioDescend(HMMIO file, LPMMCKINFO chunk, LPCMMCKINFO parent,
                                        UINT flags);
PANEL_PLATFORM_API MMRESULT mmioAscend(HMMIO file, LPMMCKINFO chunk, UINT flags);
PANEL_PLATFORM_API MMRESULT mmioGetInfo(HMMIO file, LPMMIOINFO info, UINT flags);
PANEL_PLATFORM_API MMRESULT mmioSetInfo(HMMIO file, LPCMMIOINFO info, UINT flags);
// Success doesn't promise new data: at the end of the file pchNext still equals pchEndRead, which
// WaveReaderRead checks for lest it loop forever.
PANEL_PLATFORM_API MMRESULT mmioAdvance(HMMIO file, LPMMIOINFO info, UINT flags);
}

// ---------------------------------------------------------------------------------------------
// Wave formats and the audio compression manager.

constexpr WORD WAVE_FORMAT_PCM = 1;

#pragma pack(push, 1)
// Packed because the extra bytes follow directly at offset 18; natural alignment would round the
// size up to 20 and shift them.
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  // Lies beyond the 16 bytes ReadFormat copies from the file, so that function sets it itself, to
  // 0 for PCM.
  WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "the format record is 18 bytes before its extra bytes");
using LPWAVEFORMATEX = WAVEFORMATEX*;
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

constexpr UINT ACM_METRIC_MAX_SIZE_FORMAT = 50;

extern "C" {
PANEL_PLATFORM_API MMRESULT acmMetrics(HACMOBJ object, UINT metric, LPVOID value);
}

// ---------------------------------------------------------------------------------------------
// DirectSound: the interfaces in their published method order.

constexpr HRESULT DS_OK = S_OK;
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
// Another name for the same value, as are the other DSERR_ codes set from E_ or CLASS_E_ names; a
// switch can't have a case for both names.
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_GENERIC = E_FAIL;
constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT DSERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88780082u);
constexpr HRESULT DSERR_NOAGGREGATION = CLASS_E_NOAGGREGATION;
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);

// The levels are successive numbers, not flags: DSSCL_EXCLUSIVE (3) equals NORMAL | PRIORITY, so
// compare them for equality.
constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_STATIC = 0x00000002;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x00000004;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr DWORD DSBCAPS_CTRL3D = 0x00000010;
// The CTRL flags must be asked for at creation: without them the matching setter fails, and
// CreateClickSound gives up the sound when SetVolume or SetPan does.
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

// Hundredths of a decibel of attenuation: -600 is 6 dB quieter, and 0 is the sound as recorded,
// with no amplification above it.
constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_CENTER = 0;
constexpr LONG DSBPAN_RIGHT = 10000;
// Stands for the rate in the buffer's own format and lies below DSBFREQUENCY_MIN, so it has to be
// recognised before a range check.
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

// The first five fields, the description every DirectSound version accepts (dwSize 20 on the
// 32-bit ABI; this build also takes its own sizeof).
struct DSBUFFERDESC {
  // With 8-byte pointers sizeof is 24 (16 + 8), not 20, which is why both sizes occur;
  // CreateClickSound passes 20.
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwReserved;
  LPWAVEFORMATEX lpwfxFormat;
};
using LPDSBUFFERDESC = DSBUFFERDESC*;
using LPCDSBUFFERDESC = const DSBUFFERDESC*;

struct DSBCAPS {
  // Filled in by the caller before GetCaps, as CreateClickSound does with 20.
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwUnlockTransferRate;
  DWORD dwPlayCpuOverhead;
};
static_assert(sizeof(DSBCAPS) == 20, "DSBCAPS is five 32-bit words");
using LPDSBCAPS = DSBCAPS*;

struct DSCAPS;  // device capabilities: declared for the method order, not provided here
using LPDSCAPS = DSCAPS*;

// The declaration order of the virtual methods is the binary interface here and in the derived
// types; inserting or moving one redirects calls from modules already built. Objects end through
// Release, as there is no virtual destructor to delete through.
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID interfaceId, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
using LPUNKNOWN = IUnknown*;

struct IDirectSoundBuffer;
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

struct IDirectSound : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC description,
                                                      LPDIRECTSOUNDBUFFER* buffer,
                                                      LPUNKNOWN outer) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCaps(LPDSCAPS capabilities) = 0;
  virtual HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original,
                                                         LPDIRECTSOUNDBUFFER* duplicate) = 0;
  // CreateClickSound calls this before it creates the buffer, with the owner window and the normal
  // level.
  virtual HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD level) = 0;
  virtual HRESULT STDMETHODCALLTYPE Compact() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSpeakerConfig(LPDWORD configuration) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSpeakerConfig(DWORD configuration) = 0;
  virtual HRESULT STDMETHODCALLTYPE Initialize(LPCGUID device) = 0;
};
using LPDIRECTSOUND = IDirectSound*;

struct IDirectSoundBuffer : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCaps(LPDSBCAPS capabilities) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX format, DWORD formatBytes,
                                              LPDWORD writtenBytes) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVolume(LPLONG volume) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPan(LPLONG pan) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFrequency(LPDWORD frequency) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD status) = 0;
  virtual HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTSOUND owner,
                                               LPCDSBUFFERDESC description) = 0;
  // The buffer is circular, so a range past its end comes in two parts: 200 bytes from offset 900
  // of a 1000-byte buffer give 100 and 100. A lock of the whole buffer from 0 never wraps, so
  // CreateClickSound passes null for the second part.
  virtual HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, LPVOID* first,
                                         LPDWORD firstBytes, LPVOID* second, LPDWORD secondBytes,
                                         DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD position) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFormat(LPCWAVEFORMATEX format) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetVolume(LONG volume) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPan(LONG pan) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFrequency(DWORD frequency) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  // Takes back the pointers that Lock gave, with the bytes written to each part; an unused second
  // part is null and 0.
  virtual HRESULT STDMETHODCALLTYPE Unlock(LPVOID first, DWORD firstBytes, LPVOID second,
                                           DWORD secondBytes) = 0;
  virtual HRESULT STDMETHODCALLTYPE Restore() = 0;
};

extern "C" {
// A null device means the default one. The caller owns the returned object and gives it back with
// Release, as FreeClickSound does after releasing the buffer.
PANEL_PLATFORM_API HRESULT DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* directSound,
                                             LPUNKNOWN outer);
}

#endif
