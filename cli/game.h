// Running games without a window. The arena tool calls the engine as the
// window does (LoadProgram, StartGame, StepCycle, RunTournament); of the
// engine's requests to the window only the cycle timer matters here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace kvirlan {

// The window's side of the engine, without a window: no timers and no
// drawing. A game runs while the winner test has not switched its cycle
// timer off.
class TArenaHost final : public EngineHost {
  public:
    void RequestRedraw() override {}
    void SetCycleTimerEnabled(bool Enabled) override { CycleTimerEnabled = Enabled; }
    void SetSecondsTimerEnabled(bool) override {}
    void SetGameTypeVisible(bool) override {}

    bool CycleTimerEnabled = false;
};

// A program file that could not be loaded, and why.
struct TLoadFailure {
    std::string Path;
    std::string Message;
};

// Loads the files in order into slots ProgramCount + 1, ...; stops at the
// first that fails. The caller makes sure they fit into the 15 slots.
std::optional<TLoadFailure> LoadPrograms(TGameState& S, const std::vector<std::string>& Paths);

// A timer-driven game as the window runs it: StartGame with the generator
// seeded by Seed, then StepCycle while the cycle timer is still enabled and
// CycleCount < CycleLimit. AfterCycle, when given, sees the state after every
// cycle; Observer, when given, hears every instruction executed.
void PlayTimedGame(TGameState& S, std::uint32_t Seed, std::int32_t CycleLimit,
                   const std::function<void(const TGameState&)>& AfterCycle = {},
                   TMachineObserver* Observer = nullptr);

// One round of a tournament: its winner (0 for a draw) and the cycle count of
// its final picture, k - 1 for a win found in cycle k, 50000 for a draw.
struct TRoundResult {
    std::uint8_t Winner = 0;
    std::int32_t Cycles = 0;
};

// One tournament on the loaded programs (at least two), its game start
// seeded by Seed. Outcome, when given, receives how it ended, with the
// figures of its final picture. Memory, when given, is where it keeps the
// states it looks for a repeat among (RunTournament); one per thread that
// plays round after round spares every round its allocation.
TRoundResult PlayTournament(TGameState& S, std::uint32_t Seed,
                            TTournamentOutcome* Outcome = nullptr, TRepeatMemory* Memory = nullptr);

} // namespace kvirlan
