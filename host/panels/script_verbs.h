// SPDX-License-Identifier: MIT
// The script lines that bring a panel file onto the panel and drive its windows.
#pragma once

#include <memory>

#include "host/core/script.h"
#include "host/panels/panel_layout.h"

namespace panel::panels {

// What the panel lines of one script share: the panel file loaded and how its windows are drawn.
struct PanelScripting {
  std::unique_ptr<PanelLayout> layout;
  DrawOptions draw;
};

// Adds to `extensions`:
//   panel PATH/panel.cfg                   loads a whole panel
//   click window W X Y | click placed P X Y   a click at a window pixel / in a placed box
//   drag window W X Y [X Y]... | drag placed P X Y [X Y]...
//   png window W FILE                      the whole window as the simulator shows it
//   png FILE                               the first visible window (after a panel line)
//   outside 0xRRGGBB | outside FILE.png    what the background's pure black shows
//   sampling bilinear | nearest            how placed gauges are scaled
// W is a window's number, ident or title; P is W:NN (gaugeNN of that window) or a gauge name.
// The panel's gauges answer to their names in the lines of every gauge (expect, click, drag, png).
// Paths start from the script's folder; a picture's from the folder its outputs go to.
void AddPanelVerbs(ScriptExtensions& extensions, Panel& panel,
                   std::shared_ptr<PanelScripting> scripting);

}  // namespace panel::panels
