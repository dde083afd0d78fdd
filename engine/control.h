// Game control: starting, stepping, ending and clearing games, and the
// tournament, which computes a whole game at once.
#pragma once

#include "records.h"

namespace kvirlan {

// A tournament that has not found its winner after this many completed
// cycles is a draw.
constexpr int TournamentCycleLimit = 50000;

// What the engine asks of the window that runs it. Each operation takes effect
// before it returns. The engine never draws and never touches a control.
class EngineHost {
  public:
    virtual ~EngineHost() = default;
    virtual void RequestRedraw() = 0;
    virtual void SetCycleTimerEnabled(bool Enabled) = 0;
    virtual void SetSecondsTimerEnabled(bool Enabled) = 0;
    virtual void SetGameTypeVisible(bool Visible) = 0;
};

// Starts a new game (or restarts the running one): one process per loaded
// program on a random free cell, facing a random direction. Inside a
// tournament it prepares the tournament's game instead of a timer-driven one.
void StartGame(TGameState& S, EngineHost& Host);

// One cycle: a sweep, the winner test, the cycle counter, a redraw.
void StepCycle(TGameState& S, EngineHost& Host);

// The winner test at the end of a cycle. Returns true when it ended a
// tournament (the cycle is then not counted).
bool CheckForWinner(TGameState& S, EngineHost& Host);

// Stops the running game; when no game runs, also forgets the loaded programs.
void ClearList(TGameState& S, EngineHost& Host);

// Computes a tournament to its end: a winner, or a draw after
// TournamentCycleLimit cycles. Needs at least two programs.
void RunTournament(TGameState& S, EngineHost& Host);

} // namespace kvirlan
