// SPDX-License-Identifier: MIT
// A sibling instrument in its own process, for the shared-memory tests: opens, reads, writes and
// closes a named mapping on commands from stdin, or hammers one with opens and closes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/win32.h"

namespace {

constexpr DWORD kBlockBytes = 36;

HANDLE Open(const std::string& name, bool& existed) {
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBlockBytes,
                                      name.c_str());
  existed = GetLastError() == ERROR_ALREADY_EXISTS;
  return mapping;
}

// Each round opens the block twice: the second opening must find the first one's block, with this
// process's token in its slot. A round whose block has come apart from the name fails. The token
// stays when the round ends, so a block that should start afresh and does not shows it; the other
// slots are not judged, since a sibling may open the block and write its own slot between this
// process's open and its look.
int Storm(const std::string& name, int slot, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    bool existed = false;
    HANDLE first = Open(name, existed);
    if (!first) {
      std::printf("round %d: open failed with %u\n", round, GetLastError());
      return 1;
    }
    auto* words = static_cast<volatile uint32_t*>(MapViewOfFile(first, FILE_MAP_WRITE, 0, 0, 0));
    if (!existed && words[slot] != 0) {
      std::printf("round %d: a fresh block holds %u at word %d\n", round, words[slot], slot);
      return 1;
    }
    uint32_t token =
        (static_cast<uint32_t>(::getpid()) << 12) | static_cast<uint32_t>(round & 0xFFF);
    words[slot] = token;
    bool secondExisted = false;
    HANDLE second = Open(name, secondExisted);
    auto* again = static_cast<volatile uint32_t*>(MapViewOfFile(second, FILE_MAP_WRITE, 0, 0, 0));
    if (!secondExisted || again[slot] != token) {
      std::printf("round %d: two blocks under one name (existed %d, slot %u, token %u)\n", round,
                  secondExisted, again[slot], token);
      return 1;
    }
    UnmapViewOfFile(const_cast<uint32_t*>(again));
    CloseHandle(second);
    UnmapViewOfFile(const_cast<uint32_t*>(words));
    CloseHandle(first);
  }
  std::printf("storm ok\n");
  return 0;
}

int Serve() {
  HANDLE mapping = nullptr;
  volatile uint32_t* words = nullptr;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream command(line);
    std::string verb;
    command >> verb;
    if (verb == "open") {
      std::string name;
      command >> name;
      bool existed = false;
      mapping = Open(name, existed);
      if (!mapping) {
        std::cout << "failed " << GetLastError() << std::endl;
        continue;
      }
      words = static_cast<volatile uint32_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
      std::cout << "opened " << (existed ? 1 : 0) << std::endl;
    } else if (verb == "write") {
      unsigned offset = 0, value = 0;
      command >> offset >> value;
      words[offset / 4] = value;
      std::cout << "written" << std::endl;
    } else if (verb == "read") {
      unsigned offset = 0;
      command >> offset;
      std::cout << words[offset / 4] << std::endl;
    } else if (verb == "close") {
      UnmapViewOfFile(const_cast<uint32_t*>(words));
      CloseHandle(mapping);
      std::cout << "closed" << std::endl;
    } else if (verb == "exit") {
      return 0;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "storm") {
    return Storm(argv[2], std::stoi(argv[3]), std::stoi(argv[4]));
  }
  return Serve();
}
