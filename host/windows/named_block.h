// The shared instrument block "KBX57" as a sibling instrument opens it: a named file mapping.
#pragma once

#include <memory>
#include <string>

#include "host/core/shared_block.h"

namespace panel::windows {

// Creates or opens the mapping; throws Error naming the block and the system's error code.
std::unique_ptr<SharedBlock> OpenNamedBlock(const std::string& name = "KBX57");

}  // namespace panel::windows
