// Game control: starting, stepping, ending and clearing games, and the
// tournament, which computes a whole game at once.
#pragma once

#include <cstdint>
#include <optional>

#include "loader.h"
#include "machine.h"
#include "records.h"
#include "repeats.h"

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
    virtual void ShowFieldSizeChoice(bool Visible) = 0;
};

// Starts a new game (or restarts the running one): one process per loaded
// program on a random free cell, facing a random direction. Inside a
// tournament it prepares the tournament's game instead of a timer-driven one.
void StartGame(TGameState& S, EngineHost& Host);

// One cycle: a sweep, the winner test, the cycle counter, a redraw.
void StepCycle(TGameState& S, EngineHost& Host);

// The same cycle, its sweep telling Observer what every process did.
void StepCycle(TGameState& S, EngineHost& Host, TMachineObserver& Observer);

// The winner test at the end of a cycle. Returns true when it ended a
// tournament (the cycle is then not counted).
bool CheckForWinner(TGameState& S, EngineHost& Host);

// The player has seen the result: the panel comes down, and no further
// winner test is made until the next start, so a timer-driven game that was
// decided goes on cycling with the processes it has left.
void DismissResult(TGameState& S, EngineHost& Host);

// Stops the running game; when no game runs, also forgets the loaded programs.
void ClearList(TGameState& S, EngineHost& Host);

// How a tournament ended, with the figures of its one picture. Once the
// tournament has returned, the state's counters are back at zero, so
// whoever shows that picture again (the window while the result panel is
// up, a picture written by the arena tool) takes the figures from here.
struct TTournamentOutcome {
    std::uint8_t Winner = 0; // 0 after a draw
    bool Draw = false;
    // CycleCount and ElapsedSeconds as the final picture showed them: k - 1
    // cycles for a win found in cycle k, TournamentCycleLimit for a draw.
    std::int32_t CycleCount = 0;
    std::int32_t ElapsedSeconds = 0;
};

// Computes a tournament to its end: a winner, or a draw after
// TournamentCycleLimit cycles. Needs at least two programs; with fewer it
// changes nothing, draws nothing and has no outcome.
//
// A game that comes back to a state it has been in repeats itself to the
// limit; the tournament then moves on to the limit's place in the last
// period, by whole periods of its count or to a state it kept, plays only
// the cycles that are left, and ends exactly as playing on would end it
// (repeats.h). Memory keeps the states it looks for; whoever plays
// many tournaments keeps one and hands it to each, so that, once it has kept
// a state, no tournament allocates. Without it a tournament uses one that
// its thread keeps for all the tournaments it plays.
std::optional<TTournamentOutcome> RunTournament(TGameState& S, EngineHost& Host,
                                                TRepeatMemory& Memory);
std::optional<TTournamentOutcome> RunTournament(TGameState& S, EngineHost& Host);

// What a game can see of what came before it, which a fresh state (the
// arena tool's) does not hold. Storing Text into the next free slot keeps
// the code lines of the program the slot held before past the last line of
// its own, and a process runs on into them: whether it does. And a game
// start overwrites only the cells it places processes on, while a child
// takes over the registers and the code lines past its slice from the cell
// it is created in: whether the field holds anything there that a fresh
// field does not.
bool StoringKeepsOldLines(const TGameState& S, const TProgramText& Text);
bool FieldHoldsLeftovers(const TGameState& S);

// The same tournament with every cycle played and no repeat looked for:
// the game as the rules state it, which the shortcut must end exactly as,
// for whoever checks it (the tests).
struct TEveryCycle {};
std::optional<TTournamentOutcome> RunTournament(TGameState& S, EngineHost& Host, TEveryCycle);

} // namespace kvirlan
