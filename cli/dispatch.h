// kvirlan-arena's command line: the command named by the first argument, its
// options read by the tool's rules, and the command run; or the usage on a
// mistake.
#pragma once

#include "cli/command.h"

namespace kvirlan {

// Runs the command line of the tool; its exit status.
int ArenaMain(int argc, char** argv, const TToolParts& Parts);

} // namespace kvirlan
