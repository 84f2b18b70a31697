// SPDX-License-Identifier: MIT
// The panel-file tests' shared helpers.
#include "tests/panels/panel_fixture.h"

#include <cstdlib>
#include <fstream>

namespace panel::test {

PanelOptions PanelOptionsForTests() {
  PanelOptions options;
  options.gaugePath = {kGaugeDir};
  options.presentMessage = [](const ShownMessage&) { return 1; };
  return options;
}

ProcessResult RunPanelhost(const std::vector<std::string>& arguments,
                           const std::filesystem::path& folder) {
  std::vector<std::string> argv = {kPanelhost.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return FinishProcess(StartProcess(argv, folder, {"PANEL_GAUGE_PATH=" + kGaugeDir.string()}), 120);
}

void WriteBmp(const std::filesystem::path& file, int width, int height,
              const std::function<uint32_t(int x, int y)>& colour) {
  const int stride = (width * 3 + 3) & ~3;
  std::vector<uint8_t> bytes;
  auto put = [&](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  put('B' | 'M' << 8, 2);
  put(54 + stride * height, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(width, 4);
  put(height, 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(stride * height, 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) put(colour(x, y), 3);  // blue, green, red
    for (int pad = width * 3; pad < stride; ++pad) bytes.push_back(0);
  }
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace panel::test
