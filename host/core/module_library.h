// SPDX-License-Identifier: MIT
// A gauge module opened as a shared library: its exported records, bitmaps and names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/gauge.h"
#include "host/core/element_tree.h"
#include "host/render/scene.h"

namespace panel {

// Where gauge modules are looked for by gauge name: the folders of PANEL_GAUGE_PATH (separated
// by ':', ';' on Windows) first, then the gauges that ship with this panelhost (GaugeFolder(), the
// build's gauge folder in a build tree).
std::vector<std::filesystem::path> GaugeSearchPath();

// A module by path (anything with a '/' or ending in ".gau") or by gauge name (NAME.gau in the
// search path). Throws Error naming the folders searched.
std::filesystem::path FindModule(std::string_view nameOrPath,
                                 const std::vector<std::filesystem::path>& searchPath);

class ModuleLibrary {
 public:
  // Opens the library and reads its records; stores the service table in the ImportTable slot
  // before any module code is called. Throws Error naming the file when it is not a gauge module
  // or a record is malformed.
  ModuleLibrary(const std::filesystem::path& path, uint32_t resourceToken,
                HostServiceTable* services);
  ~ModuleLibrary();  // deinit (if init ran), then close the library
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

  void Init();  // the module's init routine; its deinit runs at destruction

  const std::filesystem::path& Path() const { return path_; }
  std::string FileName() const { return path_.filename().string(); }
  uint32_t ResourceToken() const { return resourceToken_; }
  const ModuleLinkage& Linkage() const { return *linkage_; }
  GaugeHeader& Header() const { return *header_; }
  std::string_view GaugeName() const { return header_->name; }
  ElementHeader* Root() const { return header_->elements[0]; }
  const ElementTree& Tree() const { return *tree_; }
  const BitmapSet& Bitmaps() const { return bitmaps_; }
  const GaugeNameMap* NameMap() const { return nameMap_; }

  // The area's name from the name map, or empty.
  std::string_view AreaName(const MouseArea* area) const;
  // An area by its name in the name map; throws Error when there is none.
  MouseArea& ResolveArea(std::string_view name) const;

 private:
  struct Closer {
    void operator()(void* handle) const;
  };

  std::filesystem::path path_;
  uint32_t resourceToken_;
  std::unique_ptr<void, Closer> handle_;
  ModuleLinkage* linkage_ = nullptr;
  GaugeHeader* header_ = nullptr;
  const GaugeNameMap* nameMap_ = nullptr;
  std::unique_ptr<ElementTree> tree_;
  BitmapSet bitmaps_;
  bool initialised_ = false;
};

}  // namespace panel
