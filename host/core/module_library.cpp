// SPDX-License-Identifier: MIT
// Opening a gauge module and reading its exported records.
#include "host/core/module_library.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "host/core/dib.h"
#include "host/core/error.h"
#include "host/core/install_layout.h"
#include "host/core/module_file.h"
#include "host/core/nearest.h"
#include "host/core/regular_file.h"

namespace panel {

namespace {

// Far more rows than a module has; a table without its end mark stops here.
constexpr int kLongestTable = 65536;

// Folders in PANEL_GAUGE_PATH are separated as the system separates them in PATH: Windows
// folders start with a drive letter and its colon.
#if defined(_WIN32)
constexpr char kSearchPathSeparator = ';';
#else
constexpr char kSearchPathSeparator = ':';
#endif

}  // namespace

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::vector<std::filesystem::path> GaugeSearchPath() {
  std::vector<std::filesystem::path> folders;
  auto add = [&](const std::filesystem::path& folder) {
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  };
  // The user's folders first, so that their own gauges come before the shipped ones of the same
  // name; empty entries add nothing.
  if (const char* fromEnvironment = std::getenv("PANEL_GAUGE_PATH")) {
    std::string_view list(fromEnvironment);
    while (!list.empty()) {
      const size_t colon = list.find(kSearchPathSeparator);
      const std::string_view folder = list.substr(0, colon);
      if (!folder.empty()) add(std::filesystem::path(folder));
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  // Then the gauges that ship with this panelhost; the current folder for a program without a
  // layout.
  const std::filesystem::path shipped = GaugeFolder();
  add(shipped.empty() ? std::filesystem::path(".") : shipped);
  return folders;
}

std::filesystem::path FindModule(std::string_view nameOrPath,
                                 const std::vector<std::filesystem::path>& searchPath) {
  if (nameOrPath.empty()) throw Error("empty module name");
  // The lookups take error codes: a name longer than the file system allows, or a folder on the
  // way that cannot be searched, is a module that cannot be found, not a crash.
  std::error_code error;
  if (nameOrPath.find('/') != std::string_view::npos || nameOrPath.ends_with(".gau")) {
    std::filesystem::path path(nameOrPath);
    if (!std::filesystem::exists(path, error))
      // A path is quoted whole up to the longest a system takes.
      throw Error("no module file " + Excerpt(path.string(), 4096) +
                  (error ? " (" + error.message() + ")" : ""));
    return path;
  }
  std::string searched, unreadable;
  std::vector<std::string> present;
  for (const std::filesystem::path& folder : searchPath) {
    std::filesystem::path candidate = folder / (std::string(nameOrPath) + ".gau");
    if (std::filesystem::exists(candidate, error)) return candidate;
    searched += (searched.empty() ? "" : std::string(1, kSearchPathSeparator)) + folder.string();
    if (error && unreadable.empty())
      unreadable = "; looking in " + folder.string() + ": " + error.message();
    // Stepped with error codes too: a folder that cannot be listed only offers no near names.
    std::error_code listing;
    for (std::filesystem::directory_iterator entry(folder, listing), end; !listing && entry != end;
         entry.increment(listing))
      if (entry->path().extension() == ".gau") present.push_back(entry->path().stem().string());
  }
  throw Error("no gauge module " + Excerpt(nameOrPath) + ".gau in " +
              (searched.empty() ? std::string("an empty search path") : searched) +
              " (PANEL_GAUGE_PATH adds folders before the shipped gauges)" + unreadable +
              DidYouMean(nameOrPath, present));
}

void ModuleLibrary::Closer::operator()(void* handle) const { CloseModuleFile(handle); }

ModuleLibrary::ModuleLibrary(const std::filesystem::path& path, uint32_t resourceToken,
                             HostServiceTable* services)
    : path_(path), resourceToken_(resourceToken) {
  const std::string file = FileName();
  auto fail = [&](const std::string& what) { return Error(path_.string() + ": " + what); };

  // The loader would wait for ever on a FIFO and read a device; only a regular file is opened.
  if (const std::string problem = RegularFileProblem(path_); !problem.empty())
    throw fail("cannot open as a library: " + problem);
  std::string openError;
  handle_.reset(OpenModuleFile(path_, openError));
  if (!handle_) throw fail("cannot open as a library: " + openError);
  resourceToken_ = ModuleFileResourceHandle(handle_.get(), resourceToken);

  linkage_ = static_cast<ModuleLinkage*>(ModuleFileSymbol(handle_.get(), GAUGE_LINKAGE_SYMBOL));
  auto* imports =
      static_cast<ImportEntry*>(ModuleFileSymbol(handle_.get(), GAUGE_IMPORT_TABLE_SYMBOL));
  if (!linkage_ || !imports)
    throw fail(std::string("not a gauge module: it exports no ") +
               (!linkage_ ? GAUGE_LINKAGE_SYMBOL : GAUGE_IMPORT_TABLE_SYMBOL) + " record");

  ImportEntry* serviceSlot = nullptr;
  for (int i = 0; imports[i].id != 0 || imports[i].serviceTable != nullptr; ++i) {
    if (i >= kLongestTable) throw fail("ImportTable has no end entry");
    if (imports[i].id == ServiceTableImportId) serviceSlot = &imports[i];
  }
  if (!serviceSlot) throw fail("ImportTable has no service-table entry (id 0x0F)");

  header_ = linkage_->gauges[0];
  if (!header_) throw fail("Linkage lists no gauge header");
  if (!header_->name) throw fail("the gauge header has no gauge name");
  if (!header_->elements || !header_->elements[0])
    throw fail("gauge " + std::string(header_->name) + " has no root element");
  const std::pair<const char*, bool> routines[] = {
      {"query", header_->query != nullptr},
      {"install", header_->install != nullptr},
      {"initialize", header_->initialize != nullptr},
      {"update", header_->update != nullptr},
      {"generate", header_->generate != nullptr},
      {"draw", header_->draw != nullptr},
      {"kill", header_->kill != nullptr},
  };
  for (auto [routine, present] : routines)
    if (!present)
      throw fail("gauge " + std::string(header_->name) + " has no " + routine + " routine");

  nameMap_ =
      static_cast<const GaugeNameMap*>(ModuleFileSymbol(handle_.get(), GAUGE_NAME_MAP_SYMBOL));
  try {
    tree_ = std::make_unique<ElementTree>(header_->elements[0], nameMap_);
  } catch (const Error& error) {
    throw fail(error.what());
  }
  if (nameMap_ && nameMap_->areas && nameMap_->areaCount < 0)
    throw fail("name map has a negative area count");

  try {
    for (const ModuleFileBitmap& row : ModuleFileBitmaps(handle_.get())) {
      if (bitmaps_.Contains(row.id)) throw Error("bitmap " + Hex(row.id) + " is listed twice");
      try {
        // Checked now, copied out of the module (which stays mapped while loaded) when first
        // drawn: a run that draws nothing spends no memory on them.
        bitmaps_.AddLater(row.id, CheckPackedDib(row.packedDib),
                          [dib = row.packedDib] { return ParsePackedDib(dib); });
      } catch (const Error& error) {
        throw Error("bitmap " + Hex(row.id) + ": " + error.what());
      }
    }
  } catch (const Error& error) {
    throw fail(error.what());
  }

  // Before any module routine runs, as the modules never test the slot.
  serviceSlot->serviceTable = services;
}

ModuleLibrary::~ModuleLibrary() {
  if (initialised_ && linkage_->deinit) linkage_->deinit();
}

void ModuleLibrary::Init() {
  if (initialised_) return;
  initialised_ = true;
  if (linkage_->init) linkage_->init();
}

std::string_view ModuleLibrary::AreaName(const MouseArea* area) const {
  if (!nameMap_ || !nameMap_->areas) return {};
  for (int32_t i = 0; i < nameMap_->areaCount; ++i)
    if (nameMap_->areas[i].area == area && nameMap_->areas[i].name) return nameMap_->areas[i].name;
  return {};
}

MouseArea& ModuleLibrary::ResolveArea(std::string_view name) const {
  std::vector<std::string> names;
  if (nameMap_ && nameMap_->areas)
    for (int32_t i = 0; i < nameMap_->areaCount; ++i) {
      const ::AreaName& row = nameMap_->areas[i];
      if (row.name && row.name == name && row.area) return *const_cast<MouseArea*>(row.area);
      if (row.name) names.emplace_back(row.name);
    }
  throw Error("gauge " + std::string(GaugeName()) + " has no mouse area named \"" + Excerpt(name) +
              "\"" + DidYouMean(name, names));
}

}  // namespace panel
