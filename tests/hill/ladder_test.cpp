// The ladder's rules apart from any database: the ranking against the
// arena's hill ranking, the weighting of pairs that played more rounds, the
// likelihood of superiority, the games' text, what a submitted program must
// be.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>

#include "arena/game.h"
#include "arena/hill.h"
#include "arena/tournament.h"
#include "engine/loader.h"
#include "engine/records.h"
#include "hill/ladder.h"

namespace kvirlan::hill {
namespace {

TEST(HillLadder, RankingIsTheHillCommandsWhereEveryPairPlayedTheHillsRounds) {
    std::mt19937 Random(5);
    for (int Trial = 0; Trial < 200; ++Trial) {
        const int N = 2 + static_cast<int>(Random() % 7);
        const auto Rounds = static_cast<std::uint32_t>(1 + Random() % 6);
        std::vector<TEntryPair> Pairs;
        std::vector<THillPair> HillPairs;
        for (int i = 0; i < N; ++i)
            for (int j = i + 1; j < N; ++j) {
                TPairCount C;
                for (std::uint32_t r = 0; r < Rounds; ++r)
                    ++(Random() % 3 == 0 ? C.FirstWins : Random() % 2 ? C.SecondWins : C.Draws);
                Pairs.push_back({i, j, C});
                HillPairs.push_back({i + 1, j + 1, 0, C.FirstWins, C.SecondWins, C.Draws, 0});
            }
        const auto Ours = RankLadder(N, Pairs, Rounds);
        const auto Theirs = RankHill(HillPairs, N);
        ASSERT_EQ(Ours.size(), Theirs.size());
        for (std::size_t k = 0; k < Ours.size(); ++k) {
            EXPECT_EQ(Ours[k].Entry + 1, Theirs[k].Entry);
            EXPECT_EQ(Ours[k].Place, Theirs[k].Place);
            EXPECT_EQ(Ours[k].Score, static_cast<double>(Theirs[k].Score));
            EXPECT_EQ(Ours[k].Wins, Theirs[k].Wins);
            EXPECT_EQ(Ours[k].Losses, Theirs[k].Losses);
        }
    }
}

TEST(HillLadder, TiesGoToMoreWinsThenTheEarlierEntry) {
    // 0 and 1 draw everything: equal scores, equal wins, 0 entered first.
    // 2 beats 3 once and loses once, and draws with nobody else.
    const std::vector<TEntryPair> Pairs = {{0, 1, {0, 4, 0, 0}}};
    auto Lines = RankLadder(2, Pairs, 4);
    EXPECT_EQ(Lines[0].Entry, 0);
    EXPECT_EQ(Lines[1].Entry, 1);
    EXPECT_EQ(Lines[1].Place, 1);
    // Entry 1 in slot 1 changes nothing: the order of entry decides.
    Lines = RankLadder(2, {{1, 0, {0, 4, 0, 0}}}, 4);
    EXPECT_EQ(Lines[0].Entry, 0);
    // 3 points from one win against 3 from three draws: the win first.
    Lines = RankLadder(3, {{0, 1, {0, 3, 0, 0}}, {2, 1, {1, 0, 2, 0}}, {0, 2, {0, 3, 0, 0}}}, 3);
    // Entry 0: 3 + 3 = 6 (no wins); entry 2: 3 + 3 = 6 (one win); entry 1: 3 + 6 = 9.
    EXPECT_EQ(Lines[0].Entry, 1);
    EXPECT_EQ(Lines[1].Entry, 2);
    EXPECT_EQ(Lines[2].Entry, 0);
    EXPECT_EQ(Lines[2].Place, 2);
}

TEST(HillLadder, APairThatPlayedMoreRoundsWeighsByItsPointsPerRound) {
    // Entry 0 won 300 of 400 rounds against 1, scaled to 100 rounds: 225.
    const auto Lines = RankLadder(2, {{0, 1, {300, 0, 100, 0}}}, 100);
    EXPECT_DOUBLE_EQ(Lines[0].Score, 225.0);
    EXPECT_DOUBLE_EQ(Lines[1].Score, 75.0);
    EXPECT_EQ(Lines[0].Wins, 300u);
}

TEST(HillLadder, LikelihoodOfSuperiority) {
    // A clear difference over many rounds, none, and the mirror.
    const std::vector<TEntryPair> Clear = {{0, 1, {80, 0, 20, 0}}};
    EXPECT_GT(LikelihoodOfSuperiority(0, 1, Clear, 100), 0.999);
    EXPECT_LT(LikelihoodOfSuperiority(1, 0, Clear, 100), 0.001);
    const std::vector<TEntryPair> Even = {{0, 1, {50, 0, 50, 0}}};
    EXPECT_DOUBLE_EQ(LikelihoodOfSuperiority(0, 1, Even, 100), 0.5);
    // A small edge over few rounds is not settled; over many it is.
    EXPECT_LT(LikelihoodOfSuperiority(0, 1, {{0, 1, {6, 0, 4, 0}}}, 10), 0.95);
    EXPECT_GT(LikelihoodOfSuperiority(0, 1, {{0, 1, {600, 0, 400, 0}}}, 1000), 0.95);
    // Both against a third: only the difference of their results counts.
    const std::vector<TEntryPair> Third = {{0, 2, {10, 0, 0, 0}}, {1, 2, {0, 0, 10, 0}}};
    EXPECT_DOUBLE_EQ(LikelihoodOfSuperiority(0, 1, Third, 10), 1.0);
    EXPECT_DOUBLE_EQ(LikelihoodOfSuperiority(1, 0, Third, 10), 0.0);
}

// A thread keeps what it plays blocks with from one block to the next:
// blocks of different pairs and fields, one after another and split at any
// round, play exactly the rounds of the arena's RunRounds over the whole.
TEST(HillLadder, BlocksPlayTheArenasRoundsWhateverCameBefore) {
    auto Bytes = [](const char* Name) {
        std::ifstream In(std::string(KVIRLAN_EXAMPLES_DIR) + "/" + Name + ".prg", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    };
    struct TCase {
        const char *First, *Second;
        bool Small;
        std::uint32_t Seed;
    };
    for (const TCase& C :
         {TCase{"hunter", "spiral", false, 7}, TCase{"scout", "hive", true, 1},
          TCase{"crystal", "fortress", false, 4000000000u}, TCase{"hunter", "spiral", true, 7}}) {
        auto S = std::make_unique<TGameState>();
        if (C.Small)
            SetSmallField(*S);
        StoreProgram(*S, SplitProgramText(Bytes(C.First)));
        StoreProgram(*S, SplitProgramText(Bytes(C.Second)));
        std::string Whole;
        const TTournamentResult T =
            RunRounds(*S, C.Seed, 7, 1, [&](std::uint64_t Round, const TRoundResult& Game) {
                Whole += (Round > 0 ? "," : "") + std::to_string(Game.Winner) + ":" +
                         std::to_string(Game.Cycles);
            });
        const TPlayedBlock A = PlayBlock(Bytes(C.First), Bytes(C.Second), C.Small, C.Seed, 0, 3);
        const TPlayedBlock B = PlayBlock(Bytes(C.First), Bytes(C.Second), C.Small, C.Seed, 3, 4);
        EXPECT_EQ(A.Games + "," + B.Games, Whole) << C.First << " " << C.Second;
        TPairCount Sum = A.Count;
        Sum.Add(B.Count);
        EXPECT_EQ(Sum.FirstWins, T.Wins.at(0));
        EXPECT_EQ(Sum.SecondWins, T.Wins.at(1));
        EXPECT_EQ(Sum.Draws, T.Draws);
        EXPECT_EQ(Sum.Cycles, T.CycleSum);
    }
}

TEST(HillLadder, GamesText) {
    struct TCase {
        const char* Games;
        std::uint64_t Rounds;
        bool Valid;
        TPairCount Count;
    };
    const TCase Cases[] = {
        {"", 0, true, {}},           {"1:20,2:30,0:50000", 3, true, {1, 1, 1, 50050}},
        {"1:20,2:30", 3, false, {}}, {"1:20,", 1, false, {}},
        {"3:20", 1, false, {}},      {"1:50001", 1, false, {}},
        {"1:-1", 1, false, {}},      {"1:", 1, false, {}},
        {"1;20", 1, false, {}},      {"1:123456789012345678901234", 1, false, {}},
    };
    for (const TCase& C : Cases) {
        const auto Count = CountGames(C.Games, C.Rounds);
        EXPECT_EQ(Count.has_value(), C.Valid) << C.Games;
        if (Count && C.Valid) {
            EXPECT_EQ(Count->FirstWins, C.Count.FirstWins);
            EXPECT_EQ(Count->Draws, C.Count.Draws);
            EXPECT_EQ(Count->SecondWins, C.Count.SecondWins);
            EXPECT_EQ(Count->Cycles, C.Count.Cycles);
        }
    }
}

TEST(HillLadder, ProgramsAboveTheLimitsAreRefused) {
    std::string Lines = "Many\n";
    for (int i = 0; i < 101; ++i)
        Lines += "nop\n";
    EXPECT_TRUE(JudgeProgram(Lines).Refusal);
    EXPECT_FALSE(JudgeProgram(Lines.substr(0, Lines.size() - 4)).Refusal);
    EXPECT_TRUE(JudgeProgram(std::string(MaxSubmittedBytes + 1, 'x')).Refusal);
    const TProgramVerdict Fine = JudgeProgram("\xc8\xec\xff\njmp 5\n");
    EXPECT_FALSE(Fine.Refusal);
    EXPECT_EQ(Fine.Name, "Имя");
    ASSERT_FALSE(Fine.Remarks.empty());
    EXPECT_NE(Fine.Remarks[0].find("2: warning:"), std::string::npos) << Fine.Remarks[0];
}

TEST(HillLadder, PairsAreSeededFromTheHillsSeedAndBothHashesInSlotOrder) {
    const std::string A(64, 'a'), B(64, 'b');
    const TPairPrograms P = SlotOrder(B, A);
    EXPECT_EQ(P.First, A);
    EXPECT_EQ(PairSeed(7, P), PairSeed(7, SlotOrder(A, B)));
    EXPECT_NE(PairSeed(7, P), PairSeed(8, P));
    EXPECT_NE(PairSeed(7, P), PairSeed(7, SlotOrder(A, std::string(64, 'c'))));
}

TEST(HillLadder, StatisticsBesideThePoints) {
    // 0 beats 1 most of the time, 1 beats 2 most of the time, over many
    // rounds: ordered ratings, tight place intervals.
    const std::vector<TEntryPair> Clear = {
        {0, 1, {90, 0, 10, 0}}, {1, 2, {90, 0, 10, 0}}, {0, 2, {95, 0, 5, 0}}};
    const auto S = LadderStatistics(3, Clear, 100, 1);
    EXPECT_GT(S[0].Rating, S[1].Rating);
    EXPECT_GT(S[1].Rating, S[2].Rating);
    EXPECT_NEAR(S[0].Rating + S[1].Rating + S[2].Rating, 0, 1e-6);
    for (int e = 0; e < 3; ++e) {
        EXPECT_EQ(S[static_cast<std::size_t>(e)].PlaceLow, e + 1);
        EXPECT_EQ(S[static_cast<std::size_t>(e)].PlaceHigh, e + 1);
        EXPECT_GT(S[static_cast<std::size_t>(e)].RatingInterval, 0);
    }
    // Two programs that win one round each of two: the same rating, places
    // that could be either, and a wider interval than over many rounds.
    const auto Even = LadderStatistics(2, {{0, 1, {1, 0, 1, 0}}}, 2, 1);
    EXPECT_NEAR(Even[0].Rating, 0, 1e-9);
    EXPECT_EQ(Even[0].PlaceLow, 1);
    EXPECT_EQ(Even[0].PlaceHigh, 2);
    const auto Many = LadderStatistics(2, {{0, 1, {500, 0, 500, 0}}}, 1000, 1);
    EXPECT_GT(Even[0].RatingInterval, Many[0].RatingInterval);
    // A program that won every round has a finite rating (the prior).
    const auto Sweep = LadderStatistics(2, {{0, 1, {10, 0, 0, 0}}}, 10, 1);
    EXPECT_TRUE(std::isfinite(Sweep[0].Rating));
    EXPECT_GT(Sweep[0].Rating, 0);
    // The same seed, the same intervals.
    const auto Again = LadderStatistics(3, Clear, 100, 1);
    EXPECT_EQ(Again[1].PlaceHigh, S[1].PlaceHigh);
    EXPECT_EQ(Again[1].Rating, S[1].Rating);
}

} // namespace
} // namespace kvirlan::hill
