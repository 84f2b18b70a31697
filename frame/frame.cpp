// SPDX-License-Identifier: MIT
// The frame's routines: each forwards to the host's service on the gauge's root element.
#include "frame/frame.h"

extern "C" {
GAUGE_EXPORT ImportTableRecord ImportTable = {{{ServiceTableImportId, nullptr}, {0, nullptr}}};
GAUGE_EXPORT ModuleLinkage Linkage = {
    GaugeModuleId, ModuleInit, ModuleDeinit, {0, 0, 0}, {&ModuleGaugeHeader, nullptr}};
}

ElementHeader* GaugeRoot() { return ModuleGaugeHeader.elements[0]; }

void ModuleInit() {}
void ModuleDeinit() {}

int32_t LibraryEntry(void*, uint32_t, void*) { return 1; }

void FrameQuery() { Services()->QueryElements(GaugeRoot()); }

void FrameInstall(uint32_t resourceHandle) {
  ElementHeader* root = GaugeRoot();
  Services()->InstallElements(root, resourceHandle);
  // The root is a static image: its image reference is set by the install just made.
  GaugeSize* rootImage = reinterpret_cast<StaticImageElement*>(root)->image;
  Services()->InstallMouseAreas(ModuleMouseAreas, &ModuleGaugeHeader, rootImage);
  Services()->RegisterMouseAreas(ModuleMouseAreas, &ModuleGaugeHeader);
  if (ModuleGaugeWork.afterInstall) ModuleGaugeWork.afterInstall();
}

void FrameInitialize() {
  Services()->InitializeElements(GaugeRoot());
  if (ModuleGaugeWork.afterInitialize) ModuleGaugeWork.afterInitialize();
}

void FrameUpdate() { Services()->UpdateElements(GaugeRoot()); }

void FrameGenerate(uint32_t phase) { Services()->GenerateElements(GaugeRoot(), phase); }

void FrameDraw() { Services()->DrawElements(GaugeRoot()); }

void FrameKill() {
  if (ModuleGaugeWork.beforeKill) ModuleGaugeWork.beforeKill();
  Services()->UnregisterMouseAreas(ModuleMouseAreas, &ModuleGaugeHeader);
  Services()->KillElements(GaugeRoot());
}
