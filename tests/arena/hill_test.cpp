// The hill's ranking: points, the wins between equal scores, the entry
// order between equal wins, and the places that equal scores share.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cli/hill.h"

namespace kvirlan {
namespace {

// A line of the ranking as the case expects it.
struct TRanked {
    int Place;
    int Entry;
    std::uint64_t Score, Wins;
    friend bool operator==(const TRanked&, const TRanked&) = default;
};

void PrintTo(const TRanked& Line, std::ostream* Out) {
    *Out << "place " << Line.Place << " entry " << Line.Entry << " score " << Line.Score << " wins "
         << Line.Wins;
}

struct TRankCase {
    const char* What;
    int Entries;
    std::vector<THillPair> Pairs;
    std::vector<TRanked> Ranking;
};

void PrintTo(const TRankCase& Case, std::ostream* Out) {
    *Out << Case.What;
}

THillPair Pair(int First, int Second, std::uint64_t FirstWins, std::uint64_t Draws,
               std::uint64_t SecondWins) {
    THillPair P;
    P.First = First;
    P.Second = Second;
    P.FirstWins = FirstWins;
    P.Draws = Draws;
    P.SecondWins = SecondWins;
    return P;
}

class ArenaHillRanking : public ::testing::TestWithParam<TRankCase> {};

TEST_P(ArenaHillRanking, RanksByPointsThenWinsThenEntry) {
    std::vector<TRanked> Ranking;
    for (const THillStanding& Line : RankHill(GetParam().Pairs, GetParam().Entries))
        Ranking.push_back({Line.Place, Line.Entry, Line.Score, Line.Wins});
    EXPECT_EQ(Ranking, GetParam().Ranking);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArenaHillRanking,
    ::testing::Values(
        // 3 points a win, 1 a draw: entry 3's two draws and a win beat entry
        // 1's two wins and a loss.
        TRankCase{"ByPoints",
                  3,
                  {Pair(1, 2, 2, 0, 0), Pair(1, 3, 0, 0, 1), Pair(2, 3, 0, 2, 0)},
                  {{1, 1, 6, 2}, {2, 3, 5, 1}, {3, 2, 2, 0}}},
        // Equal scores: more wins first, and the place is shared.
        TRankCase{"EqualScoresMoreWinsFirst",
                  3,
                  {Pair(1, 2, 0, 3, 0), Pair(1, 3, 0, 0, 1), Pair(2, 3, 0, 0, 0)},
                  {{1, 3, 3, 1}, {1, 1, 3, 0}, {1, 2, 3, 0}}},
        // Equal scores and wins: the entry order, whichever entry is first
        // in the pairs.
        TRankCase{"EqualWinsInEntryOrder",
                  3,
                  {Pair(1, 2, 0, 0, 0), Pair(1, 3, 0, 0, 1), Pair(2, 3, 1, 0, 0)},
                  {{1, 2, 3, 1}, {1, 3, 3, 1}, {3, 1, 0, 0}}},
        // A place is 1 + the entries with a higher score: two second places,
        // then the fourth.
        TRankCase{"SharedPlaceInTheMiddle",
                  4,
                  {Pair(1, 2, 2, 0, 0), Pair(1, 3, 2, 0, 0), Pair(1, 4, 2, 0, 0),
                   Pair(2, 3, 0, 1, 0), Pair(2, 4, 1, 0, 0), Pair(3, 4, 1, 0, 0)},
                  {{1, 1, 18, 6}, {2, 2, 4, 1}, {2, 3, 4, 1}, {4, 4, 0, 0}}}),
    [](const auto& Info) { return std::string(Info.param.What); });

} // namespace
} // namespace kvirlan
