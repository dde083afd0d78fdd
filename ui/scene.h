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

}  // namespace kvirlan
