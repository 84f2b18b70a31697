// SPDX-License-Identifier: MIT
// A small panel host for the attitude director's tests: loads the built module, serves it a
// recording service table with variables from a map, and evaluates its tree as a host would.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/gauge.h"

namespace eadi_test {

// What the host draws for an element after a pass: the callback result where the axis has a
// callback, else the source's value.
struct Drawn {
  double x = 0;
  double y = 0;
  double rotation = 0;
  double angle = 0;
  double value = 0;  // a text's value after its value function
  double state = 0;  // an icon's state, before any rounding
};

class FakePanel {
 public:
  // Loads the module and stores this panel's service table in its import record.
  explicit FakePanel(const std::string& modulePath);
  ~FakePanel();
  FakePanel(const FakePanel&) = delete;
  FakePanel& operator=(const FakePanel&) = delete;

  void Install();
  void Initialize();
  void Kill();
  // Install then initialize, as the host does for a placed gauge.
  void Start();

  // Host variables; 46 is a 32-bit flag word, every other one a double.
  void Set(uint32_t id, double value);
  void SetFlags(uint32_t id, int32_t flags);
  // Every variable back to 0.
  void ClearVariables();

  // One update: every element's sources refreshed and its callbacks called, in tree order.
  void Pass();

  // A left click on a named child area: its handler is called with the area's centre.
  void Click(const std::string& area);

  std::string Text(const std::string& element) const;
  bool Hidden(const std::string& element) const;
  const Drawn& DrawnOf(const std::string& element) const;

  ElementHeader* Element(const std::string& name) const;
  const MouseArea* Area(const std::string& name) const;
  GaugeHeader* Header() const { return header_; }
  const GaugeNameMap* Names() const { return names_; }
  const ModuleLinkage* Linkage() const { return linkage_; }
  // The mouse-area list as install handed it to the host.
  const MouseArea* MouseAreas() const { return areas_; }

  // Every service call in order, e.g. "InstallMouseAreas 430x411" or "RegisterVariable 109".
  const std::vector<std::string>& Calls() const { return calls_; }
  // The standalone records registered, in order, and how often each record address was read.
  const std::vector<HostVariable*>& Registered() const { return registered_; }
  int ReadsOf(const HostVariable* record) const;

  // Service entry points; the table has no context argument, so they reach the current panel.
  static FakePanel* current;
  void Log(std::string call) { calls_.push_back(std::move(call)); }
  void InstallTree(ElementHeader* element);
  void Fill(HostVariable& variable) const;
  void Evaluate(ElementHeader* element);
  void NoteRegistered(HostVariable* record) { registered_.push_back(record); }
  void NoteRead(HostVariable* record) { ++reads_[record]; }
  void NoteMouseAreas(MouseArea* areas) { areas_ = areas; }

 private:
  void* library_ = nullptr;
  const ModuleLinkage* linkage_ = nullptr;
  ImportTableRecord* imports_ = nullptr;
  const GaugeNameMap* names_ = nullptr;
  GaugeHeader* header_ = nullptr;
  bool installed_ = false;
  MouseArea* areas_ = nullptr;

  std::map<uint32_t, double> numbers_;
  std::map<uint32_t, int32_t> flags_;
  std::vector<std::unique_ptr<char[]>> buffers_;
  std::vector<std::unique_ptr<GaugeSize>> images_;
  std::map<const ElementHeader*, Drawn> drawn_;
  std::vector<std::string> calls_;
  std::vector<HostVariable*> registered_;
  std::map<const HostVariable*, int> reads_;
};

}  // namespace eadi_test
