// SPDX-License-Identifier: MIT
// The gauge module frame: the seven gauge routines, module entry and the exported records.
#pragma once

#include "frame/gauge.h"

#if defined(_WIN32)
#define GAUGE_EXPORT __declspec(dllexport)
#else
#define GAUGE_EXPORT __attribute__((visibility("default")))
#endif

// The three places where a gauge adds its own work to install, initialize and kill; a gauge that
// adds nothing leaves them null.
struct GaugeWork {
  void (*afterInstall)();     // after the mouse areas are registered
  void (*afterInitialize)();  // after InitializeElements
  void (*beforeKill)();       // first of all, while the mouse areas are still registered
};

// Defined by each module: its one gauge, that gauge's mouse-area list and its own work.
extern GaugeHeader ModuleGaugeHeader;
extern MouseArea ModuleMouseAreas[];
extern const GaugeWork ModuleGaugeWork;

extern "C" {
extern GAUGE_EXPORT ModuleLinkage Linkage;
extern GAUGE_EXPORT ImportTableRecord ImportTable;
}

// The service table as the host stored it; read anew at every service call, never cached.
inline HostServiceTable* Services() { return ImportTable.entries[0].serviceTable; }

ElementHeader* GaugeRoot();

void FrameQuery();
void FrameInstall(uint32_t resourceHandle);
void FrameInitialize();
void FrameUpdate();
void FrameGenerate(uint32_t phase);
void FrameDraw();
void FrameKill();

void ModuleInit();
void ModuleDeinit();

// The library entry routine's work, shared by DllMain and the Linux build: success for every
// reason.
int32_t LibraryEntry(void* instance, uint32_t reason, void* reserved);

// A header initialiser that names the frame's routines, for a module's layout table.
#define GAUGE_HEADER_ROUTINES \
  FrameQuery, FrameInstall, FrameInitialize, FrameUpdate, FrameGenerate, FrameDraw, FrameKill
