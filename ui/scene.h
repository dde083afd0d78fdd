// The window picture.
#pragma once

#include <QImage>

#include "engine/records.h"

namespace kvirlan {

// Draws the whole window picture from the game state into BackBuffer (whose
// size is BufferWidth x BufferHeight): background, button row, board, cells,
// scoreboard, credits and counters, and the result panel. It only reads the
// state. The window copies the finished picture to the screen in one piece;
// the arena tool writes it to a file.
void DrawScene(QImage& BackBuffer, const TGameState& S);

// The scoreboard's order while a game runs: Order[r] is the program shown in
// row r, for r = 1..ProgramCount (rows beyond hold 0). Programs with more
// living processes come first; equal counts keep the order that the game's
// exchange pass leaves them in, which is not always load order.
TIndexed<int, 1, MaxPrograms>
RankPrograms(const TIndexed<std::int32_t, 1, MaxPrograms>& ProcessCount, int ProgramCount);

// The window's icon, compiled into the program with the scene's pictures.
inline constexpr const char* WindowIconResource = ":/kvirlan/icon.png";

} // namespace kvirlan
