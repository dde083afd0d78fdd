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

// What DrawScene keeps from one picture to the next for whoever draws many
// of them (the window after every cycle): the part of the picture that only
// the picture's size, the field size and Running decide, drawn once for each
// of them. It is the background, the button row and the board, and between
// games the large board's dots: the first steps of every picture, which
// cost more than the rest of an idle picture put together.
class TSceneCache {
  public:
    TSceneCache() = default;

  private:
    friend void DrawScene(QImage&, const TGameState&, const TShownCounters&, TSceneCache&);
    struct TKey {
        int Width = 0, Height = 0;
        bool Running = false;
        int FieldMode = 0, FieldSize = 0, CellSize = 0;
        friend bool operator==(const TKey&, const TKey&) = default;
    };
    QImage Still; // the picture after those steps, for Key
    TKey Key;
};

// The same picture, from the still part that Cache holds (drawn first if it
// holds none for this size, field and Running): pixel for pixel the picture
// that DrawScene without a cache draws.
void DrawScene(QImage& BackBuffer, const TGameState& S, const TShownCounters& Counters,
               TSceneCache& Cache);

} // namespace kvirlan
