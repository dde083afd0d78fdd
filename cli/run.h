// The run command: a timer-driven game replayed exactly, and its state as
// one line of JSON, the state object (docs/arena.md), after the game or after
// every few cycles of it. The format is compared byte for byte, so it is
// written by hand: compact, keys in their fixed order.
#pragma once

#include <string>

#include "cli/command.h"
#include "engine/records.h"

namespace kvirlan {

// The state object, one line without its line end: the counters and flags,
// slots 1..ProgramCount, and every occupied cell of the square in use, row by
// row from the top.
void AppendStateObject(std::string& Out, const TGameState& S);

TRun DefineRun(TCommandLine& Line);

} // namespace kvirlan
