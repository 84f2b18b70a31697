// Where panelhost finds its gauges, its simulator folder and its shared files: relative to the
// running program, in an installed tree or in a build tree, so either can be moved.
#pragma once

#include <filesystem>

namespace panel {

// The folder of the running program; empty when the system does not say.
std::filesystem::path ProgramFolder();

// The gauge modules that ship with this panelhost: PREFIX/lib/panelhost when installed, the
// build's gauges/ folder in a build tree.
std::filesystem::path GaugeFolder();

// The folder the modules run in, holding Sound/Vexo_Click1.wav: PREFIX/share/panelhost/sim when
// installed, the build's top folder in a build tree.
std::filesystem::path SimulatorFolder();

// The demo, the FlightGear protocols and the example scripts: PREFIX/share/panelhost when
// installed; in a build tree the build's share/panelhost, which links to the sources' share/.
std::filesystem::path ShareFolder();

}  // namespace panel
