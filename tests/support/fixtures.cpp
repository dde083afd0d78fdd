/*
 * Builds game states directly: programs go in through StoreProgram, and processes are then placed
 * for slots already filled.
 */
#include "tests/support/fixtures.h"

namespace kvirlan::tests {

void AddProgram(TGameState& S, std::string Name, std::initializer_list<std::string_view> Lines) {
    TProgramText Text;
    Text.NameLine = std::move(Name);
    for (std::string_view L : Lines)
        Text.Lines.emplace_back(L);
    StoreProgram(S, Text);
}

TCell& PlaceProcess(TGameState& S, int x, int y, int Owner, int Dir) {
    S.Field.Occupy(x, y);
    TCell& C = S.Field[x][y];
    C.Owner = static_cast<std::uint8_t>(Owner);
    S.Field.PutProgram(x, y, S.Programs[Owner]);
    C.Dir = static_cast<std::uint8_t>(Dir);
    C.IP = 1;
    C.Generation = 1;
    C.Done = false;
    // Matches the number of occupied cells only if (x, y) was free before.
    ++S.ProcessCount[Owner];
    // Raised but never lowered, so generation 1 stays within the program's maximum.
    if (S.Programs[Owner].MaxGeneration < 1)
        S.Programs[Owner].MaxGeneration = 1;
    return C;
}

} // namespace kvirlan::tests
