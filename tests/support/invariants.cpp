#include "tests/support/invariants.h"

namespace kvirlan::testing {

std::string BrokenInvariant(const TGameState& S) {
    TIndexed<std::int32_t, 1, MaxPrograms> Counted;
    for (int y = 1; y <= S.FieldSize; ++y)
        for (int x = 1; x <= S.FieldSize; ++x) {
            const TCell& C = S.Field[x][y];
            if (C.Free)
                continue;
            const std::string At = " at " + std::to_string(x) + "," + std::to_string(y);
            if (C.Owner < 1 || C.Owner > S.ProgramCount)
                return "owner " + std::to_string(C.Owner) + At;
            if (C.Dir < 1 || C.Dir > 4)
                return "direction " + std::to_string(C.Dir) + At;
            if (C.Generation > S.Programs[C.Owner].MaxGeneration)
                return "generation above the program's highest" + At;
            if (C.Prog.Color != S.Programs[C.Owner].Color)
                return "colour differs from its program's" + At;
            ++Counted[C.Owner];
        }
    for (int k = 1; k <= S.ProgramCount; ++k)
        if (Counted[k] != S.ProcessCount[k])
            return "program " + std::to_string(k) + " counts " + std::to_string(S.ProcessCount[k]) +
                   " processes but has " + std::to_string(Counted[k]);
    return {};
}

} // namespace kvirlan::testing
