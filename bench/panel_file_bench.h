// SPDX-License-Identifier: MIT
// What the panel-file benchmarks share: a panel file over a plain backdrop in a folder of its own.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "host/core/panel.h"
#include "host/panels/panel_layout.h"

namespace panel::bench {

struct PanelFile {
  std::filesystem::path folder;
  std::unique_ptr<Panel> panel;
  std::unique_ptr<panels::PanelLayout> layout;

  ~PanelFile() { Close(); }
  // The layout and the panel go before the folder they were read from; also before the process
  // ends, so that no module outlives the host's own statics.
  void Close();
};

// Writes `config` as panel.cfg beside a `width` x `height` backdrop (black above `blackRows`, dark
// grey below) in a new folder named after `program`, then loads and places it and passes once.
// Throws what went wrong.
void OpenPanelFile(PanelFile& file, const std::string& program, const char* config, int width,
                   int height, int blackRows);

}  // namespace panel::bench
