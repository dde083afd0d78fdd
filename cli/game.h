// Running games without a window. The arena tool calls the engine as the
// window does (LoadProgram, StartGame, StepCycle, RunTournament); what the
// window would do for the engine's requests, TArenaHost only remembers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace kvirlan {

// The window's side of the engine, without a window: no timers and no
// drawing, only what a caller needs to know afterwards.
class TArenaHost final : public EngineHost {
  public:
    explicit TArenaHost(const TGameState& S) : State(S) {}

    void RequestRedraw() override {
        RedrawCycle = State.CycleCount;
        ++Redraws;
        if (Redrawn)
            Redrawn(State);
    }
    void SetCycleTimerEnabled(bool Enabled) override { CycleTimerEnabled = Enabled; }
    void SetSecondsTimerEnabled(bool Enabled) override { SecondsTimerEnabled = Enabled; }
    void SetGameTypeVisible(bool Visible) override { GameTypeVisible = Visible; }

    bool CycleTimerEnabled = false;
    bool SecondsTimerEnabled = false;
    bool GameTypeVisible = true;
    // CycleCount as it was at the last redraw: for a tournament the count its
    // final picture shows, which RunTournament resets to 0 afterwards.
    std::int32_t RedrawCycle = 0;
    std::int64_t Redraws = 0;
    // Sees the state whenever the window would draw it.
    std::function<void(const TGameState&)> Redrawn;

  private:
    const TGameState& State;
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
// cycle.
void PlayTimedGame(TGameState& S, std::uint32_t Seed, std::int32_t CycleLimit,
                   const std::function<void(const TGameState&)>& AfterCycle = {});

// One round of a tournament: its winner (0 for a draw) and the cycle count of
// its final picture, k - 1 for a win found in cycle k, 50000 for a draw.
struct TRoundResult {
    std::uint8_t Winner = 0;
    std::int32_t Cycles = 0;
};

// One tournament on the loaded programs, its game start seeded by Seed.
// FinalPicture, when given, sees the state that the tournament's one picture
// is drawn from, before the counters go back to zero.
TRoundResult PlayTournament(TGameState& S, std::uint32_t Seed,
                            const std::function<void(const TGameState&)>& FinalPicture = {});

} // namespace kvirlan
