// The invariants every game keeps between two events of the window (a press,
// a timer tick, a pick of the field size) and between two cycles, checked by
// the robustness tests, the window tests and the fuzzers. Each check gives
// what is broken, or an empty text.
#pragma once

#include <string>
#include <string_view>

#include "engine/control.h"
#include "engine/records.h"

namespace kvirlan::tests {

// What the state alone must show:
// - every occupied cell of the square in use has Owner 1..ProgramCount,
//   Dir 1..4, its program's colour and a Generation of 1..its program's
//   MaxGeneration, and no more than the cycles played allow (a child never
//   acts in the cycle that made it, so generations grow by at most one a
//   cycle);
// - every cell outside the square in use is free: the field size changes
//   only while no game runs, when the field is empty;
// - while a game is on (Running, or a tournament being computed) every
//   loaded program's ProcessCount equals its occupied cells; otherwise the
//   square is empty, as every end of a game (a clear, a tournament's end)
//   leaves it, while the counts go on showing the last game's figures.
std::string BrokenInvariant(const TGameState& S);

// MaxGeneration of every slot, as a state showed it.
using TGenerations = TIndexed<std::int32_t, 1, MaxPrograms>;
TGenerations GenerationsOf(const TGameState& S);

// MaxGeneration never falls: from Before to S no slot's is lower, unless a
// game was started in between (GameStarted), which sets every loaded
// program's to 1, from where it only rises.
std::string BrokenGenerationStep(const TGenerations& Before, const TGameState& S, bool GameStarted);

// How a tournament has ended: within TournamentCycleLimit cycles, a winner
// among the loaded programs (found in cycle k, shown with k - 1 cycles) or a
// draw after exactly TournamentCycleLimit; the state back out of the
// tournament with an empty field, the result panel up and its counters at
// zero.
std::string BrokenTournamentEnd(const TGameState& S, const TTournamentOutcome& Outcome);

// What the window holds beside the state, in each state of a game: the
// field-size choice is visible exactly while Running is false, and then both
// timers are off; a decided game's panel stops only the cycle timer; a game
// that runs or is paused has both timers on or both off. The choice's item
// (0 small, 1 large) is the field in use.
struct TWindowControls {
    bool CycleTimer = false;
    bool SecondsTimer = false;
    bool GameTypeVisible = true;
    int GameTypeIndex = 1;
};
std::string BrokenWindowState(const TGameState& S, const TWindowControls& Window);

// Text meant for a terminal or a JSON reader: valid UTF-8 (no overlong
// forms, no surrogates, nothing above U+10FFFF) without a control
// character (C0, DEL or C1); LineEnds allows line feeds.
std::string BrokenText(std::string_view Text, bool LineEnds = false);

} // namespace kvirlan::tests
