/*
 * Breeds and ranks the populations of a run, as functions of the settings and of evaluated
 * members, with no state kept between calls. FirstPopulation fills generation 1; once a caller has
 * put Score and Results into the members, NextPopulation ranks them through PlaysBetter, copies
 * the elite and any migrants, and breeds the remaining places. Random choices come from a
 * generator seeded by the run's seed, a purpose and the place being filled, so islands and places
 * can be computed in any order. Within one place the order of the draws matters: moving or adding
 * a draw changes the programs a seed gives.
 */
#include "evolve/population.h"

#include <algorithm>
#include <iterator>
#include <numeric>

#include "arena/hill.h"

namespace kvirlan {

namespace {

// What a generator serves, the first part of its seed after the run's, so
// that two kinds of task with the same numbers draw different numbers.
enum : std::uint64_t { DrawsFirst = 1, DrawsBreeding = 2, DrawsRounds = 3 };

// A parent: the best of three places drawn at random, so that the best
// program is picked about five times as often as the median one.
const TMember& PickParent(const TPopulation& Evaluated, const std::vector<int>& Ranked,
                          TRandom& Random) {
    // Ranked lists places best first, so the smallest index drawn is the best program. Of 16
    // programs the first is picked with chance 1 - (15/16)^3, about 18%, the last with 1/4096.
    // Ranked must not be empty, as Below needs a range above 0.
    std::uint64_t Best = Random.Below(Ranked.size());
    for (int Draw = 1; Draw < 3; ++Draw)
        Best = std::min(Best, Random.Below(Ranked.size()));
    return Evaluated[static_cast<std::size_t>(Ranked[Best])];
}

// A program that goes on into the next generation unchanged, to be
// evaluated there afresh.
TMember Kept(const TMember& Member) {
    TMember Copy = Member;
    // Id, Parents, Born and Genome stay; the results must go because the next generation plays its
    // rounds with other seeds.
    Copy.Score = 0;
    Copy.Results.clear();
    return Copy;
}

} // namespace

int EvaluatedOpponents(const TEvolveSettings& Settings) {
    return Settings.Opponents + Settings.HallSize;
}

std::uint64_t TallyScore(const TTally& Tally) {
    return WinPoints * Tally.Wins + DrawPoints * Tally.Draws;
}

std::uint64_t ProgramId(const TEvolveSettings& Settings, std::uint32_t Generation, int Island,
                        int Slot) {
    // Counts places island by island within a generation. With 4 islands of 16, generation 2,
    // island 3, slot 5 gives (1 * 4 + 2) * 16 + 5 = 101. Generation and Island start at 1, Slot at
    // 0; widening before the multiplication keeps the product from wrapping at 32 bits.
    return ((std::uint64_t{Generation} - 1) * static_cast<std::uint64_t>(Settings.Islands) +
            static_cast<std::uint64_t>(Island - 1)) *
               static_cast<std::uint64_t>(Settings.Population) +
           static_cast<std::uint64_t>(Slot);
}

std::string MemberName(const TMember& Member) {
    return GeneratedName(Member.Id);
}

TPopulation FirstPopulation(const TEvolveSettings& Settings, int Island) {
    TPopulation Population;
    const int Given = static_cast<int>(Settings.From.size());
    for (int Slot = 0; Slot < Settings.Population; ++Slot) {
        TRandom Random(DeriveSeed({Settings.Seed, DrawsFirst, static_cast<std::uint64_t>(Island),
                                   static_cast<std::uint64_t>(Slot)}));
        TMember Member;
        Member.Id = ProgramId(Settings, 1, Island, Slot);
        Member.Born = 1;
        if (Given == 0) {
            Member.Genome = RandomGenome(Random);
        } else {
            // With 3 programs given, slots 0 to 2 hold them unchanged and slot 4 a mutant of
            // number 1. Given programs beyond Population get no place.
            Member.Genome = Settings.From[static_cast<std::size_t>(Slot % Given)];
            if (Slot >= Given)
                Mutate(Member.Genome, Random);
        }
        Population.push_back(std::move(Member));
    }
    return Population;
}

TTally TotalTally(const TMember& Member) {
    TTally Total;
    for (const TTally& Tally : Member.Results) {
        Total.Wins += Tally.Wins;
        Total.Draws += Tally.Draws;
        Total.Losses += Tally.Losses;
        Total.WinCycles += Tally.WinCycles;
    }
    return Total;
}

std::uint64_t FewestWins(const TMember& Member) {
    if (Member.Results.empty())
        return 0;
    std::uint64_t Fewest = Member.Results.front().Wins;
    for (const TTally& Tally : Member.Results)
        Fewest = std::min(Fewest, Tally.Wins);
    return Fewest;
}

bool PlaysBetter(const TMember& A, const TMember& B, bool Maximin) {
    if (Maximin) {
        const std::uint64_t a = FewestWins(A), b = FewestWins(B);
        if (a != b)
            return a > b;
    }
    if (A.Score != B.Score)
        return A.Score > B.Score;
    // Equal scores can hide different wins: 1 win and 3 draws both make 3 points, and the win
    // ranks first.
    const TTally a = TotalTally(A), b = TotalTally(B);
    if (a.Wins != b.Wins)
        return a.Wins > b.Wins;
    // The same score and wins: the same draws and losses too. Where there
    // are none, every round was won, and the sooner the better.
    return a.Draws == 0 && a.Losses == 0 && a.WinCycles < b.WinCycles;
}

std::vector<int> Ranking(const TPopulation& Evaluated, bool Maximin) {
    std::vector<int> Ranked(Evaluated.size());
    std::iota(Ranked.begin(), Ranked.end(), 0);
    // The sort must be stable: PlaysBetter leaves many programs equal, and their earlier place
    // then decides.
    std::stable_sort(Ranked.begin(), Ranked.end(), [&](int A, int B) {
        return PlaysBetter(Evaluated[static_cast<std::size_t>(A)],
                           Evaluated[static_cast<std::size_t>(B)], Maximin);
    });
    return Ranked;
}

bool MigrationBefore(const TEvolveSettings& Settings, std::uint32_t Generation) {
    // With epochs of 10 this holds for generations 11, 21, 31 and so on. Generation 1 needs its
    // own test, since 0 % 10 is 0 too.
    return Settings.Islands > 1 && Settings.Migrants > 0 && Generation > 1 &&
           (Generation - 1) % Settings.Migration == 0;
}

int NeighbourIsland(const TEvolveSettings& Settings, int Island) {
    // Islands count from 1. Adding Islands before the remainder keeps it from going negative: of 4
    // islands, island 1 gets (1 - 2 + 4) % 4 + 1 = 4, and island 3 gets 2.
    return (Island - 2 + Settings.Islands) % Settings.Islands + 1;
}

TPopulation NextPopulation(const TEvolveSettings& Settings, std::uint32_t Generation, int Island,
                           const TPopulation& Evaluated, const TPopulation* Neighbour,
                           const TArchive* Map) {
    const std::vector<int> Ranked = Ranking(Evaluated, Settings.Maximin);
    TPopulation Next;
    // The elite take the first places, which RacingOrder relies on. Evaluated must hold at least
    // Elite programs, and Neighbour at least Migrants.
    for (int e = 0; e < Settings.Elite; ++e)
        Next.push_back(
            Kept(Evaluated[static_cast<std::size_t>(Ranked[static_cast<std::size_t>(e)])]));
    if (Neighbour) {
        const std::vector<int> Theirs = Ranking(*Neighbour, Settings.Maximin);
        for (int m = 0; m < Settings.Migrants; ++m)
            Next.push_back(
                Kept((*Neighbour)[static_cast<std::size_t>(Theirs[static_cast<std::size_t>(m)])]));
    }
    for (int Slot = static_cast<int>(Next.size()); Slot < Settings.Population; ++Slot) {
        TRandom Random(
            DeriveSeed({Settings.Seed, DrawsBreeding, Generation,
                        static_cast<std::uint64_t>(Island), static_cast<std::uint64_t>(Slot)}));
        TMember Child;
        Child.Id = ProgramId(Settings, Generation, Island, Slot);
        Child.Born = Generation;
        // With 16 places and 2 immigrants, slots 14 and 15 get random programs.
        if (Slot >= Settings.Population - Settings.Immigrants) {
            Child.Genome = RandomGenome(Random);
            Next.push_back(std::move(Child));
            continue;
        }
        const TMember* FromMap = nullptr;
        // The chance is drawn only when there is a map with cells, so a run without one spends no
        // number here.
        if (Map && !Map->empty() && Random.Chance(1, 4)) {
            auto Cell = Map->begin();
            std::advance(Cell, static_cast<long>(Random.Below(Map->size())));
            FromMap = &Cell->second;
        }
        const TMember& First = FromMap ? *FromMap : PickParent(Evaluated, Ranked, Random);
        Child.Parents.push_back(First.Id);
        if (Random.Chance(1, 4)) {
            const TMember& Second = PickParent(Evaluated, Ranked, Random);
            // Both draws can land on the same program, which is then recorded as a parent once and
            // crossed with itself.
            if (Second.Id != First.Id)
                Child.Parents.push_back(Second.Id);
            Child.Genome = Crossover(First.Genome, Second.Genome, Random);
            if (Random.Chance(1, 2))
                Mutate(Child.Genome, Random);
        } else {
            Child.Genome = First.Genome;
            // A child of one parent is always put through Mutate, a cross only half the time,
            // since crossing already mixes two genomes.
            Mutate(Child.Genome, Random);
        }
        Next.push_back(std::move(Child));
    }
    return Next;
}

std::vector<TRacedEvaluation> RacingOrder(const TEvolveSettings& Settings, std::uint64_t Islands) {
    const auto Places = static_cast<std::uint64_t>(Settings.Population);
    // The cap keeps an Elite above Population from running into the next island's program numbers.
    const auto Elite = std::min(static_cast<std::uint64_t>(Settings.Elite), Places);
    const auto Opponents = static_cast<std::uint64_t>(EvaluatedOpponents(Settings));
    std::vector<TRacedEvaluation> Order;
    Order.reserve(Islands * Places * Opponents);
    for (std::uint64_t i = 0; i < Islands; ++i)
        for (std::uint64_t p = 0; p < Elite; ++p)
            for (std::uint64_t o = 0; o < Opponents; ++o)
                Order.push_back({i * Places + p, o, 0});
    // With 2 islands of 3 places, 1 elite and 2 opponents, programs 0 and 3 come first against
    // both opponents; then programs 1, 2, 4, 5 meet opponent 0 as block 1, and again opponent 1 as
    // block 2. Opponents count from 0 here, but from 1 in EvaluationSeed.
    for (std::uint64_t o = 0; o < Opponents; ++o)
        for (std::uint64_t i = 0; i < Islands; ++i)
            for (std::uint64_t p = Elite; p < Places; ++p)
                Order.push_back({i * Places + p, o, o + 1});
    return Order;
}

std::uint32_t EvaluationSeed(const TEvolveSettings& Settings, std::uint32_t Generation, int Island,
                             int Slot, int Opponent) {
    // Keeps the low 32 bits of the derived seed. Generation is among its parts, so an elite that
    // holds its place gets a newly derived seed every generation.
    return static_cast<std::uint32_t>(
        DeriveSeed({Settings.Seed, DrawsRounds, Generation, static_cast<std::uint64_t>(Island),
                    static_cast<std::uint64_t>(Slot), static_cast<std::uint64_t>(Opponent)}));
}

} // namespace kvirlan
