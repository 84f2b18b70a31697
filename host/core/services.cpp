// SPDX-License-Identifier: MIT
// The host service table and the registry that routes its context-free calls.
#include "host/core/services.h"

#include <cstdio>
#include <map>

#include "host/core/error.h"
#include "host/core/gauge.h"
#include "host/core/panel.h"

namespace panel {

namespace {

// Answers the service calls that gauge modules make through a table of plain functions, and finds
// the gauge or panel each call is meant for. Element services look up their gauge by root element
// and mouse services by gauge header, both in the registry; event and variable services act on the
// current panel, which a PanelScope sets. A call that finds no target is reported on stderr and
// ignored. The registry holds raw pointers, so a gauge must be registered before its module calls
// these services and unregistered before it is destroyed.
struct Placement {
  Panel* panel;
  Gauge* gauge;
};

// Only the panel thread calls services, one at a time; no lock is needed.
struct Registry {
  // Both maps hold the same placement for a gauge, since a call brings either the root or the
  // header. RegisterGauge and UnregisterGauge change them together.
  std::map<const ElementHeader*, Placement> byRoot;
  std::map<const GaugeHeader*, Placement> byHeader;
};

// A local static is built on first use, so the registry does not depend on the order in which
// globals are initialised.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

void Stray(const char* service) {
  std::fprintf(stderr, "panelhost: %s called outside any gauge of a panel; ignored\n", service);
}

// Compares the address only and never reads through root, so an unknown or null root just ends in
// Stray. The returned pointer stays valid until that gauge is unregistered.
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

// The panel whose work is running; read at every variable read, so kept outside the registry.
constinit Panel* currentPanel = nullptr;

Panel* Current(const char* service) {
  if (!currentPanel) Stray(service);
  return currentPanel;
}

// Out of line, so that a service's common path saves no registers for the string work.
template <typename Describe>
[[gnu::noinline, gnu::cold]] void RecordCall(Panel& panel, Describe describe) {
  panel.Record(describe());
}

// Building a call's record formats strings, so it is done only while someone keeps them.
template <typename Describe>
void Note(Panel& panel, Describe describe) {
  if (panel.RecordsServiceCalls()) [[unlikely]]
    RecordCall(panel, describe);
}

std::string NameOf(const Placement& placement) { return std::string(placement.gauge->Name()); }

// Only leaves a record; InitializeElements and GenerateElements likewise change nothing in the
// gauge.
void QueryElements(ElementHeader* root) {
  if (auto* at = ByRoot(root, "QueryElements"))
    Note(*at->panel, [&] { return ServiceCall{"QueryElements", NameOf(*at), ""}; });
}

void InstallElements(ElementHeader* root, uint32_t resourceHandle) {
  auto* at = ByRoot(root, "InstallElements");
  if (!at) return;
  // The record is made before the work, so that any call made during the work is recorded after
  // this one.
  Note(*at->panel, [&] {
    return ServiceCall{"InstallElements", NameOf(*at), Hex(resourceHandle)};
  });
  at->gauge->InstallElements(at->panel->BitmapsFor(resourceHandle), at->panel->Variables());
}

void InitializeElements(ElementHeader* root) {
  if (auto* at = ByRoot(root, "InitializeElements"))
    Note(*at->panel, [&] { return ServiceCall{"InitializeElements", NameOf(*at), ""}; });
}

void UpdateElements(ElementHeader* root) {
  auto* at = ByRoot(root, "UpdateElements");
  if (!at) return;
  Note(*at->panel, [&] { return ServiceCall{"UpdateElements", NameOf(*at), ""}; });
  at->gauge->UpdateElements(at->panel->Variables());
}

void GenerateElements(ElementHeader* root, uint32_t phase) {
  if (auto* at = ByRoot(root, "GenerateElements"))
    Note(*at->panel, [&] {
      return ServiceCall{"GenerateElements", NameOf(*at), std::to_string(phase)};
    });
}

void DrawElements(ElementHeader* root) {
  auto* at = ByRoot(root, "DrawElements");
  if (!at) return;
  Note(*at->panel, [&] { return ServiceCall{"DrawElements", NameOf(*at), ""}; });
  at->gauge->DrawElements();
}

void KillElements(ElementHeader* root) {
  auto* at = ByRoot(root, "KillElements");
  if (!at) return;
  Note(*at->panel, [&] { return ServiceCall{"KillElements", NameOf(*at), ""}; });
  at->gauge->KillElements();
}

void InstallMouseAreas(MouseArea* areas, GaugeHeader* header, GaugeSize* size) {
  auto* at = ByHeader(header, "InstallMouseAreas");
  if (!at) return;
  Note(*at->panel, [&] {
    return ServiceCall{
        "InstallMouseAreas", NameOf(*at),
        size ? std::to_string(size->width) + "x" + std::to_string(size->height) : "no size"};
  });
  at->gauge->InstallMouseAreas(areas, size);
}

void RegisterMouseAreas(MouseArea* areas, GaugeHeader* header) {
  auto* at = ByHeader(header, "RegisterMouseAreas");
  if (!at) return;
  Note(*at->panel, [&] { return ServiceCall{"RegisterMouseAreas", NameOf(*at), ""}; });
  // The list already installed is not installed again. A different list replaces it, without a
  // size, before the areas are marked as registered.
  if (areas != at->gauge->MouseAreas()) at->gauge->InstallMouseAreas(areas, nullptr);
  at->gauge->SetMouseAreasRegistered(true);
}

// Clears only the registered mark and leaves the installed list alone, which is why the areas
// argument has no name.
void UnregisterMouseAreas(MouseArea*, GaugeHeader* header) {
  auto* at = ByHeader(header, "UnregisterMouseAreas");
  if (!at) return;
  Note(*at->panel, [&] { return ServiceCall{"UnregisterMouseAreas", NameOf(*at), ""}; });
  at->gauge->SetMouseAreasRegistered(false);
}

void SendEvent(uint32_t eventId, int32_t value) {
  if (Panel* panel = Current("SendEvent")) {
    Note(*panel, [&] {
      return ServiceCall{"SendEvent", "", Hex(eventId) + " " + std::to_string(value)};
    });
    panel->ApplyEvent({eventId, value});
  }
}

void RegisterVariable(HostVariable* variable) {
  if (Panel* panel = Current("RegisterVariable")) {
    Note(*panel, [&] {
      return ServiceCall{"RegisterVariable", "", "id " + std::to_string(variable->id)};
    });
    panel->RegisterVariable(*variable);
  }
}

void ReadVariable(HostVariable* variable) {
  if (Panel* panel = Current("ReadVariable")) {
    Note(*panel, [&] {
      return ServiceCall{"ReadVariable", "", "id " + std::to_string(variable->id)};
    });
    panel->Variables().Fill(*variable);
  }
}

// The entries are matched to the table's fields by position. Several services share one signature,
// so two swapped entries would still compile and send calls to the wrong function.
HostServiceTable kServices = {
    QueryElements, InstallElements,  InitializeElements, UpdateElements,     GenerateElements,
    DrawElements,  KillElements,     InstallMouseAreas,  RegisterMouseAreas, UnregisterMouseAreas,
    SendEvent,     RegisterVariable, ReadVariable,
};

}  // namespace

HostServiceTable* Services() { return &kServices; }

// Leaves out empty parts, so an event call reads "SendEvent 0x1011C 6143" with no gap where the
// gauge would be.
std::string ServiceCall::Describe() const {
  std::string text = service;
  if (!gauge.empty()) text += " " + gauge;
  if (!detail.empty()) text += " " + detail;
  return text;
}

// Each scope remembers the panel it displaced, so scopes must end in the reverse order of their
// start, as local objects do, even when an exception leaves the block.
PanelScope::PanelScope(Panel& panel) : previous_(currentPanel) { currentPanel = &panel; }

PanelScope::~PanelScope() { currentPanel = previous_; }

// Registering a gauge again overwrites its placement instead of adding a second one.
void RegisterGauge(Panel& panel, Gauge& gauge) {
  TheRegistry().byRoot[gauge.Root()] = {&panel, &gauge};
  TheRegistry().byHeader[&gauge.Header()] = {&panel, &gauge};
}

bool IsPlaced(const GaugeHeader& header) { return TheRegistry().byHeader.contains(&header); }

// Asks the gauge for its root and header to find the entries, so it must run while the gauge is
// alive and both addresses are those it was registered with. Entries that are absent are no error.
void UnregisterGauge(Gauge& gauge) {
  TheRegistry().byRoot.erase(gauge.Root());
  TheRegistry().byHeader.erase(&gauge.Header());
}

}  // namespace panel
