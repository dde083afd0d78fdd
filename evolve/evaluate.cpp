#include "evolve/evaluate.h"

#include <algorithm>

#include "arena/game.h"
#include "arena/rounds.h"
#include "engine/loader.h"

namespace kvirlan {

std::uint64_t EvaluateGeneration(const TEvolveSettings& Settings, std::uint32_t Generation,
                                 const std::vector<TIslandPopulation>& Islands,
                                 const std::vector<TProgramRec>& Opponents, const TGameState& Field,
                                 unsigned Jobs, std::uint64_t Done,
                                 const std::function<void(std::uint64_t Rounds)>& Progress,
                                 const std::function<bool()>& Stop, std::uint64_t* Begun) {
    // Evaluation e is member e / O of the list below against opponent e % O.
    struct TCandidate {
        int Island;
        int Slot;
        TMember* Member;
        TProgramRec Program; // as loaded into slot 1
    };
    std::vector<TCandidate> Candidates;
    for (const TIslandPopulation& Island : Islands)
        for (std::size_t Slot = 0; Slot < Island.Population->size(); ++Slot) {
            TMember& Member = (*Island.Population)[Slot];
            Member.Results.resize(Opponents.size());
            Candidates.push_back({Island.Island, static_cast<int>(Slot), &Member,
                                  ProgramInSlot(GenomeText(MemberName(Member), Member.Genome), 1)});
        }
    const std::uint64_t OpponentCount = Opponents.size();
    const std::uint64_t Total = Candidates.size() * OpponentCount;
    const std::uint64_t Rounds = Settings.Rounds;
    auto ResultOf = [&](std::uint64_t e) -> TTally& {
        return Candidates[static_cast<std::size_t>(e / OpponentCount)]
            .Member->Results[static_cast<std::size_t>(e % OpponentCount)];
    };
    // The rounds already played: every round of the first Done evaluations,
    // and the first Before of the next.
    const std::uint64_t Before = Begun && Done < Total ? std::min(*Begun, Rounds - 1) : 0;
    const std::uint64_t First = Done * Rounds + Before;
    for (std::uint64_t e = Done + (Before > 0 ? 1 : 0); e < Total; ++e)
        ResultOf(e) = TTally{};

    std::uint64_t Complete = Done;
    std::uint64_t Kept = Before;
    if (Done < Total) {
        const std::uint64_t Played = PlayRounds(
            Field, Total * Rounds - First, Jobs,
            [&](TGameState& S, std::uint64_t t) {
                t += First;
                const std::uint64_t e = t / Rounds;
                const TCandidate& Candidate =
                    Candidates[static_cast<std::size_t>(e / OpponentCount)];
                const auto Opponent = static_cast<std::size_t>(e % OpponentCount);
                StartRound(S, Field, {&Candidate.Program, &Opponents[Opponent]});
                return RoundSeed(EvaluationSeed(Settings, Generation, Candidate.Island,
                                                Candidate.Slot, static_cast<int>(Opponent) + 1),
                                 static_cast<std::uint32_t>(t % Rounds));
            },
            [&](std::uint64_t t, const TRoundResult& Round) {
                TTally& Tally = ResultOf((First + t) / Rounds);
                if (Round.Winner == 1) {
                    ++Tally.Wins;
                    Tally.WinCycles += static_cast<std::uint64_t>(Round.Cycles);
                } else {
                    ++(Round.Winner == 2 ? Tally.Losses : Tally.Draws);
                }
            },
            Progress, Stop);
        Complete = (First + Played) / Rounds;
        Kept = (First + Played) % Rounds;
        // An evaluation cut short by a stop keeps its rounds where the caller
        // takes them (Begun), and is played again in full where not.
        if (!Begun)
            Kept = 0;
        for (std::uint64_t e = Complete + (Kept > 0 ? 1 : 0); e < Total; ++e)
            ResultOf(e) = TTally{};
    }
    if (Begun)
        *Begun = Complete < Total ? Kept : 0;
    for (std::size_t c = 0; c < Candidates.size(); ++c) {
        TMember& Member = *Candidates[c].Member;
        Member.Score = 0;
        if ((c + 1) * OpponentCount <= Complete)
            for (const TTally& Tally : Member.Results)
                Member.Score += TallyScore(Tally);
    }
    return Complete;
}

} // namespace kvirlan
