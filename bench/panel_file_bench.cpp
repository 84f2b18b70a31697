// SPDX-License-Identifier: MIT
// A panel file over a plain backdrop, made, loaded and placed for a benchmark.
#include "bench/panel_file_bench.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/pictures.h"

namespace panel::bench {

void PanelFile::Close() {
  layout.reset();
  panel.reset();
  if (!folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    folder.clear();
  }
}

void OpenPanelFile(PanelFile& file, const std::string& program, const char* config, int width,
                   int height, int blackRows) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // The attitude director finds its click sound relative to the folder the host runs in.
  std::error_code ignored;
  if (std::filesystem::exists(std::filesystem::path(PANEL_BENCH_RUN_DIR) / "Sound", ignored))
    std::filesystem::current_path(PANEL_BENCH_RUN_DIR, ignored);
  file.folder = std::filesystem::temp_directory_path() / (program + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(file.folder);
  test::WriteBmp(file.folder / "panel.bmp", width, height,
                 [blackRows](int, int y) { return y < blackRows ? 0u : 0x2E3338u; });
  std::ofstream(file.folder / "panel.cfg") << config;
  PanelOptions options;
  options.gaugePath = {PANEL_BENCH_GAUGE_DIR};
  options.presentMessage = [](const ShownMessage&) { return 1; };
  file.panel = std::make_unique<Panel>(options);
  file.layout = panels::PanelLayout::Load(file.folder / "panel.cfg", *file.panel);
  file.layout->Place(*file.panel);
  file.panel->Pass();
}

}  // namespace panel::bench
