/*
 * Plays games on a state whose programs are already loaded: each call writes its seed into the
 * state and makes a new host before the engine starts.
 */
#include "cli/game.h"

namespace kvirlan {

std::optional<TLoadFailure> LoadPrograms(TGameState& S, const std::vector<std::string>& Paths) {
    for (const std::string& Path : Paths) {
        if (const std::optional<std::string> Error = LoadProgram(S, Path))
            return TLoadFailure{Path, *Error};
    }
    return std::nullopt;
}

void PlayTimedGame(TGameState& S, std::uint32_t Seed, std::int32_t CycleLimit,
                   const std::function<void(const TGameState&)>& AfterCycle,
                   TMachineObserver* Observer) {
    TArenaHost Host;
    S.FixedSeed = Seed;
    StartGame(S, Host);
    // A new host has its timer flag false, so the loop is entered only if StartGame switches it
    // on. Both conditions are tested before a step, so no cycle begins once CycleCount has reached
    // the limit.
    while (Host.CycleTimerEnabled && S.CycleCount < CycleLimit) {
        if (Observer)
            StepCycle(S, Host, *Observer);
        else
            StepCycle(S, Host);
        if (AfterCycle)
            AfterCycle(S);
    }
}

TRoundResult PlayTournament(TGameState& S, std::uint32_t Seed, TTournamentOutcome* Outcome,
                            TRepeatMemory* Memory) {
    TArenaHost Host;
    S.FixedSeed = Seed;
    // When RunTournament returns no outcome, a default one takes its place, so the caller gets a
    // result either way.
    const TTournamentOutcome Ended =
        (Memory ? RunTournament(S, Host, *Memory) : RunTournament(S, Host))
            .value_or(TTournamentOutcome{});
    if (Outcome)
        *Outcome = Ended;
    return TRoundResult{Ended.Winner, Ended.CycleCount};
}

} // namespace kvirlan
