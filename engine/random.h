// The game's one pseudo-random generator. It places the processes at game
// start and serves the "rnd" instruction, so a seed fixes a whole game.
#pragma once

#include <cstdint>

#include "records.h"

namespace kvirlan {

// Advances the state, s := s * 134775813 + 1 (mod 2^32), and returns the high
// 32 bits of the 64-bit product s * n: for 1 <= n < 2^31 a number in 0..n - 1;
// n = 0 gives 0. Every call advances the state by exactly one step.
inline std::uint32_t GameRandom(TGameState& S, std::uint32_t n) {
    S.RandomSeed = S.RandomSeed * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(S.RandomSeed) * n) >> 32);
}

// The low 32 bits of the high-resolution clock, the seed of a game start.
std::uint32_t ClockSeed();

} // namespace kvirlan
