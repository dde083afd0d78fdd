// The check command: every warning and note of each file, as
// FILE:LINE: warning: TEXT (the checker, arena/checker.h).
#pragma once

#include "cli/command.h"

namespace kvirlan {

TRun DefineCheck(TCommandLine& Line);

} // namespace kvirlan
