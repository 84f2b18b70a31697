// SPDX-License-Identifier: MIT
// panelhost info: a module's records as a person reads them.
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "host/cli/commands.h"
#include "host/core/error.h"
#include "host/core/install_layout.h"
#include "host/core/panel.h"
#include "host/panels/panel_info.h"

namespace panel::cli {

namespace {

// Prints a module's records as plain text on standard output, or passes a panel file on to
// DescribePanel. Info loads the module into a fresh Panel and walks its header, element tree,
// mouse areas and bitmaps in that order, while the small helpers turn enum values and bit sets
// into words. Each line is printed as it is reached, so an Error midway leaves the earlier lines
// standing; its text goes to stderr and the exit code is 2.
const char* AreaType(int32_t type) {
  switch (type) {
    case Parent:
      return "Parent";
    case Child:
      return "Child";
    case EndParent:
      return "EndParent";
    case EndOfList:
      return "EndOfList";
  }
  return "?";
}

// Joins the names of the set bits with "|": Transparent and Bright together give
// "Transparent|Bright". Bits outside the table are not shown, so "0" means that none of these four
// is set.
std::string Flags(uint32_t flags) {
  std::string text;
  const std::pair<uint32_t, const char*> names[] = {
      {Transparent, "Transparent"}, {Erase, "Erase"}, {Bright, "Bright"}, {Hidden, "Hidden"}};
  for (auto [bit, name] : names)
    if (flags & bit) text += (text.empty() ? "" : "|") + std::string(name);
  return text.empty() ? "0" : text;
}

// Unlike Flags, this keeps bits it has no name for: they follow the names as one hex number. An
// empty mask reads "none".
std::string Mask(uint32_t mask) {
  std::string text;
  if (mask & LeftClick) text += "LeftClick";
  if (mask & LeftDrag) text += (text.empty() ? "" : "|") + std::string("LeftDrag");
  if (mask & ~(LeftClick | LeftDrag))
    text += (text.empty() ? "" : "|") + Hex(mask & ~(LeftClick | LeftDrag));
  return text.empty() ? "none" : text;
}

}  // namespace

int Info(const std::string& module) {
  if (module.empty()) {
    std::cerr << "panelhost info: name a gauge (searched in PANEL_GAUGE_PATH), a module file or a "
                 "panel file (.cfg)";
    const std::filesystem::path example = ShareFolder() / "panels" / "jet" / "panel.cfg";
    std::error_code error;
    // The overload with an error code reports a missing file as false instead of throwing, so the
    // hint appears only when the example is really there.
    if (!ShareFolder().empty() && std::filesystem::is_regular_file(example, error))
      std::cerr << "; the example panel: panelhost info " << example.string();
    std::cerr << "\n";
    return 2;
  }
  try {
    // Only the all-lower and all-upper endings count; "panel.Cfg" would be loaded as a module.
    if (module.ends_with(".cfg") || module.ends_with(".CFG")) {
      panels::DescribePanel(module, std::cout);
      return 0;
    }
    Panel panel;
    Gauge& gauge = panel.Load(module);
    const ModuleLibrary& library = gauge.Library();
    const GaugeHeader& header = library.Header();
    std::printf("module %s\n", library.Path().string().c_str());
    std::printf("  module id %s, gauge \"%s\", version %d, size %u\n",
                Hex(static_cast<uint32_t>(library.Linkage().moduleId)).c_str(), header.name,
                header.version, header.size);
    std::printf("  gauge size %dx%d\n", gauge.Size().width, gauge.Size().height);

    std::printf("elements (tree order)\n");
    for (const TreeEntry& entry : library.Tree().Entries()) {
      const ElementHeader& element = *entry.element;
      // The "%*s" with an empty string pads by depth * 2, so an element at depth 2 is indented
      // four spaces.
      std::printf("  #%-3d %*s%-24s %-7s", entry.number, entry.depth * 2, "", entry.name.c_str(),
                  std::string(KindName(element.kind)).c_str());
      if (element.kind != Text)
        std::printf(" image %s", Hex(static_cast<uint32_t>(element.imageId)).c_str());
      std::printf(" at (%d,%d)", element.position.x, element.position.y);
      if (element.offset.x || element.offset.y)
        std::printf(" offset (%d,%d)", element.offset.x, element.offset.y);
      std::printf(" flags %s", Flags(element.flags).c_str());
      // Parent number 0 stands for no parent and is left out.
      if (entry.parent) std::printf(" parent #%d", entry.parent);
      std::printf("\n");
    }

    std::printf("mouse areas (list order)\n");
    int number = 0;
    for (const MouseArea* area : gauge.AreaList()) {
      // An area may have no name. The view is copied to a std::string for printf, since a
      // string_view need not end in a null character.
      const std::string_view name = library.AreaName(area);
      std::printf("  %d %-9s box (%d,%d,%d,%d) cursor %d help %s events %s%s%s%s\n", ++number,
                  AreaType(area->type), area->box.x, area->box.y, area->box.width, area->box.height,
                  area->cursor, Hex(area->helpId).c_str(), Mask(area->eventMask).c_str(),
                  area->handler ? " handler" : "", name.empty() ? "" : " ",
                  std::string(name).c_str());
    }

    std::printf("bitmaps\n");
    for (const auto& [id, bitmap] : library.Bitmaps().All())
      std::printf("  %s %dx%d\n", Hex(id).c_str(), bitmap->width, bitmap->height);
    return 0;
  } catch (const Error& error) {
    std::cerr << error.what() << "\n";
    return 2;
  }
}

}  // namespace panel::cli
