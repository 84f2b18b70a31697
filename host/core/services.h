// SPDX-License-Identifier: MIT
// The host services the modules reach through their ImportTable, and how a call finds its panel.
#pragma once

#include <string>
#include <string_view>

#include "frame/gauge.h"

namespace panel {

class Panel;
class Gauge;

// The one service table every module gets. Its services carry no context: element and mouse
// services find their gauge by root element, area list or gauge header; event and variable
// services act on the panel whose module code is running.
HostServiceTable* Services();

// One service call as the host received it, for tests and tracing.
struct ServiceCall {
  std::string service;  // "InstallElements", "SendEvent", ...
  std::string gauge;    // the gauge it was for, empty for event and variable services
  std::string detail;   // arguments worth seeing: "184x160", "0x1011C 6143", "id 46"
  std::string Describe() const;
};

// Makes a panel current while its module code runs; nests, restoring the previous one.
class PanelScope {
 public:
  explicit PanelScope(Panel& panel);
  ~PanelScope();
  PanelScope(const PanelScope&) = delete;
  PanelScope& operator=(const PanelScope&) = delete;

 private:
  Panel* previous_;
};

// The registry from a gauge's records to the gauge; kept by the panel that places the gauge.
void RegisterGauge(Panel& panel, Gauge& gauge);
void UnregisterGauge(Gauge& gauge);
bool IsPlaced(const GaugeHeader& header);

}  // namespace panel
