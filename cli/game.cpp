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
    while (Host.CycleTimerEnabled && S.CycleCount < CycleLimit) {
        if (Observer)
            StepCycle(S, Host, *Observer);
        else
            StepCycle(S, Host);
        if (AfterCycle)
            AfterCycle(S);
    }
}

void PlayWithSnapshots(TGameState& S, std::uint32_t Seed, std::int32_t CycleLimit,
                       std::int32_t Every, const std::function<void(const TGameState&)>& Snapshot) {
    bool FinalSeen = false;
    PlayTimedGame(S, Seed, CycleLimit, [&](const TGameState& State) {
        FinalSeen = Every > 0 && State.CycleCount % Every == 0;
        if (FinalSeen)
            Snapshot(State);
    });
    if (!FinalSeen)
        Snapshot(S);
}

TRoundResult PlayTournament(TGameState& S, std::uint32_t Seed, TTournamentOutcome* Outcome) {
    TArenaHost Host;
    S.FixedSeed = Seed;
    const TTournamentOutcome Ended = RunTournament(S, Host).value_or(TTournamentOutcome{});
    if (Outcome)
        *Outcome = Ended;
    return TRoundResult{Ended.Winner, Ended.CycleCount};
}

} // namespace kvirlan
