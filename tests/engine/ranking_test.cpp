// The scoreboard's ranking: the game's exchange pass, which orders by living
// processes but does not keep load order among equal counts.
#include <gtest/gtest.h>

#include <vector>

#include "engine/ranking.h"

namespace kvirlan {
namespace {

// Counts[k - 1] is the number of living processes of program k, and Rows[r - 1] the program
// expected in row r.
struct TRankCase {
    std::vector<std::int32_t> Counts;
    std::vector<int> Rows;
};

class Ranking : public testing::TestWithParam<TRankCase> {};

TEST_P(Ranking, ExchangePassOrdersByLivingProcesses) {
    const TRankCase& Case = GetParam();
    TIndexed<std::int32_t, 1, MaxPrograms> Counts;
    const int N = static_cast<int>(Case.Counts.size());
    for (int k = 1; k <= N; ++k)
        Counts[k] = Case.Counts[static_cast<std::size_t>(k - 1)];
    const TIndexed<int, 1, MaxPrograms> Order = RankPrograms(Counts, N);
    std::vector<int> Rows;
    for (int r = 1; r <= N; ++r)
        Rows.push_back(Order[r]);
    EXPECT_EQ(Rows, Case.Rows);
    // Rows past the last program must stay 0, which is no program's number.
    for (int r = N + 1; r <= MaxPrograms; ++r)
        EXPECT_EQ(Order[r], 0) << "row " << r;
}

// For counts 2, 2, 1 program 2 comes ahead of program 1, while four equal counts keep load order.
// For 0, 2, 0, 1, 0 the programs without processes end up as 3, 1, 5.
INSTANTIATE_TEST_SUITE_P(
    , Ranking,
    testing::Values(TRankCase{{2, 2, 1}, {2, 1, 3}}, TRankCase{{3, 0, 3, 0}, {1, 3, 2, 4}},
                    TRankCase{{1, 1, 2}, {3, 2, 1}}, TRankCase{{0, 2, 0, 1, 0}, {2, 4, 3, 1, 5}},
                    TRankCase{{4, 4, 4, 4}, {1, 2, 3, 4}}, TRankCase{{7}, {1}}, TRankCase{{}, {}},
                    TRankCase{{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}}));

} // namespace
} // namespace kvirlan
