// The benchmark scenes and their registration: drawing one attitude director frame ours and
// pixman's way.
#pragma once

#include <string>

#include "host/render/scene.h"

namespace panel::bench {

// A scene without its texts, which both sides leave out.
GaugeScene WithoutTexts(const GaugeScene& scene);

// Registers "<prefix>/Ours", "<prefix>/OursGeneric" and "<prefix>/Pixman" for one scene, which
// must outlive the benchmark run.
void RegisterFrameBenchmarks(const std::string& prefix, const GaugeScene& scene);

// The real module's benchmarks, when the host core and the module are built; false otherwise.
bool RegisterModuleBenchmarks();

}  // namespace panel::bench
