// panelhost demo: the throttle quadrant drawn at a few lever positions, as PNG files.
#include <iostream>

#include "host/cli/commands.h"
#include "host/core/error.h"
#include "host/core/panel.h"

namespace panel::cli {

namespace {

struct DemoFrame {
  const char* file;
  int32_t rows[4];  // pointer height dragged in each lever's column
};

// Rest, then the levers pushed apart, then full forward and full reverse side by side.
constexpr DemoFrame kFrames[] = {
    {"throttles-rest.png", {128, 128, 128, 128}},
    {"throttles-spread.png", {100, 70, 40, 10}},
    {"throttles-forward-reverse.png", {0, 0, 160, 160}},
};

constexpr int32_t kColumnCentres[4] = {23, 70, 116, 162};

}  // namespace

int Demo(const std::filesystem::path& outputFolder) {
  try {
    Panel panel;
    Gauge& gauge = panel.Load("QM_tharsis.throttles");
    panel.Pass();
    for (const DemoFrame& frame : kFrames) {
      for (int lever = 0; lever < 4; ++lever) {
        MouseArea* column = gauge.HitArea({kColumnCentres[lever], 80}, LeftDrag);
        if (column) panel.DragTo(gauge, *column, {kColumnCentres[lever], frame.rows[lever]});
      }
      panel.Pass();
      const std::filesystem::path file = outputFolder / frame.file;
      WritePng(panel.Picture(gauge), file);
      std::cout << file.string() << "\n";
    }
    return 0;
  } catch (const Error& error) {
    std::cerr << error.what() << "\n";
    return 2;
  }
}

}  // namespace panel::cli
