// The evolver's random numbers. Every choice of a run (a random program, a
// parent, a mutation, a round's seed) is drawn from a generator of its own,
// seeded from the run's seed and the index of the task it serves (its
// generation, island, candidate, opponent). So no generator runs on from one
// task to the next: whatever order the tasks are computed in, on however
// many threads, processes or machines, and after any interruption, each
// draws the same numbers. The generator and the reduction to a range are
// written out here rather than taken from the standard library, whose
// distributions differ between library versions: the same seed gives the
// same program on every machine and compiler.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace kvirlan {

// SplitMix64's output function: a bijection of 64-bit numbers that spreads
// every input bit over the whole result.
constexpr std::uint64_t MixBits(std::uint64_t Z) {
    Z = (Z ^ (Z >> 30)) * 0xbf58476d1ce4e5b9ull;
    Z = (Z ^ (Z >> 27)) * 0x94d049bb133111ebull;
    return Z ^ (Z >> 31);
}

// A number that depends on every one of Parts and on their order, for
// seeding a task's generator from the run's seed and the task's index.
constexpr std::uint64_t DeriveSeed(std::initializer_list<std::uint64_t> Parts) {
    std::uint64_t H = 0x6a09e667f3bcc909ull;
    for (const std::uint64_t Part : Parts)
        H = MixBits(H ^ MixBits(Part + 0x9e3779b97f4a7c15ull));
    return H;
}

// SplitMix64: a 64-bit state that advances by a fixed odd step, each number
// the mixed state. Small, fast, and the same everywhere.
class TRandom {
  public:
    constexpr explicit TRandom(std::uint64_t Seed) : State(Seed) {}

    constexpr std::uint64_t Next() {
        State += 0x9e3779b97f4a7c15ull;
        return MixBits(State);
    }
    // A number in 0..N - 1 (N > 0), every one equally likely: numbers below
    // 2^64 mod N are drawn again, so that the rest divide evenly into N
    // runs.
    constexpr std::uint64_t Below(std::uint64_t N) {
        const std::uint64_t Threshold = (0 - N) % N;
        for (;;) {
            const std::uint64_t R = Next();
            if (R >= Threshold)
                return R % N;
        }
    }
    // A number in Low..High.
    constexpr int Between(int Low, int High) {
        return Low + static_cast<int>(Below(static_cast<std::uint64_t>(High - Low + 1)));
    }
    // True with the chance Numerator / Denominator.
    constexpr bool Chance(std::uint64_t Numerator, std::uint64_t Denominator) {
        return Below(Denominator) < Numerator;
    }

  private:
    std::uint64_t State;
};

} // namespace kvirlan
