// SPDX-License-Identifier: MIT
// A built gauge module loaded as the simulator loads it, with a small recording service table.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/gauge.h"

namespace throttle_test {

// Loads a gauge module with dlopen and stands in for the simulator with service functions that
// mostly do nothing. Those that matter to tests hand the module an image size or record its mouse
// areas and sent events in one shared record. A test puts the fake table into the module's import
// table, installs the gauge, then reads that record. References obtained from the loader point
// into the module and must not be used after it is destroyed.
struct SentEvent {
  uint32_t id;
  int32_t value;
  bool operator==(const SentEvent&) const = default;
};

// What the fake host saw; the service table's functions are plain, so they record here.
struct HostRecord {
  GaugeSize rootImage{184, 160};
  MouseArea* installedAreas = nullptr;
  GaugeSize* installedSize = nullptr;
  std::vector<SentEvent> events;
};

// Being inline, this is one object for all source files that include the header; nothing here
// resets it between tests.
inline HostRecord host;

inline HostServiceTable FakeServices() {
  // Value-initialization leaves any service not assigned below null.
  HostServiceTable services{};
  services.QueryElements = [](ElementHeader*) {};
  services.InstallElements = [](ElementHeader* root, uint32_t) {
    // The element points at the record itself, so a test can change the image's size after
    // installation.
    reinterpret_cast<StaticImageElement*>(root)->image = &host.rootImage;
  };
  services.InitializeElements = [](ElementHeader*) {};
  services.UpdateElements = [](ElementHeader*) {};
  services.GenerateElements = [](ElementHeader*, uint32_t) {};
  services.DrawElements = [](ElementHeader*) {};
  services.KillElements = [](ElementHeader* root) {
    reinterpret_cast<StaticImageElement*>(root)->image = nullptr;
  };
  services.InstallMouseAreas = [](MouseArea* areas, GaugeHeader*, GaugeSize* size) {
    host.installedAreas = areas;
    host.installedSize = size;
  };
  services.RegisterMouseAreas = [](MouseArea*, GaugeHeader*) {};
  services.UnregisterMouseAreas = [](MouseArea*, GaugeHeader*) {};
  services.SendEvent = [](uint32_t id, int32_t value) { host.events.push_back({id, value}); };
  services.RegisterVariable = [](HostVariable*) {};
  services.ReadVariable = [](HostVariable*) {};
  return services;
}

// dlopen with RTLD_LOCAL, unloaded at the end; each symbol looked up by its exported name.
class LoadedModule {
 public:
  // RTLD_NOW resolves undefined functions during the load, so a missing one fails here instead of
  // at its first call.
  explicit LoadedModule(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW)) {
    if (!handle_) throw std::runtime_error("cannot load " + path + ": " + dlerror());
  }
  ~LoadedModule() { dlclose(handle_); }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  template <typename T>
  T* Symbol(const char* name) const {
    void* address = dlsym(handle_, name);
    if (!address) throw std::runtime_error(std::string("the module exports no ") + name);
    // The cast is unchecked: T must be the type the module exports under that name.
    return static_cast<T*>(address);
  }

  ModuleLinkage& Linkage() const { return *Symbol<ModuleLinkage>(GAUGE_LINKAGE_SYMBOL); }
  ImportTableRecord& Imports() const {
    return *Symbol<ImportTableRecord>(GAUGE_IMPORT_TABLE_SYMBOL);
  }
  // Gives the first gauge in the linkage's list.
  GaugeHeader& Gauge() const { return *Linkage().gauges[0]; }
  const GaugeNameMap& Names() const { return *Symbol<const GaugeNameMap>(GAUGE_NAME_MAP_SYMBOL); }
  const ModuleBitmap* Bitmaps() const { return Symbol<const ModuleBitmap>(GAUGE_BITMAPS_SYMBOL); }

 private:
  void* handle_;
};

}  // namespace throttle_test
