#include "ranking.h"

#include <utility>

namespace kvirlan {

// The exchange pass of the game: for every i, against every j of the whole
// list (j = i included), a higher count at i than at j swaps the two entries.
TIndexed<int, 1, MaxPrograms>
RankPrograms(const TIndexed<std::int32_t, 1, MaxPrograms>& ProcessCount, int ProgramCount) {
    const int N = ProgramCount < 0 ? 0 : ProgramCount > MaxPrograms ? MaxPrograms : ProgramCount;
    TIndexed<int, 1, MaxPrograms> Number;
    TIndexed<std::int32_t, 1, MaxPrograms> Count;
    for (int k = 1; k <= N; ++k) {
        Number[k] = k;
        Count[k] = ProcessCount[k];
    }
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j)
            if (Count[i] > Count[j]) {
                std::swap(Count[i], Count[j]);
                std::swap(Number[i], Number[j]);
            }
    return Number;
}

} // namespace kvirlan
