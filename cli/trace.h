// The trace command: a game told instruction by instruction, in the
// machine's own words (the engine's observer of the sweep), so that a
// program's author can follow why a process does what it does.
//
// Lines are numbered as in the program file, as check numbers them: the
// name is line 1, instruction line n is file line n + 1. A child's lines
// are numbered the same way, from its own code: its first line is line 2.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/command.h"
#include "engine/records.h"

namespace kvirlan {

struct TTraceOptions {
    std::int32_t From = 1; // the first cycle told
    int Only = 0;          // 0: every program's processes; else only program Only's
};

// Plays the game that PlayTimedGame plays with the same arguments, ending in
// the same state, and appends to Out one line for every instruction that a
// process executes in the cycles from Options.From on (a process that
// stalls is told once, when it first stalls there), then a last line with
// the outcome. Write, when given, is handed Out whenever it has grown large,
// to write it out and empty it.
void TraceGame(TGameState& S, std::uint32_t Seed, std::int32_t CycleLimit,
               const TTraceOptions& Options, std::string& Out,
               const std::function<void(std::string&)>& Write = {});

TRun DefineTrace(TCommandLine& Line);

} // namespace kvirlan
