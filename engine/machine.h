// The process machine: the rule book of the game.
#pragma once

#include "records.h"

namespace kvirlan {

// One sweep: every process on the field executes one instruction of its own
// code, row by row from the top, left to right within a row, and each effect
// changes the field at once.
void SweepField(TGameState& S);

// Marks every cell of the square in use free and changes nothing else in the
// cells: a child later created there finds the old registers and code.
void ClearField(TGameState& S);

} // namespace kvirlan
