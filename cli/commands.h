// The table of kvirlan-arena's commands, in the order in which the tool's
// help lists them.
#pragma once

#include <span>

#include "cli/command.h"

namespace kvirlan {

std::span<const TCommand> Commands();

} // namespace kvirlan
