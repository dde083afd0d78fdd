/*
 * Turns a list of programs into a round-robin ranking. RunHill lists the pairs with their own seed
 * ranges, has PlayRounds interleave all their rounds over the worker threads, and tallies each
 * result into its pair. RankHill then sums the pairs into one line per entry and sorts them.
 * Entries are numbered from 1 throughout, so vector accesses subtract 1.
 */
#include "arena/hill.h"

#include <algorithm>

#include "arena/rounds.h"

namespace kvirlan {

THillEntry MakeHillEntry(const TProgramText& Text) {
    return THillEntry{ProgramInSlot(Text, 1), ProgramInSlot(Text, 2)};
}

THillResult RunHill(const std::vector<THillEntry>& Entries, const TGameState& Field,
                    std::uint32_t BaseSeed, std::uint32_t Rounds, unsigned Jobs,
                    const std::function<void(std::uint64_t Done)>& Progress,
                    const std::function<bool()>& Stop) {
    const int N = static_cast<int>(Entries.size());
    THillResult Hill;
    Hill.BaseSeed = BaseSeed;
    Hill.Rounds = Rounds;
    Hill.SmallField = Field.FieldSize == SmallFieldSize;
    for (const THillEntry& Entry : Entries)
        Hill.Names.push_back(Entry.First.Name.Str());
    for (int i = 1; i <= N; ++i)
        for (int j = i + 1; j <= N; ++j) {
            // Pair p owns the seed offsets p * Rounds up to (p + 1) * Rounds - 1. With 3 entries
            // and 10 rounds, pairs (1, 2), (1, 3), (2, 3) start at offsets 0, 10, 20.
            const auto p = static_cast<std::uint64_t>(Hill.Pairs.size());
            Hill.Pairs.push_back({i, j, RoundSeed(BaseSeed, p * Rounds), 0, 0, 0, 0});
        }

    // The rounds of all pairs take turns: round t of the whole hill is round
    // t / Pairs of pair t mod Pairs, so that a hill stopped early has played
    // every pair as often as the others, give or take one round. The
    // counts do not depend on the order.
    const std::uint64_t PairCount = Hill.Pairs.size();
    Hill.PlannedRounds = PairCount * Rounds;
    Hill.PlayedRounds = PlayRounds(
        Field, Hill.PlannedRounds, Jobs,
        [&](TGameState& S, std::uint64_t t) {
            // With 3 pairs, t = 7 is round 2 of pair 1. With fewer than two entries no round is
            // planned, so neither callback runs and nothing is divided by zero.
            const std::uint64_t p = t % PairCount;
            const THillPair& Pair = Hill.Pairs[static_cast<std::size_t>(p)];
            StartRound(S, Field,
                       {&Entries[static_cast<std::size_t>(Pair.First - 1)].First,
                        &Entries[static_cast<std::size_t>(Pair.Second - 1)].Second});
            return RoundSeed(Pair.Seed, t / PairCount);
        },
        [&](std::uint64_t t, const TRoundResult& Round) {
            // Record runs one call at a time, so the counters need no lock. Setup may read the
            // same pair meanwhile, but only First, Second and Seed, which stay fixed during play.
            THillPair& Pair = Hill.Pairs[static_cast<std::size_t>(t % PairCount)];
            ++(Round.Winner == 1   ? Pair.FirstWins
               : Round.Winner == 2 ? Pair.SecondWins
                                   : Pair.Draws);
            Pair.Cycles += static_cast<std::uint64_t>(Round.Cycles);
        },
        Progress, Stop);
    Hill.Interrupted = Hill.PlayedRounds < Hill.PlannedRounds;

    Hill.Standings = RankHill(Hill.Pairs, N);
    return Hill;
}

std::vector<THillStanding> RankHill(const std::vector<THillPair>& Pairs, int Entries) {
    std::vector<THillStanding> Standings(static_cast<std::size_t>(Entries));
    for (int i = 1; i <= Entries; ++i)
        Standings[static_cast<std::size_t>(i - 1)].Entry = i;
    for (const THillPair& Pair : Pairs) {
        THillStanding& A = Standings[static_cast<std::size_t>(Pair.First - 1)];
        THillStanding& B = Standings[static_cast<std::size_t>(Pair.Second - 1)];
        A.Wins += Pair.FirstWins;
        A.Losses += Pair.SecondWins;
        B.Wins += Pair.SecondWins;
        B.Losses += Pair.FirstWins;
        A.Draws += Pair.Draws;
        B.Draws += Pair.Draws;
    }
    for (THillStanding& Line : Standings)
        Line.Score = WinPoints * Line.Wins + DrawPoints * Line.Draws;
    // Sorting must come last: until here entry i is found at index i - 1.
    RankLines(Standings);
    return Standings;
}

} // namespace kvirlan
