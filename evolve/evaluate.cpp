#include "evolve/evaluate.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "arena/game.h"
#include "arena/hill.h"
#include "arena/rounds.h"
#include "engine/loader.h"

namespace kvirlan {

TProgramRec ProgramInSlot(const TProgramText& Text, int Slot) {
    auto S = std::make_unique<TGameState>();
    for (int k = 1; k <= Slot; ++k)
        StoreProgram(*S, Text);
    return S->Programs[Slot];
}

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
    {
        // One state to store every candidate into slot 1 of, emptied before
        // each, so that each is stored as into a fresh state.
        auto Scratch = std::make_unique<TGameState>();
        for (const TIslandPopulation& Island : Islands)
            for (std::size_t Slot = 0; Slot < Island.Population->size(); ++Slot) {
                TMember& Member = (*Island.Population)[Slot];
                Member.Results.resize(Opponents.size());
                Scratch->Programs[1] = TProgramRec{};
                Scratch->ProgramCount = 0;
                StoreProgram(*Scratch, GenomeText(MemberName(Member), Member.Genome));
                Candidates.push_back(
                    {Island.Island, static_cast<int>(Slot), &Member, Scratch->Programs[1]});
            }
    }
    const std::uint64_t OpponentCount = Opponents.size();
    const std::uint64_t Total = Candidates.size() * OpponentCount;
    const std::uint64_t Rounds = Settings.Rounds;
    auto Setup = [&](TGameState& S, const TCandidate& Candidate, std::size_t Opponent,
                     std::uint64_t Round) {
        RestoreState(S, Field);
        S.Programs[1] = Candidate.Program;
        S.Programs[2] = Opponents[Opponent];
        S.ProcessCount[1] = S.ProcessCount[2] = 0;
        S.ProgramCount = 2;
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
        // Racing: the evaluations go opponent by opponent, block after
        // block, evaluation e being candidate e % C against opponent e / C.
        // After each block, a candidate whose score could no longer reach
        // that of the last of its island's elite (by winning every round
        // still to come) stops: its rounds against the opponents after are
        // not played, and it keeps the score it has. Which candidates stop
        // follows from the results alone, never from their timing.
        const std::uint64_t Many = Candidates.size();
        const std::uint64_t Most = WinPoints * Rounds;
        std::vector<std::uint64_t> Partial(Many, 0);
        std::vector<bool> Out(Many, false);
        auto Decide = [&](std::uint64_t Block) {
            const std::uint64_t Left = (OpponentCount - Block - 1) * Most;
            std::size_t First = 0;
            while (First < Many) {
                std::size_t End = First;
                while (End < Many && Candidates[End].Island == Candidates[First].Island)
                    ++End;
                std::vector<std::uint64_t> Scores(Partial.begin() + static_cast<long>(First),
                                                  Partial.begin() + static_cast<long>(End));
                const std::size_t Place = static_cast<std::size_t>(
                    std::clamp(Settings.Elite, 1, static_cast<int>(End - First)));
                std::nth_element(Scores.begin(), Scores.begin() + static_cast<long>(Place - 1),
                                 Scores.end(), std::greater<>());
                const std::uint64_t Threshold = Scores[Place - 1];
                for (std::size_t c = First; c < End; ++c)
                    if (Partial[c] + Left < Threshold)
                        Out[c] = true;
                First = End;
            }
        };
        for (std::uint64_t e = 0; e < Total; ++e) {
            TTally& Tally = Candidates[static_cast<std::size_t>(e % Many)]
                                .Member->Results[static_cast<std::size_t>(e / Many)];
            if (e >= Done)
                Tally = TTally{};
        }
        std::uint64_t Complete = 0;
        for (std::uint64_t Block = 0; Block < OpponentCount; ++Block) {
            const std::uint64_t Start = Block * Many;
            std::vector<std::size_t> Playing;
            for (std::size_t c = 0; c < Many; ++c)
                if (!Out[c] && Start + c >= Done)
                    Playing.push_back(c);
            std::uint64_t Played = 0;
            if (!Playing.empty() && !(Stop && Stop())) {
                const auto Opponent = static_cast<std::size_t>(Block);
                Played = PlayRounds(
                    Field, Playing.size() * Rounds, Jobs,
                    [&](TGameState& S, std::uint64_t t) {
                        return Setup(S, Candidates[Playing[static_cast<std::size_t>(t / Rounds)]],
                                     Opponent, t % Rounds);
                    },
                    [&](std::uint64_t t, const TRoundResult& Round) {
                        Tell(Candidates[Playing[static_cast<std::size_t>(t / Rounds)]]
                                 .Member->Results[Opponent],
                             Round);
                    },
                    Progress
                        ? std::function<void(std::uint64_t)>(
                              [&, Before = PlayedHere](std::uint64_t n) { Progress(Before + n); })
                        : std::function<void(std::uint64_t)>(),
                    Stop);
            }
            PlayedHere += Played;
            const std::uint64_t Whole = Played / Rounds;
            if (Whole < Playing.size()) {
                // Stopped: the evaluations before the first unfinished one
                // are kept, the rest of the block is played again.
                const std::size_t Unfinished = Playing[static_cast<std::size_t>(Whole)];
                for (std::size_t k = static_cast<std::size_t>(Whole); k < Playing.size(); ++k)
                    Candidates[Playing[k]].Member->Results[static_cast<std::size_t>(Block)] =
                        TTally{};
                Complete = std::max(Done, Start + Unfinished);
                for (std::uint64_t e = Complete; e < Total; ++e)
                    Candidates[static_cast<std::size_t>(e % Many)]
                        .Member->Results[static_cast<std::size_t>(e / Many)] = TTally{};
                return Count(Scored(Complete));
            }
            for (std::size_t c = 0; c < Many; ++c)
                Partial[c] +=
                    TallyScore(Candidates[c].Member->Results[static_cast<std::size_t>(Block)]);
            Decide(Block);
            Complete = Start + Many;
        }
        return Count(Scored(Complete));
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
