// Bash completion for kvirlan-arena: the commands, their options, and the
// files they take (program files, a picture, a folder). It is made from the
// tool's own option parser when the tool is built, so that it offers what
// the tool accepts and nothing else, whatever command is added.
#pragma once

#include <string>

namespace kvirlan {

// The completion script: a function and the `complete` line that binds it
// to kvirlan-arena.
std::string BashCompletion();

} // namespace kvirlan
