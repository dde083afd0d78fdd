// The hill command: the hill (arena/hill.h) of the files given, and its
// ranking as a table or as JSON.
#pragma once

#include <string>

#include "arena/hill.h"
#include "cli/command.h"

namespace kvirlan {

// The readable ranking, the pair-by-pair matrix and the pairs' seeds, the
// entries' files beside their names where names repeat. Ends with a line
// end.
void AppendHillTable(std::string& Out, const THillResult& Hill);

// The same as one line of JSON, without its line end.
void AppendHillObject(std::string& Out, const THillResult& Hill);

TRun DefineHill(TCommandLine& Line);

} // namespace kvirlan
