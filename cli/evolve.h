// kvirlan-arena evolve: breeds programs that beat a set of opponents.
//
// A new run (--out DIR) reads the opponents and the programs to start from,
// keeps copies of them and its settings in DIR, and plays its generations;
// --resume DIR goes on with the run in DIR exactly where it stopped, or
// plays one island's epoch of it (--island, --epoch) as a task of a run
// shared out over many processes. docs/arena.md holds the contract,
// docs/evolve.md how to use it.
#pragma once

#include "cli/command.h"

namespace kvirlan {

TRun DefineEvolve(TCommandLine& Line);

} // namespace kvirlan
