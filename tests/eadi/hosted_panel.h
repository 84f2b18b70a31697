// SPDX-License-Identifier: MIT
// The attitude director placed on the real host core: what a test sets becomes lines of a panel
// script (set, block, pass) that the core parses and runs, and what it reads comes back from the
// panel's JSON state.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "frame/gauge.h"
#include "host/core/panel.h"
#include "tests/eadi/fake_panel.h"

namespace eadi_test {

class HostedPanel {
 public:
  // A panel with the block "KBX57" attached as the host's own view, then the module loaded by
  // path and placed by a script's load line.
  explicit HostedPanel(const std::string& modulePath);
  ~HostedPanel();
  HostedPanel(const HostedPanel&) = delete;
  HostedPanel& operator=(const HostedPanel&) = delete;

  // Host variables; 46 is the flag word, written in hex as a script writes it.
  void Set(uint32_t id, double value);
  void SetFlags(uint32_t id, int32_t flags);
  // Every variable the store holds back to 0.
  void ClearVariables();
  void SetBlockWord(int offset, int32_t value);

  // One update, generate and draw of the panel.
  void Pass();
  // A left click at the centre of a named area, dispatched by the core's hit test; no pass.
  void Click(const std::string& area);

  // Read back from the JSON state, after every line given so far has run.
  std::string Text(const std::string& element);
  bool Hidden(const std::string& element);
  // The state carries no text's value: `value` is NaN, so no test can take it for a result.
  Drawn DrawnOf(const std::string& element);
  // The named words from the state; the others, which the state does not list, from the host's
  // view of the block.
  int32_t BlockWord(int offset);
  // The click sound's plays and rewinds since the panel was made.
  uint64_t Clicks();
  const nlohmann::ordered_json& State();

  // The module's own record, as the core placed it.
  ElementHeader* Element(const std::string& name) const;
  panel::Panel& Core() { return *panel_; }
  // Every script line run so far, for a failure's context.
  const std::vector<std::string>& LinesRun() const { return linesRun_; }

 private:
  void Queue(std::string line);
  // Runs the queued lines as one script.
  void Flush();
  const nlohmann::ordered_json& ElementState(const std::string& element);

  std::unique_ptr<panel::Panel> panel_;
  std::vector<std::string> queued_;
  std::vector<std::string> linesRun_;
  int scriptsRun_ = 0;
  nlohmann::ordered_json state_;
  bool stateCurrent_ = false;
};

// The shared block words as the tables set and read them, through the hosted panel's script and
// state.
class HostedBlock {
 public:
  explicit HostedBlock(HostedPanel& panel) : panel_(panel) {}
  int32_t Word(int offset) const { return panel_.BlockWord(offset); }
  void SetWord(int offset, int32_t value) { panel_.SetBlockWord(offset, value); }

 private:
  HostedPanel& panel_;
};

}  // namespace eadi_test
