// SPDX-License-Identifier: MIT
// Fuzzes the panel-script parser with the flight model's `model` command: any text is either
// refused with an Error "FILE:LINE: ..." or parsed whole against a panel.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/core/error.h"
#include "host/core/panel.h"
#include "host/core/script.h"
#include "host/demo/model_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  panel::PanelOptions options;
  // A module's message box goes nowhere: the parser, not the gauges, is under test.
  options.presentMessage = [](const panel::ShownMessage&) { return 1; };
  panel::Panel panel(options);
  try {
    const panel::Script script =
        panel::Script::Parse(text, "fuzz.panel", panel, panel::demo::ModelScriptExtensions());
    (void)script.Lines();
  } catch (const panel::Error& error) {
    if (!std::string_view(error.what()).starts_with("fuzz.panel:")) {
      std::fprintf(stderr, "script parser fault: an error without its place: %s\n", error.what());
      std::abort();
    }
  }
  return 0;
}
