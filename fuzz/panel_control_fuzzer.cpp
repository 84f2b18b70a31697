// SPDX-License-Identifier: MIT
// Fuzzes the panel viewer's control lines: bytes as they arrive on its standard input, cut into
// lines of bounded length and each read into a command or refused with a message that quotes it
// safely (no control byte, bounded length, fit for JSON).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/control_lines.h"
#include "host/core/error.h"
#include "host/core/state_json.h"
#include "host/panels/panel_control.h"

namespace {

[[noreturn]] void Fault(const char* what, std::string_view detail) {
  std::fprintf(stderr, "panel control fault: %s: %.200s\n", what, std::string(detail).c_str());
  std::abort();
}

void Check(const std::string& line) {
  if (line.size() > panel::kLongestControlLine) Fault("a line past the bound", line);
  try {
    const panel::panels::PanelCommand command = panel::panels::ParsePanelCommand(line);
    using Verb = panel::panels::PanelCommand::Verb;
    if ((command.verb == Verb::Toggle || command.verb == Verb::Where) && command.window.empty())
      Fault("a window command without its window", line);
    if (command.x < -(1 << 20) || command.x > (1 << 20) || command.y < -(1 << 20) ||
        command.y > (1 << 20))
      Fault("a point out of bounds", line);
  } catch (const panel::Error& error) {
    const std::string answer = "error: " + panel::Excerpt(error.what(), 2048);
    for (const char c : answer)
      if (static_cast<unsigned char>(c) < 0x20) Fault("a control byte in the answer", answer);
    if (answer.size() > 2048 + 64) Fault("an answer without bound", answer);
    (void)panel::JsonText(answer);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  // The first byte says how the rest arrives: in reads of 1 to 256 bytes.
  if (size == 0) return 0;
  const size_t piece = static_cast<size_t>(bytes[0]) + 1;
  const std::string_view input(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  panel::ControlLines assembler;
  std::vector<panel::ControlLine> lines;
  for (size_t at = 0; at < input.size(); at += piece) {
    lines.clear();
    assembler.Add(input.substr(at, piece), lines);
    for (const panel::ControlLine& line : lines) {
      if (line.tooLong && !line.text.empty()) Fault("a dropped line with text", line.text);
      if (!line.tooLong) Check(line.text);
    }
  }
  return 0;
}
