// Breeding, evaluation, the stored files of a run and the plot, called
// directly.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#ifdef KVIRLAN_ARENA_RENDER
#include <QImage>
#endif

#include "arena/rounds.h"
#include "cli/hill.h"
#include "cli/tournament.h"
#include "engine/loader.h"
#include "evolve/evaluate.h"
#include "evolve/hall.h"
#include "evolve/map.h"
#include "evolve/plot.h"
#include "evolve/store.h"

namespace kvirlan {
namespace {

TEvolveSettings SmallRun() {
    TEvolveSettings S;
    S.Seed = 42;
    S.Islands = 3;
    S.Population = 6;
    S.Elite = 2;
    S.Migrants = 1;
    S.Migration = 2;
    S.Opponents = 2;
    S.Rounds = 3;
    return S;
}

// Scores made up for a population: place i scores Scores[i].
TPopulation Scored(TPopulation Population, const std::vector<std::uint64_t>& Scores) {
    for (std::size_t i = 0; i < Population.size(); ++i)
        Population[i].Score = Scores[i];
    return Population;
}

TEST(EvolveBreeding, ElitesStayMigrantsComeOverChildrenAreNew) {
    const TEvolveSettings S = SmallRun();
    const TPopulation Own = Scored(FirstPopulation(S, 2), {5, 9, 1, 9, 0, 3});
    const TPopulation Theirs = Scored(FirstPopulation(S, 1), {0, 0, 7, 1, 1, 1});
    ASSERT_TRUE(MigrationBefore(S, 3));
    ASSERT_FALSE(MigrationBefore(S, 2));
    ASSERT_EQ(NeighbourIsland(S, 2), 1);
    ASSERT_EQ(NeighbourIsland(S, 1), 3);

    const TPopulation Next = NextPopulation(S, 3, 2, Own, &Theirs);
    ASSERT_EQ(Next.size(), 6u);
    // The best two, at equal scores the lower place first, then the
    // neighbour's best.
    EXPECT_EQ(Next[0].Id, Own[1].Id);
    EXPECT_EQ(Next[1].Id, Own[3].Id);
    EXPECT_EQ(Next[1].Genome, Own[3].Genome);
    EXPECT_EQ(Next[2].Id, Theirs[2].Id);
    EXPECT_EQ(Next[0].Score, 0u);
    std::set<std::uint64_t> OwnIds;
    for (const TMember& M : Own)
        OwnIds.insert(M.Id);
    for (int Slot = 3; Slot < 6; ++Slot) {
        const TMember& Child = Next[static_cast<std::size_t>(Slot)];
        EXPECT_EQ(Child.Id, ProgramId(S, 3, 2, Slot));
        EXPECT_EQ(Child.Born, 3u);
        ASSERT_FALSE(Child.Parents.empty());
        for (const std::uint64_t Parent : Child.Parents)
            EXPECT_TRUE(OwnIds.count(Parent)) << Parent;
    }
    // The same again: nothing depends on what was drawn before.
    EXPECT_EQ(NextPopulation(S, 3, 2, Own, &Theirs), Next);
    EXPECT_NE(NextPopulation(S, 4, 2, Own, nullptr), Next);
}

// Immigrants take the last places: new random programs without parents,
// drawn afresh for every generation, island and place, while the places
// before them are bred as without immigrants.
TEST(EvolveBreeding, ImmigrantsAreNewRandomProgramsInTheLastPlaces) {
    TEvolveSettings S = SmallRun();
    const TPopulation Own = Scored(FirstPopulation(S, 2), {5, 9, 1, 9, 0, 3});
    const TPopulation Theirs = Scored(FirstPopulation(S, 1), {0, 0, 7, 1, 1, 1});
    const TPopulation Bred = NextPopulation(S, 3, 2, Own, &Theirs);
    S.Immigrants = 2;
    const TPopulation Next = NextPopulation(S, 3, 2, Own, &Theirs);
    ASSERT_EQ(Next.size(), 6u);
    for (std::size_t Slot = 0; Slot < 4; ++Slot)
        EXPECT_EQ(Next[Slot], Bred[Slot]) << Slot;
    std::set<std::uint64_t> Known;
    for (const TPopulation* P : {&Own, &Theirs, &Bred})
        for (const TMember& M : *P)
            Known.insert(GenomeHash(M.Genome));
    for (std::size_t Slot = 4; Slot < 6; ++Slot) {
        const TMember& Immigrant = Next[Slot];
        EXPECT_EQ(Immigrant.Id, ProgramId(S, 3, 2, static_cast<int>(Slot)));
        EXPECT_EQ(Immigrant.Born, 3u);
        EXPECT_TRUE(Immigrant.Parents.empty());
        EXPECT_FALSE(Known.count(GenomeHash(Immigrant.Genome))) << Slot;
    }
    EXPECT_NE(Next[4].Genome, Next[5].Genome);
    EXPECT_EQ(NextPopulation(S, 3, 2, Own, &Theirs), Next);
    EXPECT_NE(NextPopulation(S, 4, 2, Own, nullptr)[4].Genome, Next[4].Genome);
    // Every place but the elite's and the migrants' may hold one.
    S.Immigrants = 3;
    const TPopulation All = NextPopulation(S, 3, 2, Own, &Theirs);
    EXPECT_EQ(All[2].Id, Theirs[2].Id);
    for (std::size_t Slot = 3; Slot < 6; ++Slot)
        EXPECT_TRUE(All[Slot].Parents.empty()) << Slot;
}

// With a map, a quarter of the children (about) descend from its cells;
// the map keeps each cell's best, the earlier of equals, and a program's
// cell is its length and the kinds of instruction it holds.
TEST(EvolveBreeding, TheMapKeepsEachKindsBestAndIsBredFrom) {
    TEvolveSettings S = SmallRun();
    S.Population = 200;
    S.Map = true;
    const TPopulation Own = Scored(FirstPopulation(S, 1), std::vector<std::uint64_t>(200, 4));
    TMember Far;
    Far.Id = 99999;
    Far.Genome = GenomeFromText(SplitProgramText("Far\r\nkll\r\ncrt -1,2\r\ntrn 0\r\njmp -3\r\n"));
    Far.Score = 1;
    EXPECT_EQ(MapCell(Far.Genome), (4 + 1) * MapColumns + 1); // crt and kll, 4 lines
    EXPECT_EQ(MapKind(5), "crt kll");
    EXPECT_EQ(MapLength(1), "4-5");
    TArchive Map;
    UpdateArchive(Map, {Far});
    TMember Better = Far;
    Better.Id = 100000;
    Better.Score = 2;
    TMember Equal = Better;
    Equal.Id = 100001;
    UpdateArchive(Map, {Better, Equal});
    ASSERT_EQ(Map.size(), 1u);
    EXPECT_EQ(Map.begin()->second.Id, 100000u);
    // A program that check warns about takes no cell, however well it
    // plays: here a jump past its last line, where its process stalls.
    TMember Stalling = Better;
    Stalling.Id = 100002;
    Stalling.Genome =
        GenomeFromText(SplitProgramText("Far\r\nkll\r\ncrt -1,2\r\ntrn 0\r\njmp 3\r\n"));
    Stalling.Score = 50;
    ASSERT_EQ(MapCell(Stalling.Genome), MapCell(Far.Genome));
    EXPECT_TRUE(CheckPasses(Better));
    EXPECT_FALSE(CheckPasses(Stalling));
    UpdateArchive(Map, {Stalling});
    EXPECT_EQ(Map.begin()->second.Id, 100000u);

    const TPopulation Next = NextPopulation(S, 2, 1, Own, nullptr, &Map);
    int FromMap = 0;
    for (const TMember& Child : Next)
        FromMap += !Child.Parents.empty() && Child.Parents.front() == 100000u;
    EXPECT_GT(FromMap, 25);
    EXPECT_LT(FromMap, 75);
    // Without a map, the same children as ever.
    EXPECT_EQ(NextPopulation(S, 2, 1, Own, nullptr, nullptr),
              NextPopulation(S, 2, 1, Own, nullptr));
}

// The hall of an arms race starts with the opponents given in its places
// and takes each epoch's champion into the oldest place; the champion is
// the best of its own epoch, since the scores of two epochs are against
// different halls.
TEST(EvolveArmsRace, TheHallTakesEachEpochsChampionInTheOldestPlace) {
    TEvolveSettings S = SmallRun();
    S.HallSize = 2;
    THall Hall = FirstHall(S);
    ASSERT_EQ(Hall.size(), 2u);
    EXPECT_EQ(OpponentFile(S, Hall, 3), "opponents/01.prg"); // place 0: opponent 1 again
    EXPECT_EQ(OpponentFile(S, Hall, 4), "opponents/02.prg");
    TMember A;
    A.Id = 7;
    A.Genome = GenomeFromText(SplitProgramText("A\r\nkll\r\njmp -1\r\n"));
    A.Score = 30;
    TMember B = A;
    B.Id = 9;
    B.Score = 10;
    for (const auto& [Epoch, Champion, Place] :
         {std::tuple{1u, TChampion{2, 1, A}, 0}, std::tuple{2u, TChampion{4, 2, B}, 1},
          std::tuple{3u, TChampion{6, 1, B}, 0}}) {
        Hall = NextHall(S, Hall, Epoch, Champion);
        EXPECT_EQ(Hall[static_cast<std::size_t>(Place)].Id, Champion.Member.Id) << Epoch;
        EXPECT_EQ(OpponentFile(S, Hall, 3 + Place),
                  "hall/gen-00000" + std::to_string(Champion.Generation) + ".prg");
    }
    // A generation that starts an epoch (3, 5, ... with epochs of 2) takes
    // the champion's place whatever it scores; a later one must rank higher.
    const std::optional<TChampion> Held = TChampion{3, 1, A};
    EXPECT_TRUE(BetterChampion(S, 5, B, Held));
    EXPECT_FALSE(BetterChampion(S, 6, B, Held));
    S.HallSize = 0;
    EXPECT_FALSE(BetterChampion(S, 5, B, Held));
}

// Two programs evaluated in 6 rounds, 3 against each of two opponents,
// and whether the first plays better than the second, and the second than
// the first.
struct TRankCase {
    const char* What;
    TTally A1, A2, B1, B2;
    bool ABetter, BBetter;
};

void PrintTo(const TRankCase& Case, std::ostream* Out) {
    *Out << Case.What;
}

class EvolveRanking : public ::testing::TestWithParam<TRankCase> {};

TEST_P(EvolveRanking, ByScoreThenWinsThenThePerfectOnesCycles) {
    const TRankCase& Case = GetParam();
    TMember A, B;
    A.Results = {Case.A1, Case.A2};
    B.Results = {Case.B1, Case.B2};
    for (TMember* M : {&A, &B})
        for (const TTally& Tally : M->Results)
            M->Score += TallyScore(Tally);
    EXPECT_EQ(PlaysBetter(A, B), Case.ABetter);
    EXPECT_EQ(PlaysBetter(B, A), Case.BBetter);
    // The ranking of a population of the two, in either order.
    TPopulation AB = {A, B}, BA = {B, A};
    EXPECT_EQ(Ranking(AB).front(), Case.BBetter ? 1 : 0);
    EXPECT_EQ(Ranking(BA).front(), Case.ABetter ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EvolveRanking,
                         ::testing::Values(
                             // 10 points beat 9, whatever the wins and the cycles.
                             TRankCase{"the higher score",
                                       {2, 1, 0, 900},
                                       {1, 1, 1, 900},
                                       {3, 0, 0, 30},
                                       {0, 0, 3, 0},
                                       true,
                                       false},
                             // 9 points each: 3 wins beat 2 wins and 3 draws.
                             TRankCase{"at equal scores more wins",
                                       {2, 1, 0, 50},
                                       {0, 2, 1, 0},
                                       {3, 0, 0, 900},
                                       {0, 0, 3, 0},
                                       false,
                                       true},
                             // Every round won: the sooner in all, the better, by one cycle.
                             TRankCase{"every round won, sooner",
                                       {3, 0, 0, 300},
                                       {3, 0, 0, 299},
                                       {3, 0, 0, 100},
                                       {3, 0, 0, 500},
                                       true,
                                       false},
                             TRankCase{"every round won as soon",
                                       {3, 0, 0, 300},
                                       {3, 0, 0, 300},
                                       {3, 0, 0, 100},
                                       {3, 0, 0, 500},
                                       false,
                                       false},
                             // Below the most the cycles of the wins do not count.
                             TRankCase{"a draw each, sooner",
                                       {3, 0, 0, 30},
                                       {2, 1, 0, 30},
                                       {3, 0, 0, 900},
                                       {2, 1, 0, 900},
                                       false,
                                       false},
                             TRankCase{"a loss each, sooner",
                                       {3, 0, 0, 30},
                                       {2, 0, 1, 30},
                                       {3, 0, 0, 900},
                                       {2, 0, 1, 900},
                                       false,
                                       false}));

// With --maximin the wins against the opponent beaten least rank first,
// the score at equal fewest wins, and the rest as without it; draws do not
// count there.
TEST(EvolveMaximin, TheWorstOpponentRanksFirst) {
    auto Member = [](std::vector<TTally> Results) {
        TMember M;
        M.Results = std::move(Results);
        for (const TTally& Tally : M.Results)
            M.Score += TallyScore(Tally);
        return M;
    };
    const TMember Sweeper = Member({{3, 0, 0, 10}, {0, 0, 3, 0}}); // 9 points, 0 wins at least
    const TMember Steady = Member({{1, 0, 2, 10}, {1, 1, 1, 10}}); // 7 points, 1 win at least
    const TMember Better = Member({{2, 0, 1, 10}, {1, 1, 1, 10}}); // 10 points, 1 win
    const TMember Level = Member({{1, 1, 1, 10}, {2, 1, 0, 10}});  // 11 points, 1 win
    const TMember Wall = Member({{0, 3, 0, 0}, {0, 3, 0, 0}});     // 6 points, no win
    EXPECT_EQ(FewestWins(Sweeper), 0u);
    EXPECT_EQ(FewestWins(Steady), 1u);
    EXPECT_EQ(FewestWins(TMember{}), 0u);
    EXPECT_TRUE(PlaysBetter(Sweeper, Steady));
    EXPECT_FALSE(PlaysBetter(Sweeper, Steady, true));
    EXPECT_TRUE(PlaysBetter(Steady, Sweeper, true));
    EXPECT_TRUE(PlaysBetter(Level, Better, true));
    EXPECT_FALSE(PlaysBetter(Better, Level, true));
    EXPECT_TRUE(PlaysBetter(Steady, Wall, true));
    const TPopulation All = {Sweeper, Steady, Better, Level, Wall};
    EXPECT_EQ(Ranking(All, true), (std::vector<int>{3, 2, 1, 0, 4}));
    EXPECT_EQ(Ranking(All), (std::vector<int>{3, 2, 0, 1, 4}));
}

TEST(EvolveBreeding, NumbersNeverRepeat) {
    const TEvolveSettings S = SmallRun();
    std::set<std::uint64_t> Ids;
    for (std::uint32_t G = 1; G <= 4; ++G)
        for (int Island = 1; Island <= S.Islands; ++Island)
            for (int Slot = 0; Slot < S.Population; ++Slot)
                ASSERT_TRUE(Ids.insert(ProgramId(S, G, Island, Slot)).second);
}

TEST(EvolveBreeding, StartsFromTheGivenProgramsAndTheirMutants) {
    TEvolveSettings S = SmallRun();
    S.From = {GenomeFromText({"A", {"jmp 0"}}), GenomeFromText({"B", {"kll", "trn 1", "jmp -2"}})};
    const TPopulation First = FirstPopulation(S, 1);
    EXPECT_EQ(First[0].Genome, S.From[0]);
    EXPECT_EQ(First[1].Genome, S.From[1]);
    for (std::size_t Slot = 2; Slot < First.size(); ++Slot)
        EXPECT_TRUE(First[Slot].Parents.empty());
    EXPECT_NE(First[2].Genome, S.From[0]);
    EXPECT_NE(FirstPopulation(S, 2)[2].Genome, First[2].Genome);
}

// What `tournament --seed SEED --rounds R A B` counts: A's wins, the
// draws, B's wins, and the cycles of A's wins.
TTally Replayed(const TProgramText& A, const TProgramText& B, std::uint32_t Seed,
                std::uint32_t Rounds) {
    auto S = std::make_unique<TGameState>();
    StoreProgram(*S, A);
    StoreProgram(*S, B);
    std::uint64_t WinCycles = 0;
    const TTournamentResult Result =
        RunRounds(*S, Seed, Rounds, 1, [&](std::uint64_t, const TRoundResult& Game) {
            if (Game.Winner == 1)
                WinCycles += static_cast<std::uint64_t>(Game.Cycles);
        });
    return {Result.Wins[0], Result.Draws, Result.Wins[1], WinCycles};
}

// The rounds of an evaluation are those `tournament` plays with the
// evaluation's seed, the candidate in slot 1; the score is the hill's.
TEST(EvolveEvaluation, RoundsAreTournamentsAndTheSameForEveryJobs) {
    TEvolveSettings S = SmallRun();
    S.Islands = 2;
    S.Population = 2;
    S.Rounds = 3;
    const std::vector<TProgramText> Programs = {
        {"Breeder",
         {"scn", "cmp #1,0", "crt -2,9", "cmp #1,2", "kll", "rnd 2,4", "cmp #2,0", "trn 1",
          "cmp #2,1", "trn 0", "mov", "jmp -11"}},
        {"Wanderer", {"rnd 2,3", "cmp #2,0", "trn 1", "scn", "cmp #1,2", "kll", "mov", "jmp -7"}},
        {"Stall", {""}},
        {"Spinner", {"kll", "trn 1", "jmp -2"}}};
    std::vector<TPopulation> Islands(2, TPopulation(2));
    for (std::size_t i = 0; i < 4; ++i) {
        TMember& M = Islands[i / 2][i % 2];
        M.Id = i;
        M.Genome = GenomeFromText(Programs[i]);
    }
    const std::vector<TProgramText> Against = {{"Target", {"jmp 0"}}, Programs[3]};
    const std::vector<TProgramRec> Opponents = {ProgramInSlot(Against[0], 2),
                                                ProgramInSlot(Against[1], 2)};
    auto Field = std::make_unique<TGameState>();
    std::vector<TPopulation> One = Islands, Four = Islands;
    EXPECT_EQ(EvaluateGeneration(S, 7, {{1, &One[0]}, {2, &One[1]}}, Opponents, *Field, 1, 0), 8u);
    EXPECT_EQ(EvaluateGeneration(S, 7, {{1, &Four[0]}, {2, &Four[1]}}, Opponents, *Field, 4, 0),
              8u);
    EXPECT_EQ(One, Four);
    for (std::size_t i = 0; i < 4; ++i) {
        const TMember& M = One[i / 2][i % 2];
        std::uint64_t Score = 0;
        for (int o = 0; o < 2; ++o) {
            const std::uint32_t Seed =
                EvaluationSeed(S, 7, static_cast<int>(i / 2) + 1, static_cast<int>(i % 2), o + 1);
            const TTally Expected =
                Replayed(Programs[i], Against[static_cast<std::size_t>(o)], Seed, S.Rounds);
            EXPECT_EQ(M.Results[static_cast<std::size_t>(o)], Expected) << i << " " << o;
            Score += 3 * Expected.Wins + Expected.Draws;
        }
        EXPECT_EQ(M.Score, Score);
    }
    // A stalled program never wins, and draws with the target.
    EXPECT_EQ(One[1][0].Results[0], (TTally{0, 3, 0}));
}

// A stop in the middle keeps the evaluations complete from the first, and
// an evaluation that goes on from them ends where one without a stop ends.
// The stop comes after a counted round (Stop is asked before each), in the
// middle of an evaluation, whose rounds are then played again.
TEST(EvolveEvaluation, AStoppedEvaluationGoesOnExactly) {
    TEvolveSettings S = SmallRun();
    S.Islands = 1;
    S.Population = 6;
    S.Rounds = 3;
    const TProgramText Wanderer{"Wanderer", {"rnd 2,3", "cmp #2,0", "trn 1", "mov", "jmp -4"}};
    TPopulation Population(6);
    for (std::size_t i = 0; i < Population.size(); ++i) {
        Population[i].Id = i;
        Population[i].Genome = GenomeFromText(Wanderer);
        Population[i].Genome[0].B = static_cast<std::int8_t>(2 + i % 3);
    }
    const std::vector<TProgramRec> Opponents = {ProgramInSlot(Wanderer, 2),
                                                ProgramInSlot({"Target", {"jmp 0"}}, 2)};
    auto Field = std::make_unique<TGameState>();
    TPopulation Whole = Population;
    ASSERT_EQ(EvaluateGeneration(S, 5, {{1, &Whole}}, Opponents, *Field, 2, 0), 12u);

    for (const unsigned Jobs : {1u, 3u}) {
        TPopulation Part = Population;
        // 16 rounds: evaluations 0..4 complete, the sixth cut after a round.
        std::uint64_t Asked = 0;
        const std::uint64_t Done = EvaluateGeneration(S, 5, {{1, &Part}}, Opponents, *Field, Jobs,
                                                      0, {}, [&] { return Asked++ >= 16; });
        ASSERT_EQ(Done, 5u) << Jobs << " jobs";
        for (std::uint64_t e = 0; e < 12; ++e) {
            const TTally& Kept = Part[e / 2].Results[e % 2];
            EXPECT_EQ(Kept, e < Done ? Whole[e / 2].Results[e % 2] : TTally{}) << e;
        }
        for (std::size_t i = 0; i < Part.size(); ++i)
            EXPECT_EQ(Part[i].Score, i < 2 ? Whole[i].Score : 0u) << "place " << i;
        EXPECT_EQ(EvaluateGeneration(S, 5, {{1, &Part}}, Opponents, *Field, 3, Done), 12u);
        EXPECT_EQ(Part, Whole);
    }

    // Where the caller keeps them, the rounds played of the evaluation cut
    // short are kept too, and the evaluation goes on from them.
    for (const unsigned Jobs : {1u, 3u}) {
        TPopulation Part = Population;
        std::uint64_t Asked = 0, Begun = 0;
        const std::uint64_t Done = EvaluateGeneration(
            S, 5, {{1, &Part}}, Opponents, *Field, Jobs, 0, {}, [&] { return Asked++ >= 16; },
            &Begun);
        ASSERT_EQ(Done, 5u) << Jobs << " jobs";
        EXPECT_EQ(Begun, 1u);
        const TTally& Next = Part[2].Results[1];
        EXPECT_EQ(Next.Wins + Next.Draws + Next.Losses, 1u);
        for (std::uint64_t e = 6; e < 12; ++e)
            EXPECT_EQ(Part[e / 2].Results[e % 2], TTally{}) << e;
        EXPECT_EQ(
            EvaluateGeneration(S, 5, {{1, &Part}}, Opponents, *Field, 2, Done, {}, {}, &Begun),
            12u);
        EXPECT_EQ(Begun, 0u);
        EXPECT_EQ(Part, Whole);
    }
}

TCheckpoint SampleCheckpoint(const TEvolveSettings& S) {
    TCheckpoint C;
    C.Generation = 3;
    C.Rounds = 3 * 108;
    for (int i = 1; i <= S.Islands; ++i) {
        TPopulation P = Scored(FirstPopulation(S, i), {4, 3, 2, 1, 0, 5});
        for (TMember& M : P)
            M.Results = {TTally{1, 0, 2, 40}, TTally{0, 1, 2, 0}};
        C.Epochs.push_back({RecordGeneration(3, P)});
        C.Populations.push_back(P);
    }
    C.Champion = TChampion{2, 3, C.Populations[2][5]};
    C.Series = {{5, 4}, {6, 7}, {5, 5}};
    C.FileLengths = {{"log.csv", 300}, {"lineage.csv", 9000}};
    C.Partial = TPartialGeneration{4, 2, 0, {TTally{1, 1, 1, 700}, TTally{0, 0, 3, 0}}};
    return C;
}

TEST(EvolveStore, ACheckpointReadsBackAsWritten) {
    const TEvolveSettings S = SmallRun();
    const TCheckpoint C = SampleCheckpoint(S);
    const std::string Json = CheckpointJson(C);
    const TCheckpoint Read = ReadCheckpoint(Json, S);
    EXPECT_EQ(CheckpointJson(Read), Json);
    EXPECT_EQ(Read.Populations, C.Populations);
    EXPECT_EQ(Read.Epochs, C.Epochs);
    EXPECT_EQ(Read.Partial->Results, C.Partial->Results);
    // With the rounds of the evaluation under way.
    TCheckpoint Rounds = C;
    Rounds.Partial = TPartialGeneration{4, 1, 1, {TTally{1, 1, 1, 700}, TTally{0, 0, 1, 0}}};
    EXPECT_EQ(CheckpointJson(ReadCheckpoint(CheckpointJson(Rounds), S)), CheckpointJson(Rounds));
    EXPECT_EQ(ReadCheckpoint(CheckpointJson(Rounds), S).Partial->Rounds, 1u);

    TIslandEpoch Epoch{2, 2, C.Epochs[1], C.Populations[1], {}, {}};
    Epoch.Generations[0].Generation = 3;
    EXPECT_EQ(IslandEpochJson(ReadIslandEpoch(IslandEpochJson(Epoch), S)), IslandEpochJson(Epoch));

    TRunRecord Run;
    Run.Settings = S;
    Run.Budget = 5000;
    Run.Name = "\xcb\xe0\xe2\xe8\xed\xe0";
    Run.OpponentsGiven = {"a.prg", "b.prg"};
    EXPECT_EQ(RunRecordJson(ReadRunRecord(RunRecordJson(Run))), RunRecordJson(Run));
}

// The evolver's files are JSON as a JSON library writes it: run.json
// indented by two blanks, the checkpoint and the island files on one line,
// so that a library reading and writing them again changes no byte.
TEST(EvolveStore, FilesAreWrittenAsAJsonLibraryWritesThem) {
    using TJson = nlohmann::ordered_json;
    const TEvolveSettings S = SmallRun();
    const TCheckpoint C = SampleCheckpoint(S);
    TCheckpoint Bare = C;
    Bare.Champion.reset();
    Bare.Partial.reset();
    Bare.FileLengths.clear();
    TCheckpoint Whole = C;
    Whole.Run = "0123456789abcdef";
    Whole.Partial->Rounds = 7;
    // An arms race's hall, racing's rounds and a map of strategies.
    TCheckpoint Raced = C;
    Raced.RoundsPlayed = 123;
    Raced.Epochs[0].front().Played = 77;
    const THall Hall = {{0, 0, {}}, {3, 41, C.Populations[0][0].Genome}};
    Raced.Hall = Hall;
    Raced.GivenSeries = {5, 9};
    Raced.Maps = {{{4, C.Populations[0][0]}}, {}};
    for (const TCheckpoint& Checkpoint : {C, Bare, Whole, Raced}) {
        const std::string Json = CheckpointJson(Checkpoint);
        EXPECT_EQ(TJson::parse(Json).dump() + "\n", Json);
    }
    for (const TIslandEpoch& Island :
         {TIslandEpoch{2, 2, C.Epochs[1], C.Populations[1], {}, {}},
          TIslandEpoch{2, 2, C.Epochs[1], C.Populations[1], Hall, {{4, C.Populations[1][0]}}}}) {
        const std::string Epoch = IslandEpochJson(Island);
        EXPECT_EQ(TJson::parse(Epoch).dump() + "\n", Epoch);
    }
    TRunRecord Run;
    Run.Settings = S;
    for (const bool Full : {true, false}) {
        Run.Generations = Full ? std::optional<std::uint32_t>(7) : std::nullopt;
        Run.Budget = 5000;
        Run.Name = Full ? std::optional<std::string>("\xcb\xe0\\\"") : std::nullopt;
        Run.OpponentsGiven = {"a.prg", "dir/b \"\\\xd0\xb6.prg"};
        Run.FromGiven = Full ? std::vector<std::string>{"c.prg"} : std::vector<std::string>{};
        const std::string Json = RunRecordJson(Run);
        EXPECT_EQ(TJson::parse(Json).dump(2) + "\n", Json);
    }
}

struct TDamage {
    const char* What;
    std::string From, To; // the first From in the checkpoint becomes To
};

void PrintTo(const TDamage& Damage, std::ostream* Out) {
    *Out << Damage.What;
}

class EvolveDamagedCheckpoint : public ::testing::TestWithParam<TDamage> {};

// A checkpoint that is cut, foreign or does not fit the run is refused
// with a reason rather than read as far as it goes.
TEST_P(EvolveDamagedCheckpoint, IsRefused) {
    const TEvolveSettings S = SmallRun();
    std::string Json = CheckpointJson(SampleCheckpoint(S));
    const TDamage& Damage = GetParam();
    if (Damage.From.empty()) {
        Json.resize(Json.size() / 2);
    } else {
        const std::size_t At = Json.find(Damage.From);
        ASSERT_NE(At, std::string::npos) << Damage.From;
        Json.replace(At, Damage.From.size(), Damage.To);
    }
    EXPECT_THROW(ReadCheckpoint(Json, S), TStoreError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EvolveDamagedCheckpoint,
    ::testing::Values(TDamage{"cut in the middle", "", ""},
                      TDamage{"another format", "\"kvirlan_evolve_checkpoint\":1",
                              "\"kvirlan_evolve_checkpoint\":2"},
                      TDamage{"a line not as written", "\"lines\":[\"", "\"lines\":[\"  "},
                      TDamage{"a number where a list stands", "\"parents\":[]", "\"parents\":7"},
                      TDamage{"a result too few", "\"results\":[[1,0,2,40],", "\"results\":["},
                      TDamage{"a result without its cycles", "[1,0,2,40]", "[1,0,2]"},
                      TDamage{"a negative score", "\"score\":4", "\"score\":-4"},
                      TDamage{"scores of too few generations", "\"series\":[[5,4],",
                              "\"series\":["},
                      TDamage{"a partial generation too far on", "\"partial\":{\"generation\":4",
                              "\"partial\":{\"generation\":5"}));

TEST(EvolvePlot, APaletteImageDecodesToItsPixels) {
    const std::vector<std::uint8_t> Pixels = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 4, 3, 2, 1, 0};
    const std::string Png =
        PalettePng(5, 3, Pixels, {0xffffff, 0x000000, 0xff0000, 0x00ff00, 0x0000ff});
    ASSERT_EQ(Png.substr(0, 8), "\x89PNG\r\n\x1a\n");
#ifdef KVIRLAN_ARENA_RENDER
    const QImage Image = QImage::fromData(reinterpret_cast<const uchar*>(Png.data()),
                                          static_cast<int>(Png.size()), "PNG");
    ASSERT_FALSE(Image.isNull());
    ASSERT_EQ(Image.width(), 5);
    ASSERT_EQ(Image.height(), 3);
    const QRgb Colours[] = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0),
                            qRgb(0, 0, 255)};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(Image.pixel(x, y) & 0xffffff,
                      Colours[Pixels[static_cast<std::size_t>(y * 5 + x)]] & 0xffffff)
                << x << "," << y;
#else
    GTEST_SKIP() << "decoding needs Qt";
#endif
}

TEST(EvolvePlot, TheLinesFollowTheScores) {
    // The best at the top all along, the median at the bottom: the best's
    // colour in the top rows of the plot, the median's in the bottom ones.
    const std::string Png = EvolutionPlot({{60, 0}, {60, 0}, {60, 0}}, 60);
    EXPECT_EQ(EvolutionPlot({{60, 0}, {60, 0}, {60, 0}}, 60), Png);
#ifdef KVIRLAN_ARENA_RENDER
    const QImage Image = QImage::fromData(reinterpret_cast<const uchar*>(Png.data()),
                                          static_cast<int>(Png.size()), "PNG");
    ASSERT_EQ(Image.size(), QSize(800, 450));
    auto RowHas = [&](int y, QRgb Colour) {
        for (int x = 100; x < 700; ++x)
            if ((Image.pixel(x, y) & 0xffffff) == (Colour & 0xffffff))
                return true;
        return false;
    };
    const QRgb Best = qRgb(0xc0, 0x39, 0x2b), Median = qRgb(0x2e, 0x6f, 0xd0);
    EXPECT_TRUE(RowHas(50, Best));
    EXPECT_FALSE(RowHas(50, Median));
    EXPECT_TRUE(RowHas(450 - 56, Median));
    EXPECT_FALSE(RowHas(200, Best) || RowHas(200, Median));
#else
    GTEST_SKIP() << "decoding needs Qt";
#endif
}

#ifdef KVIRLAN_ARENA_RENDER
QImage Decoded(const std::string& Png) {
    return QImage::fromData(reinterpret_cast<const uchar*>(Png.data()),
                            static_cast<int>(Png.size()), "PNG");
}

// The rows of a picture in [From, To) that hold anything but white.
std::vector<int> MarkedRows(const QImage& Image, int From, int To, int Left, int Right) {
    std::vector<int> Rows;
    for (int y = From; y < To; ++y)
        for (int x = Left; x < Right; ++x)
            if ((Image.pixel(x, y) & 0xffffff) != 0xffffff) {
                Rows.push_back(y);
                break;
            }
    return Rows;
}
#endif

TEST(EvolvePlot, ThePicturesHoldNoWords) {
    // A picture with words in it would read differently in another
    // language, so the plot and the map carry numbers only: above the plot
    // (where a title or a legend would go) and below the generations'
    // numbers (an axis's name) the picture is white, and left of the axis
    // there is text only beside a score mark, the top one the most a
    // program can score (1080 here, between the marks of 200).
#ifdef KVIRLAN_ARENA_RENDER
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> Series = {
        {400, 300}, {900, 700}, {1070, 1400}};
    const std::vector<std::uint64_t> Given = {300, 700, 780};
    for (const std::vector<std::uint64_t>* Split :
         {static_cast<decltype(&Given)>(nullptr), &Given}) {
        const QImage Plot = Decoded(EvolutionPlot(Series, 1080, Split));
        ASSERT_EQ(Plot.size(), QSize(800, 450));
        constexpr int Top = 50, Bottom = 450 - 56, HalfText = 7;
        EXPECT_EQ(MarkedRows(Plot, 0, Top - HalfText, 0, 800), std::vector<int>{});
        EXPECT_EQ(MarkedRows(Plot, Bottom + 10 + 2 * HalfText, 450, 0, 800), std::vector<int>{});
        std::vector<int> Beside;
        for (const std::uint64_t Score : {0, 200, 400, 600, 800, 1000, 1080}) {
            const int y = Bottom - static_cast<int>(Score * (Bottom - Top) / 1080);
            for (int Row = y - HalfText; Row < y + HalfText; ++Row)
                Beside.push_back(Row);
        }
        for (const int y : MarkedRows(Plot, 0, 450, 0, 80 - 4))
            EXPECT_TRUE(std::find(Beside.begin(), Beside.end(), y) != Beside.end()) << y;
        // The top mark has its number.
        EXPECT_EQ(MarkedRows(Plot, Top - HalfText, Top + HalfText, 0, 80 - 4).size(),
                  static_cast<std::size_t>(2 * HalfText));
    }

    // The map: the scale of shades with its two numbers at the top, the
    // grid, the columns' numbers, and nothing below them.
    const std::vector<std::string> Rows = {"-",   "kll",     "mov",     "mov kll",
                                           "crt", "crt kll", "crt mov", "crt mov kll"};
    const std::vector<std::string> Columns = {"1-3",   "4-5",   "6-7",   "8-9",
                                              "10-12", "13-16", "17-25", "26-100"};
    const QImage Map = Decoded(MapPicture(Rows, Columns, {{0, 100}, {63, 780}}, 780));
    ASSERT_EQ(Map.size(), QSize(800, 450));
    EXPECT_EQ(MarkedRows(Map, 0, 14, 0, 800), std::vector<int>{});
    const int Below = 50 + 8 * ((450 - 50 - 60) / 8) + 10;
    EXPECT_EQ(MarkedRows(Map, Below + 2 * 7, 450, 0, 800), std::vector<int>{});
#else
    GTEST_SKIP() << "decoding needs Qt";
#endif
}

} // namespace
} // namespace kvirlan
