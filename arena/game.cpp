/*
 * Plays games to their end without a window, on a state the caller owns and has filled with
 * programs. Programs enter that state either from files or as records stored once and copied into
 * slots round after round. Timed games and snapshot games share one loop that steps the engine
 * until its host's cycle timer is off, the cycle limit is reached or the caller stops it, while
 * tournaments leave the stepping to RunTournament.
 */
#include "arena/game.h"

#include <memory>

namespace kvirlan {

// StoreProgram fills the slot after ProgramCount, so for Slot 3 the count is set to 2 and the
// record is read back from Programs[3].
TProgramRec ProgramInSlot(const TProgramText& Text, int Slot) {
    auto S = std::make_unique<TGameState>();
    S->ProgramCount = static_cast<std::uint8_t>(Slot - 1);
    StoreProgram(*S, Text);
    return S->Programs[Slot];
}

// Each record must have been made for the slot it lands in, since its colour depends on it: if
// Start holds one program, the first record goes to slot 2 and the next to 3.
void StartRound(TGameState& S, const TGameState& Start,
                std::initializer_list<const TProgramRec*> Programs) {
    RestoreState(S, Start);
    for (const TProgramRec* Program : Programs) {
        const int k = S.ProgramCount + 1;
        S.Programs[k] = *Program;
        S.ProcessCount[k] = 0;
        S.ProgramCount = static_cast<std::uint8_t>(k);
    }
}

std::optional<TLoadFailure> LoadPrograms(TGameState& S, const std::vector<std::string>& Paths,
                                         std::vector<TProgramText>* Texts) {
    for (const std::string& Path : Paths) {
        // What LoadProgram does, keeping the text read.
        TReadResult File = ReadProgramFile(Path);
        // Programs stored before the failing file stay in S, and their texts in Texts.
        if (File.Error)
            return TLoadFailure{Path, *File.Error};
        StoreProgram(S, File.Text);
        if (Texts)
            Texts->push_back(std::move(File.Text));
    }
    return std::nullopt;
}

namespace {

// PlayTimedGame, with Started (when given) seeing the state right after the
// game start. Returns false when Stop ended the game.
bool PlayTimedGameFrom(TGameState& S, std::uint32_t Seed, std::int32_t CycleLimit,
                       const std::function<void(const TGameState&)>& Started,
                       const std::function<void(const TGameState&)>& AfterCycle,
                       TMachineObserver* Observer, const std::function<bool()>& Stop) {
    TArenaHost Host;
    S.FixedSeed = Seed;
    StartGame(S, Host);
    if (Started)
        Started(S);
    // The host begins with its timer off, so no cycle is played unless StartGame switches it on.
    while (Host.CycleTimerEnabled && S.CycleCount < CycleLimit) {
        if (Stop && Stop())
            return false;
        if (Observer)
            StepCycle(S, Host, *Observer);
        else
            StepCycle(S, Host);
        if (AfterCycle)
            AfterCycle(S);
    }
    return true;
}

} // namespace

void PlayTimedGame(TGameState& S, std::uint32_t Seed, std::int32_t CycleLimit,
                   const std::function<void(const TGameState&)>& AfterCycle,
                   TMachineObserver* Observer, const std::function<bool()>& Stop) {
    PlayTimedGameFrom(S, Seed, CycleLimit, {}, AfterCycle, Observer, Stop);
}

void PlayWithSnapshots(TGameState& S, std::uint32_t Seed, std::int32_t CycleLimit,
                       std::int32_t Every, const std::function<void(const TGameState&)>& Snapshot,
                       TFirstSnapshot First, const std::function<bool()>& Stop) {
    bool FinalSeen = false;
    std::function<void(const TGameState&)> Started;
    if (First == TFirstSnapshot::GameStart)
        Started = [&](const TGameState& State) {
            Snapshot(State);
            FinalSeen = true; // a game that plays no cycle ends where it started
        };
    const bool Played = PlayTimedGameFrom(
        S, Seed, CycleLimit, Started,
        [&](const TGameState& State) {
            // Overwritten after every cycle, so at the end it tells whether the last state was
            // shown: with Every 10 and a last count of 25, snapshots come at 10 and 20, and 25 is
            // left for the final one. Testing Every first avoids a division by zero.
            FinalSeen = Every > 0 && State.CycleCount % Every == 0;
            if (FinalSeen)
                Snapshot(State);
        },
        nullptr, Stop);
    // Stop is asked again because the loop does not ask it after its last cycle.
    if (Played && !FinalSeen && !(Stop && Stop()))
        Snapshot(S);
}

TRoundResult PlayTournament(TGameState& S, std::uint32_t Seed, TTournamentOutcome* Outcome,
                            TRepeatMemory* Memory) {
    TArenaHost Host;
    S.FixedSeed = Seed;
    // An empty result becomes a default outcome, so Outcome is written either way.
    const TTournamentOutcome Ended =
        (Memory ? RunTournament(S, Host, *Memory) : RunTournament(S, Host))
            .value_or(TTournamentOutcome{});
    if (Outcome)
        *Outcome = Ended;
    return TRoundResult{Ended.Winner, Ended.CycleCount};
}

} // namespace kvirlan
