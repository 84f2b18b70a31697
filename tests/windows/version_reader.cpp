// SPDX-License-Identifier: MIT
// version_reader.exe FILE: prints a file's version resource as Windows reads it for the file's
// properties: the fixed versions, then each string of the first translation, "NAME=VALUE" a line.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

// Reads the version resource of the file named on the command line and writes it to stdout, one
// NAME=VALUE line for each item. main asks for the resource's size, loads it into one buffer and
// runs its queries against that buffer; the pointers they return point into it, so it must outlive
// them. The first translation pair becomes the key under which PrintString looks up each string,
// and a string that is not there gets no line.
void PrintString(const std::vector<char>& block, const char* translation, const char* name) {
  char path[128];
  std::snprintf(path, sizeof path, "\\StringFileInfo\\%s\\%s", translation, name);
  char* value = nullptr;
  UINT length = 0;
  if (VerQueryValueA(block.data(), path, reinterpret_cast<void**>(&value), &length) && value)
    std::printf("%s=%s\n", name, value);
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // read on Linux: no "\r\n" for "\n"
  if (argc != 2) {
    std::fprintf(stderr, "usage: version_reader FILE\n");
    return 2;
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
  if (size == 0) {
    std::fprintf(stderr, "%s: no version resource (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(argv[1], 0, size, block.data())) {
    std::fprintf(stderr, "%s: cannot read the version resource (error %lu)\n", argv[1],
                 GetLastError());
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The fixed block is optional here: without it the three fixed lines are left out and the
  // strings are still printed.
  if (VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
    // Each DWORD packs two numbers, the high word first: MS 0x00010002 and LS 0x00030004 print as
    // 1.2.3.4.
    std::printf("fixed.file=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
                LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                LOWORD(fixed->dwFileVersionLS));
    std::printf("fixed.product=%u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS),
                LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                LOWORD(fixed->dwProductVersionLS));
    std::printf("fixed.type=%lu\n", static_cast<unsigned long>(fixed->dwFileType));
  }
  struct Translation {
    WORD language;
    WORD codePage;
  }* translations = nullptr;
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translations), &length) ||
      length < sizeof(Translation)) {
    std::fprintf(stderr, "%s: no translation in the version resource\n", argv[1]);
    return 1;
  }
  char translation[16];
  // Four hex digits each, language first, as the StringFileInfo key is spelt: language 0x0409 with
  // code page 1200 (0x04b0) gives 040904b0.
  std::snprintf(translation, sizeof translation, "%04x%04x", translations->language,
                translations->codePage);
  std::printf("translation=%s\n", translation);
  for (const char* name :
       {"Comments", "CompanyName", "FileDescription", "FileVersion", "InternalName",
        "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion"})
    PrintString(block, translation, name);
  return 0;
}
