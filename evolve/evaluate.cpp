#include "evolve/evaluate.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "arena/game.h"
#include "arena/hill.h"
#include "arena/rounds.h"
#include "engine/loader.h"

namespace kvirlan {

std::uint64_t EvaluateGeneration(const TEvolveSettings& Settings, std::uint32_t Generation,
                                 const std::vector<TIslandPopulation>& Islands,
                                 const std::vector<TProgramRec>& Opponents, const TGameState& Field,
                                 unsigned Jobs, std::uint64_t Done,
                                 const std::function<void(std::uint64_t Rounds)>& Progress,
                                 const std::function<bool()>& Stop, std::uint64_t* RoundsPlayed) {
    std::uint64_t PlayedHere = 0;
    auto Count = [&](std::uint64_t Complete) {
        if (RoundsPlayed)
            *RoundsPlayed = PlayedHere;
        return Complete;
    };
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
    auto Setup = [&](TGameState& S, const TCandidate& Candidate, std::size_t Opponent,
                     std::uint64_t Round) {
        StartRound(S, Field, {&Candidate.Program, &Opponents[Opponent]});
        return RoundSeed(EvaluationSeed(Settings, Generation, Candidate.Island, Candidate.Slot,
                                        static_cast<int>(Opponent) + 1),
                         static_cast<std::uint32_t>(Round));
    };
    auto Tell = [](TTally& Tally, const TRoundResult& Round) {
        if (Round.Winner == 1) {
            ++Tally.Wins;
            Tally.WinCycles += static_cast<std::uint64_t>(Round.Cycles);
        } else {
            ++(Round.Winner == 2 ? Tally.Losses : Tally.Draws);
        }
    };
    auto Scored = [&](std::uint64_t Complete) {
        for (std::size_t c = 0; c < Candidates.size(); ++c) {
            TMember& Member = *Candidates[c].Member;
            Member.Score = 0;
            if (Settings.Race ? Complete == Total : (c + 1) * OpponentCount <= Complete)
                for (const TTally& Tally : Member.Results)
                    Member.Score += TallyScore(Tally);
        }
        return Complete;
    };
    if (Settings.Race) {
        // Racing: the evaluations go in the blocks of RacingOrder, the
        // elite's first, then the others' opponent by opponent. After each
        // block, a program whose score could no longer reach that of the
        // last of its island's elite so far, even winning every round
        // still to come, stops: its evaluations after are not played, and
        // it keeps the score it has. Which programs stop follows from the
        // results alone, never from their timing.
        const std::uint64_t Many = Candidates.size();
        const std::vector<TRacedEvaluation> Order =
            RacingOrder(Settings, static_cast<std::uint64_t>(Islands.size()));
        auto ResultAt = [&](std::uint64_t e) -> TTally& {
            return Candidates[static_cast<std::size_t>(Order[static_cast<std::size_t>(e)].Program)]
                .Member
                ->Results[static_cast<std::size_t>(Order[static_cast<std::size_t>(e)].Opponent)];
        };
        for (std::uint64_t e = Done; e < Total; ++e)
            ResultAt(e) = TTally{};
        const std::uint64_t Most = WinPoints * Rounds;
        const auto PerIsland = static_cast<std::uint64_t>(Settings.Population);
        std::vector<std::uint64_t> Partial(Many, 0), Remaining(Many, OpponentCount);
        std::vector<bool> Out(Many, false);
        auto Decide = [&] {
            for (std::uint64_t First = 0; First < Many; First += PerIsland) {
                std::vector<std::uint64_t> Scores(Partial.begin() + static_cast<long>(First),
                                                  Partial.begin() +
                                                      static_cast<long>(First + PerIsland));
                const auto Place = static_cast<std::size_t>(std::clamp<std::uint64_t>(
                    static_cast<std::uint64_t>(Settings.Elite), 1, PerIsland));
                std::nth_element(Scores.begin(), Scores.begin() + static_cast<long>(Place - 1),
                                 Scores.end(), std::greater<>());
                const std::uint64_t Threshold = Scores[Place - 1];
                for (std::uint64_t c = First; c < First + PerIsland; ++c)
                    if (Partial[c] + Remaining[c] * Most < Threshold)
                        Out[c] = true;
            }
        };
        std::uint64_t Start = 0;
        while (Start < Total) {
            std::uint64_t End = Start;
            while (End < Total && Order[End].Block == Order[Start].Block)
                ++End;
            std::vector<std::uint64_t> Playing;
            for (std::uint64_t e = Start; e < End; ++e)
                if (e >= Done && !Out[Order[e].Program])
                    Playing.push_back(e);
            std::uint64_t Played = 0;
            if (!Playing.empty() && !(Stop && Stop()))
                Played = PlayRounds(
                    Field, Playing.size() * Rounds, Jobs,
                    [&](TGameState& S, std::uint64_t t) {
                        const TRacedEvaluation& E =
                            Order[Playing[static_cast<std::size_t>(t / Rounds)]];
                        return Setup(S, Candidates[static_cast<std::size_t>(E.Program)],
                                     static_cast<std::size_t>(E.Opponent), t % Rounds);
                    },
                    [&](std::uint64_t t, const TRoundResult& Round) {
                        Tell(ResultAt(Playing[static_cast<std::size_t>(t / Rounds)]), Round);
                    },
                    Progress
                        ? std::function<void(std::uint64_t)>(
                              [&, Before = PlayedHere](std::uint64_t n) { Progress(Before + n); })
                        : std::function<void(std::uint64_t)>(),
                    Stop);
            PlayedHere += Played;
            const std::uint64_t Whole = Played / Rounds;
            if (Whole < Playing.size()) {
                // Stopped: the evaluations before the first unfinished one
                // are kept (those skipped among them too), the rest is
                // played again.
                const std::uint64_t Complete =
                    std::max(Done, Playing[static_cast<std::size_t>(Whole)]);
                for (std::uint64_t e = Complete; e < Total; ++e)
                    ResultAt(e) = TTally{};
                return Count(Scored(Complete));
            }
            for (std::uint64_t e = Start; e < End; ++e) {
                Partial[Order[e].Program] += TallyScore(ResultAt(e));
                --Remaining[Order[e].Program];
            }
            Decide();
            Start = End;
        }
        return Count(Scored(Total));
    }
    auto ResultOf = [&](std::uint64_t e) -> TTally& {
        return Candidates[static_cast<std::size_t>(e / OpponentCount)]
            .Member->Results[static_cast<std::size_t>(e % OpponentCount)];
    };
    for (std::uint64_t e = Done; e < Total; ++e)
        ResultOf(e) = TTally{};

    std::uint64_t Complete = Done;
    if (Done < Total) {
        const std::uint64_t Played = PlayRounds(
            Field, (Total - Done) * Rounds, Jobs,
            [&](TGameState& S, std::uint64_t t) {
                const std::uint64_t e = Done + t / Rounds;
                return Setup(S, Candidates[static_cast<std::size_t>(e / OpponentCount)],
                             static_cast<std::size_t>(e % OpponentCount), t % Rounds);
            },
            [&](std::uint64_t t, const TRoundResult& Round) {
                Tell(ResultOf(Done + t / Rounds), Round);
            },
            Progress, Stop);
        PlayedHere += Played;
        Complete = Done + Played / Rounds;
        // An evaluation cut short by a stop is played again in full.
        for (std::uint64_t e = Complete; e < Total; ++e)
            ResultOf(e) = TTally{};
    }
    return Count(Scored(Complete));
}

} // namespace kvirlan
