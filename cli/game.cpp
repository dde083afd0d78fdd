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
                   const std::function<void(const TGameState&)>& AfterCycle) {
    TArenaHost Host(S);
    S.FixedSeed = Seed;
    StartGame(S, Host);
    while (Host.CycleTimerEnabled && S.CycleCount < CycleLimit) {
        StepCycle(S, Host);
        if (AfterCycle)
            AfterCycle(S);
    }
}

TRoundResult PlayTournament(TGameState& S, std::uint32_t Seed,
                            const std::function<void(const TGameState&)>& FinalPicture) {
    TArenaHost Host(S);
    Host.Redrawn = FinalPicture;
    S.FixedSeed = Seed;
    RunTournament(S, Host);
    return TRoundResult{S.DrawResult ? std::uint8_t{0} : S.Winner, Host.RedrawCycle};
}

} // namespace kvirlan
