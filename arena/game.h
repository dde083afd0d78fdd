// Running games without a window. The arena tool calls the engine as the
// window does (LoadProgram, StartGame, StepCycle, RunTournament); of the
// engine's requests to the window only the cycle timer matters here.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/loader.h"

namespace kvirlan {

// The window's side of the engine, without a window: no timers and no
// drawing. A game runs while the winner test has not switched its cycle
// timer off.
class TArenaHost final : public EngineHost {
  public:
    void RequestRedraw() override {}
    void SetCycleTimerEnabled(bool Enabled) override { CycleTimerEnabled = Enabled; }
    void SetSecondsTimerEnabled(bool) override {}
    void ShowFieldSizeChoice(bool) override {}

    bool CycleTimerEnabled = false;
};

// A program file that could not be loaded, and why.
struct TLoadFailure {
    std::string Path;
    std::string Message;
};

// Loads the files in order into slots ProgramCount + 1, ...; stops at the
// first that fails. The caller makes sure they fit into the 15 slots.
// Texts, when given, receives each file's text as the loader read it.
std::optional<TLoadFailure> LoadPrograms(TGameState& S, const std::vector<std::string>& Paths,
                                         std::vector<TProgramText>* Texts = nullptr);

// A program as the loader stores it into slot Slot (1..MaxPrograms) of a
// fresh state: the slot gives it its colour. A program stored once this way
// plays, in any number of rounds, exactly as its text loaded into that slot
// would.
TProgramRec ProgramInSlot(const TProgramText& Text, int Slot);

// Makes S the fresh state of a round: Start (a fresh state, with or without
// programs loaded) restored, which costs less than a copy (RestoreState),
// and Programs put into the slots after those Start holds, as ProgramInSlot
// stored them there, as if they had been loaded into it.
void StartRound(TGameState& S, const TGameState& Start,
                std::initializer_list<const TProgramRec*> Programs = {});

// A timer-driven game as the window runs it: StartGame with the generator
// seeded by Seed, then StepCycle while the cycle timer is still enabled and
// CycleCount < CycleLimit. AfterCycle, when given, sees the state after every
// cycle; Observer, when given, hears every instruction executed. Stop, when
// given, is asked after every cycle (and after the game start) whether the
// game is still wanted: once it says true, the game ends there (an output
// that can no longer be written has no use for more cycles).
void PlayTimedGame(TGameState& S, std::uint32_t Seed, std::int32_t CycleLimit,
                   const std::function<void(const TGameState&)>& AfterCycle = {},
                   TMachineObserver* Observer = nullptr, const std::function<bool()>& Stop = {});

// Which states a game shown while it runs begins with: the first after a
// cycle, or the start of the game, right after StartGame, before it.
enum class TFirstSnapshot { AfterACycle, GameStart };

// The same game, shown while it runs: Snapshot sees the start of the game
// when First asks for it, the state after every cycle whose CycleCount is a
// multiple of Every (none when Every is 0), then the final state unless it
// has just seen it. Stop as for PlayTimedGame, asked after every snapshot
// too: a game stopped takes no more snapshots, the final state's neither.
void PlayWithSnapshots(TGameState& S, std::uint32_t Seed, std::int32_t CycleLimit,
                       std::int32_t Every, const std::function<void(const TGameState&)>& Snapshot,
                       TFirstSnapshot First = TFirstSnapshot::AfterACycle,
                       const std::function<bool()>& Stop = {});

// A series of rounds from the base seed N plays round r with the seed
// (N + r) mod 2^32, so that a round can be replayed on its own with its seed,
// and a part of the series as a series of its own from its first round's.
constexpr std::uint32_t RoundSeed(std::uint32_t BaseSeed, std::uint64_t Round) {
    return static_cast<std::uint32_t>(BaseSeed + Round);
}

// One round of a tournament: its winner (0 for a draw) and the cycle count of
// its final picture, k - 1 for a win found in cycle k, TournamentCycleLimit for a draw.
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
