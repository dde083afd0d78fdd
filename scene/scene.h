// The window picture.
#pragma once

#include <QImage>

#include <cstdint>

#include "engine/control.h"
#include "engine/records.h"

namespace kvirlan {

// Draws the whole window picture from the game state into BackBuffer (whose
// size is BufferWidth x BufferHeight): background, button row, board, cells,
// scoreboard, credits and counters, and the result panel. It only reads the
// state. The window copies the finished picture to the screen in one piece;
// the arena tool writes it to a file.
void DrawScene(QImage& BackBuffer, const TGameState& S);

// The two figures of the counters, which the result panel repeats.
struct TShownCounters {
    std::int32_t ElapsedSeconds = 0;
    std::int32_t CycleCount = 0;
};

// The figures that a tournament's final picture showed. A tournament sets
// its counters back to zero once that picture is drawn; its result panel
// goes on showing these for as long as it is up.
constexpr TShownCounters CountersOf(const TTournamentOutcome& Outcome) {
    return {Outcome.ElapsedSeconds, Outcome.CycleCount};
}

// The same picture, with Counters in place of the state's own counters.
void DrawScene(QImage& BackBuffer, const TGameState& S, const TShownCounters& Counters);

} // namespace kvirlan
