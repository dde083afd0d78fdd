// Small helpers for building game states by hand in tests.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "engine/loader.h"
#include "engine/records.h"

namespace kvirlan::tests {

inline std::unique_ptr<TGameState> NewState() {
    return std::make_unique<TGameState>();
}

// Loads a program given as its name and instruction lines, as the loader
// would read it from a file.
void AddProgram(TGameState& S, std::string Name, std::initializer_list<std::string_view> Lines);

// Puts a process of program Owner on Field[x][y], as a game start would,
// with the program's code, facing Dir.
TCell& PlaceProcess(TGameState& S, int x, int y, int Owner, int Dir);

} // namespace kvirlan::tests
