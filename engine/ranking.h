// The scoreboard's order: which program stands in which row while a game
// runs. The window draws its table in this order and the arena tool prints
// its scoreboard in it, so both rank alike.
#pragma once

#include <cstdint>

#include "records.h"

namespace kvirlan {

// Rows 1..ProgramCount of the ranked table: Order[r] is the program shown in
// row r (rows beyond hold 0). Programs with more living processes come
// first; equal counts keep the order that the game's exchange pass leaves
// them in, which is not always load order: counts (2, 2, 1) give rows 2, 1, 3.
TIndexed<int, 1, MaxPrograms>
RankPrograms(const TIndexed<std::int32_t, 1, MaxPrograms>& ProcessCount, int ProgramCount);

} // namespace kvirlan
