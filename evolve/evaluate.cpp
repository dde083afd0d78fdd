#include "evolve/evaluate.h"

#include <algorithm>
#include <functional>
#include <utility>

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
    // A generation raced: its programs' scores once it is complete, the
    // rounds of an evaluation stopped halfway never kept (it is played again
    // in full).
    auto Scored = [&](std::uint64_t Complete) {
        for (std::size_t c = 0; c < Candidates.size(); ++c) {
            TMember& Member = *Candidates[c].Member;
            Member.Score = 0;
            if (Complete == Total)
                for (const TTally& Tally : Member.Results)
                    Member.Score += TallyScore(Tally);
        }
        return Complete;
    };
    auto Count = [&](std::uint64_t Complete) {
        if (Begun)
            *Begun = 0;
        return Complete;
    };
    if (Settings.Race) {
        std::uint64_t PlayedHere = 0;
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
        std::vector<std::uint64_t> Partial(Many, 0), Remaining(Many, OpponentCount),
            Fewest(Many, Rounds);
        std::vector<bool> Out(Many, false);
        // What a program's rank is decided by, the score, and with
        // --maximin before it the wins against the opponent it beat least:
        // at least (the rounds to come all lost) and at most (all won).
        using TKey = std::pair<std::uint64_t, std::uint64_t>;
        auto Least = [&](std::uint64_t c) {
            return TKey{Settings.Maximin && Remaining[c] == 0 ? Fewest[c] : 0, Partial[c]};
        };
        auto Utmost = [&](std::uint64_t c) {
            return TKey{Settings.Maximin ? Fewest[c] : 0, Partial[c] + Remaining[c] * Most};
        };
        auto Decide = [&] {
            for (std::uint64_t First = 0; First < Many; First += PerIsland) {
                std::vector<TKey> Keys;
                for (std::uint64_t c = First; c < First + PerIsland; ++c)
                    Keys.push_back(Least(c));
                const auto Place = static_cast<std::size_t>(std::clamp<std::uint64_t>(
                    static_cast<std::uint64_t>(Settings.Elite), 1, PerIsland));
                std::nth_element(Keys.begin(), Keys.begin() + static_cast<long>(Place - 1),
                                 Keys.end(), std::greater<>());
                const TKey Threshold = Keys[Place - 1];
                for (std::uint64_t c = First; c < First + PerIsland; ++c)
                    if (Utmost(c) < Threshold)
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
                Fewest[Order[e].Program] = std::min(Fewest[Order[e].Program], ResultAt(e).Wins);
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
