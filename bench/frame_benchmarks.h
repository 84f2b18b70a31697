// SPDX-License-Identifier: MIT
// The benchmark scenes and their registration: drawing one attitude director frame ours and
// pixman's way.
#pragma once

#include <string>
#include <vector>

#include "host/render/scene.h"

namespace panel::bench {

// A scene without its texts, which both sides leave out.
GaugeScene WithoutTexts(const GaugeScene& scene);

// Registers "<prefix>/Ours", "<prefix>/OursGeneric" and "<prefix>/Pixman" for one scene, which
// must outlive the benchmark run.
void RegisterFrameBenchmarks(const std::string& prefix, const GaugeScene& scene);

// Registers only the fast path's draw of a scene.
void RegisterOursBenchmark(const std::string& name, const GaugeScene& scene);

// The real module's benchmarks, when the host core and the module are built; false otherwise.
// The many-gauge benchmarks get the modules' scenes besides the synthetic one.
bool RegisterModuleBenchmarks(const GaugeScene& synthetic);
// Kills the module's gauge while the platform layer it calls is still there: before main returns.
void ReleaseModuleBenchmarks();

// Panels of many gauges, copies of these scenes, each kept between frames as a front end keeps it.
void RegisterScaleBenchmarks(std::vector<GaugeScene> scenes);

// The example panel's main window composed from its gauges' pictures at 100 % and 200 %, ours
// and pixman's way; false when it cannot be loaded. Call before the module's benchmarks: the
// panel that draws the pictures is gone again when it returns.
bool RegisterWindowComposeBenchmarks();
void ReleaseWindowComposeBenchmarks();

// The module's callbacks alone on a copy of the module served by a minimal host; false when it
// cannot be loaded.
bool RegisterCallbackBenchmarks();
void ReleaseCallbackBenchmarks();

}  // namespace panel::bench
