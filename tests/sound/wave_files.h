// SPDX-License-Identifier: MIT
// Crafted RIFF WAVE files for tests: chunks with any id, size and content, in a private folder.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace panel::testing {

inline std::string Word(uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
inline std::string Long(uint32_t value) {
  return Word(static_cast<uint16_t>(value & 0xFFFF)) + Word(static_cast<uint16_t>(value >> 16));
}

struct Chunk {
  Chunk(std::string chunkId, std::string chunkBytes, std::optional<uint32_t> size = std::nullopt)
      : id(std::move(chunkId)), bytes(std::move(chunkBytes)), declaredSize(size) {}
  std::string id;
  std::string bytes;
  std::optional<uint32_t> declaredSize;  // the size written in the header, if not the real one
};

// A chunk as it stands in a file: header, bytes, and the pad byte after an odd size.
inline std::string ChunkBytes(const Chunk& chunk) {
  std::string out = chunk.id + Long(chunk.declaredSize.value_or(chunk.bytes.size())) + chunk.bytes;
  if (chunk.bytes.size() % 2 == 1) out += '\0';
  return out;
}

inline std::string RiffFile(const std::vector<Chunk>& chunks, const std::string& form = "WAVE",
                            const std::string& id = "RIFF") {
  std::string body = form;
  for (const Chunk& chunk : chunks) body += ChunkBytes(chunk);
  return id + Long(static_cast<uint32_t>(body.size())) + body;
}

// The 16 bytes of format fields.
inline std::string FormatFields(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
  return Word(tag) + Word(channels) + Long(rate) + Long(rate * blockAlign) + Word(blockAlign) +
         Word(bits);
}

inline Chunk PcmFormat(uint16_t channels = 1, uint32_t rate = 22050, uint16_t bits = 16) {
  return {"fmt ", FormatFields(1, channels, rate, bits)};
}

inline std::string Samples16(const std::vector<int16_t>& samples) {
  std::string out;
  for (int16_t sample : samples) out += Word(static_cast<uint16_t>(sample));
  return out;
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "panel-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  std::string Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace panel::testing
