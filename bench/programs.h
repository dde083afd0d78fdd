// The programs the benchmarks play, and what they share: a loaded state and
// an engine host that only remembers what a tournament needs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "arena/game.h"
#include "engine/engine.h"

namespace kvirlan::bench {

// Two programs that fill the large field within a few hundred cycles and then
// keep fighting: they breed into every free cell, and a process that sees an
// enemy ahead kills it one time in sixteen, so neither side is wiped out and
// every round is a 50000-cycle draw with some 1600 processes on the field.
inline const TProgramText Settler{"Settler",
                                  {"scn", "set 3,1", "cmp #1,2", "rnd 3,16", "cmp #3,0", "kll",
                                   "cmp #1,0", "crt -7,7", "rnd 2,4", "cmp #2,0", "trn 1",
                                   "cmp #2,1", "mov", "add 4,1", "jmp -14"}};
inline const TProgramText Nomad{"Nomad",
                                {"scn", "set 3,1", "cmp #1,2", "rnd 3,16", "cmp #3,0", "kll",
                                 "cmp #1,0", "crt -7,7", "rnd 2,4", "cmp #2,0", "trn 0", "cmp #2,1",
                                 "mov", "add 4,1", "jmp -14"}};

// A process that stalls on its first line: "nop" is none of the ten
// mnemonics. Two of them make a quiet field, every round a draw.
inline const TProgramText Stall{"Stall", {"nop"}};

// The example programs that come with the game.
inline const TProgramText Breeder{"Breeder",
                                  {"scn", "cmp #1,0", "crt -2,9", "cmp #1,2", "kll", "rnd 2,4",
                                   "cmp #2,0", "trn 1", "cmp #2,1", "trn 0", "mov", "jmp -11"}};
inline const TProgramText Fortress{"Fortress", {"kll", "trn 1", "crt -2,1", "jmp -3"}};
inline const TProgramText Hunter{"Hunter",
                                 {"scn", "cmp #1,2", "jmp 5", "cmp #1,0", "jmp 5", "trn 1",
                                  "jmp -6", "kll", "jmp -8", "mov", "jmp -10"}};
inline const TProgramText Spinner{"Spinner", {"kll", "trn 1", "jmp -2"}};
inline const TProgramText Wanderer{
    "Wanderer", {"rnd 2,3", "cmp #2,0", "trn 1", "scn", "cmp #1,2", "kll", "mov", "jmp -7"}};

// The five examples three times over: fifteen programs, the most a game holds.
inline std::vector<TProgramText> FifteenPrograms() {
    std::vector<TProgramText> All;
    for (int i = 0; i < 3; ++i)
        for (const TProgramText* P : {&Breeder, &Fortress, &Hunter, &Spinner, &Wanderer})
            All.push_back(*P);
    return All;
}

// The state right after loading Programs, on the large or the small field.
inline std::unique_ptr<TGameState> LoadedState(const std::vector<TProgramText>& Programs,
                                               bool Small = false) {
    auto S = std::make_unique<TGameState>();
    if (Small)
        SetSmallField(*S);
    for (const TProgramText& P : Programs)
        StoreProgram(*S, P);
    return S;
}

// The instructions a tournament round executes, counted by playing the same
// game cycle by cycle (a round and a timer-driven game with the same seed are
// the same game): before every sweep, the living processes. In the programs
// above every line a process can reach is an instruction, so that counts the
// processes that execute one, but for the few that are killed before their
// turn; children created in a sweep do not act in it and are not counted.
inline std::uint64_t CountInstructions(const TGameState& Loaded, std::uint32_t Seed) {
    auto S = std::make_unique<TGameState>(Loaded);
    TArenaHost Host;
    S->FixedSeed = Seed;
    StartGame(*S, Host);
    std::uint64_t Instructions = 0;
    while (Host.CycleTimerEnabled && S->CycleCount < TournamentCycleLimit) {
        for (int k = 1; k <= S->ProgramCount; ++k)
            Instructions += static_cast<std::uint64_t>(S->ProcessCount[k]);
        StepCycle(*S, Host);
    }
    return Instructions;
}

} // namespace kvirlan::bench
