// SPDX-License-Identifier: MIT
// Generates the switch click: a short, crisp PCM WAVE file (22050 Hz, 16-bit, mono, 25 ms).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRate = 22050;
constexpr uint32_t kFrames = kRate * 25 / 1000;  // 551 frames
constexpr double kPeak = 0.7 * 32767;

// A snap: a knock of two damped tones with a breath of noise on the attack. It fades to silence
// before the last frame, so that the end of the buffer adds no click of its own.
std::vector<int16_t> Click() {
  std::vector<int16_t> samples(kFrames);
  uint32_t noise = 0x2545F491;  // fixed seed: the same file on every build
  for (uint32_t i = 0; i < kFrames; ++i) {
    double t = static_cast<double>(i) / kRate;
    double attack = std::min(1.0, t / 0.0003);
    double body = std::exp(-t / 0.0035);
    double tail = std::min(1.0, (kFrames - 1 - i) / (0.002 * kRate));
    noise = noise * 1664525u + 1013904223u;
    double hiss = (static_cast<double>(noise >> 8) / (1u << 24) - 0.5) * std::exp(-t / 0.0008);
    double tone = 0.65 * std::sin(2 * std::numbers::pi * 3200 * t) +
                  0.35 * std::sin(2 * std::numbers::pi * 1100 * t);
    double value = (tone * body + 0.6 * hiss) * attack * tail;
    samples[i] = static_cast<int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * kPeak));
  }
  return samples;
}

void PutWord(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void PutLong(std::string& out, uint32_t value) {
  PutWord(out, static_cast<uint16_t>(value & 0xFFFF));
  PutWord(out, static_cast<uint16_t>(value >> 16));
}

std::string WaveFile(const std::vector<int16_t>& samples) {
  uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  PutLong(out, 4 + 8 + 16 + 8 + dataBytes);
  out += "WAVEfmt ";
  PutLong(out, 16);
  PutWord(out, 1);  // PCM
  PutWord(out, 1);  // mono
  PutLong(out, kRate);
  PutLong(out, kRate * 2);
  PutWord(out, 2);
  PutWord(out, 16);
  out += "data";
  PutLong(out, dataBytes);
  for (int16_t sample : samples) PutWord(out, static_cast<uint16_t>(sample));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
    return 2;
  }
  std::string file = WaveFile(Click());
  std::ofstream out(argv[1], std::ios::binary);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
