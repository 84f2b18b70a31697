// The shared instrument block "KBX57" opened by the viewer as a sibling instrument would, so the
// inspector shows and changes the very words the attitude director reads.
#pragma once

#include <memory>
#include <string>

#include "host/core/shared_block.h"

namespace panel::viewer {

// Opens (creating it zero-filled when no instrument has it open) the named block through the
// platform layer's file mapping. Throws panel::Error saying what failed.
std::unique_ptr<SharedBlock> OpenNamedBlock(const std::string& name = "KBX57");

}  // namespace panel::viewer
