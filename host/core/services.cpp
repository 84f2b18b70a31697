// The host service table and the registry that routes its context-free calls.
#include "host/core/services.h"

#include <cstdio>
#include <map>

#include "host/core/error.h"
#include "host/core/gauge.h"
#include "host/core/panel.h"

namespace panel {

namespace {

struct Placement {
  Panel* panel;
  Gauge* gauge;
};

// Only the panel thread calls services, one at a time; no lock is needed.
struct Registry {
  Panel* current = nullptr;
  std::map<const ElementHeader*, Placement> byRoot;
  std::map<const GaugeHeader*, Placement> byHeader;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

void Stray(const char* service) {
  std::fprintf(stderr, "panelhost: %s called outside any gauge of a panel; ignored\n", service);
}

const Placement* ByRoot(ElementHeader* root, const char* service) {
  auto found = TheRegistry().byRoot.find(root);
  if (found == TheRegistry().byRoot.end()) {
    Stray(service);
    return nullptr;
  }
  return &found->second;
}

const Placement* ByHeader(GaugeHeader* header, const char* service) {
  auto found = TheRegistry().byHeader.find(header);
  if (found == TheRegistry().byHeader.end()) {
    Stray(service);
    return nullptr;
  }
  return &found->second;
}

Panel* Current(const char* service) {
  if (!TheRegistry().current) Stray(service);
  return TheRegistry().current;
}

std::string NameOf(const Placement& placement) { return std::string(placement.gauge->Name()); }

void QueryElements(ElementHeader* root) {
  if (auto* at = ByRoot(root, "QueryElements"))
    at->panel->Record({"QueryElements", NameOf(*at), ""});
}

void InstallElements(ElementHeader* root, uint32_t resourceHandle) {
  auto* at = ByRoot(root, "InstallElements");
  if (!at) return;
  at->panel->Record({"InstallElements", NameOf(*at), Hex(resourceHandle)});
  at->gauge->InstallElements(at->panel->BitmapsFor(resourceHandle));
}

void InitializeElements(ElementHeader* root) {
  if (auto* at = ByRoot(root, "InitializeElements"))
    at->panel->Record({"InitializeElements", NameOf(*at), ""});
}

void UpdateElements(ElementHeader* root) {
  auto* at = ByRoot(root, "UpdateElements");
  if (!at) return;
  at->panel->Record({"UpdateElements", NameOf(*at), ""});
  at->gauge->UpdateElements(at->panel->Variables());
}

void GenerateElements(ElementHeader* root, uint32_t phase) {
  if (auto* at = ByRoot(root, "GenerateElements"))
    at->panel->Record({"GenerateElements", NameOf(*at), std::to_string(phase)});
}

void DrawElements(ElementHeader* root) {
  auto* at = ByRoot(root, "DrawElements");
  if (!at) return;
  at->panel->Record({"DrawElements", NameOf(*at), ""});
  at->gauge->DrawElements();
}

void KillElements(ElementHeader* root) {
  auto* at = ByRoot(root, "KillElements");
  if (!at) return;
  at->panel->Record({"KillElements", NameOf(*at), ""});
  at->gauge->KillElements();
}

void InstallMouseAreas(MouseArea* areas, GaugeHeader* header, GaugeSize* size) {
  auto* at = ByHeader(header, "InstallMouseAreas");
  if (!at) return;
  at->panel->Record(
      {"InstallMouseAreas", NameOf(*at),
       size ? std::to_string(size->width) + "x" + std::to_string(size->height) : "no size"});
  at->gauge->InstallMouseAreas(areas, size);
}

void RegisterMouseAreas(MouseArea* areas, GaugeHeader* header) {
  auto* at = ByHeader(header, "RegisterMouseAreas");
  if (!at) return;
  at->panel->Record({"RegisterMouseAreas", NameOf(*at), ""});
  if (areas != at->gauge->MouseAreas()) at->gauge->InstallMouseAreas(areas, nullptr);
  at->gauge->SetMouseAreasRegistered(true);
}

void UnregisterMouseAreas(MouseArea*, GaugeHeader* header) {
  auto* at = ByHeader(header, "UnregisterMouseAreas");
  if (!at) return;
  at->panel->Record({"UnregisterMouseAreas", NameOf(*at), ""});
  at->gauge->SetMouseAreasRegistered(false);
}

void SendEvent(uint32_t eventId, int32_t value) {
  if (Panel* panel = Current("SendEvent")) {
    panel->Record({"SendEvent", "", Hex(eventId) + " " + std::to_string(value)});
    panel->ApplyEvent({eventId, value});
  }
}

void RegisterVariable(HostVariable* variable) {
  if (Panel* panel = Current("RegisterVariable")) {
    panel->Record({"RegisterVariable", "", "id " + std::to_string(variable->id)});
    panel->RegisterVariable(*variable);
  }
}

void ReadVariable(HostVariable* variable) {
  if (Panel* panel = Current("ReadVariable")) {
    panel->Record({"ReadVariable", "", "id " + std::to_string(variable->id)});
    panel->Variables().Fill(*variable);
  }
}

HostServiceTable kServices = {
    QueryElements, InstallElements,  InitializeElements, UpdateElements,     GenerateElements,
    DrawElements,  KillElements,     InstallMouseAreas,  RegisterMouseAreas, UnregisterMouseAreas,
    SendEvent,     RegisterVariable, ReadVariable,
};

}  // namespace

HostServiceTable* Services() { return &kServices; }

std::string ServiceCall::Describe() const {
  std::string text = service;
  if (!gauge.empty()) text += " " + gauge;
  if (!detail.empty()) text += " " + detail;
  return text;
}

PanelScope::PanelScope(Panel& panel) : previous_(TheRegistry().current) {
  TheRegistry().current = &panel;
}

PanelScope::~PanelScope() { TheRegistry().current = previous_; }

void RegisterGauge(Panel& panel, Gauge& gauge) {
  TheRegistry().byRoot[gauge.Root()] = {&panel, &gauge};
  TheRegistry().byHeader[&gauge.Header()] = {&panel, &gauge};
}

bool IsPlaced(const GaugeHeader& header) { return TheRegistry().byHeader.contains(&header); }

void UnregisterGauge(Gauge& gauge) {
  TheRegistry().byRoot.erase(gauge.Root());
  TheRegistry().byHeader.erase(&gauge.Header());
}

}  // namespace panel
