// SPDX-License-Identifier: MIT
// name_holder.exe NAME PROGRAM [ARGUMENT...]: runs a program while a mutex of the given name
// exists, so that the name is taken by an object of another kind; exits with the program's code.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: name_holder NAME PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  HANDLE mutex = CreateMutexA(nullptr, FALSE, argv[1]);
  if (mutex == nullptr) {
    std::fprintf(stderr, "name_holder: cannot create the mutex %s (error %lu)\n", argv[1],
                 GetLastError());
    return 2;
  }
  // Arguments go through quoted as they are; none of the tests' arguments holds a quote.
  std::string commandLine;
  for (int i = 2; i < argc; ++i) commandLine += std::string(i > 2 ? " \"" : "\"") + argv[i] + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "name_holder: cannot start %s (error %lu)\n", argv[2], GetLastError());
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 2;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(mutex);
  return static_cast<int>(code);
}
