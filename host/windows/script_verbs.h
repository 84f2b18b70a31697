// SPDX-License-Identifier: MIT
// What panelhost.exe adds to the script language, for runs that meet real time and other
// processes:
//   sleep SECONDS          wait in real time (a sound plays out meanwhile); no pass
//   signal FILE            create FILE (empty), telling another process this point is reached
//   await FILE SECONDS     wait until FILE exists; the run stops with an error after SECONDS
#pragma once

#include "host/core/script.h"

namespace panel::windows {

ScriptExtensions RealTimeVerbs();

}  // namespace panel::windows
