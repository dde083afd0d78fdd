// Small helpers for building game states by hand in tests.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "engine/loader.h"
#include "engine/records.h"

namespace kvirlan::testing {

inline std::unique_ptr<TGameState> NewState() { return std::make_unique<TGameState>(); }

// Loads a program given as its name and instruction lines, as the loader
// would read it from a file.
inline void AddProgram(TGameState& S, std::string Name, std::initializer_list<std::string_view> Lines) {
    TProgramText Text;
    Text.NameLine = std::move(Name);
    for (std::string_view L : Lines)
        Text.Lines.emplace_back(L);
    StoreProgram(S, Text);
}

// Puts a process of program Owner on Field[x][y], as a game start would,
// with the program's code, facing Dir.
inline TCell& PlaceProcess(TGameState& S, int x, int y, int Owner, int Dir) {
    TCell& C = S.Field[x][y];
    C.Free = false;
    C.Owner = static_cast<std::uint8_t>(Owner);
    C.Prog = S.Programs[Owner];
    C.Dir = static_cast<std::uint8_t>(Dir);
    C.IP = 1;
    C.Generation = 1;
    C.Done = false;
    ++S.ProcessCount[Owner];
    if (S.Programs[Owner].MaxGeneration < 1)
        S.Programs[Owner].MaxGeneration = 1;
    return C;
}

// An empty field, as a game start leaves it before placing processes.
inline void EmptyField(TGameState& S) {
    for (int x = 1; x <= MaxFieldSize; ++x)
        for (int y = 1; y <= MaxFieldSize; ++y)
            S.Field[x][y].Free = true;
}

}  // namespace kvirlan::testing
