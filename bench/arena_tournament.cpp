// How fast the arena computes tournaments: a two-program tournament on the
// large field, the work behind `kvirlan-arena tournament`.
//
// Two pairs of programs that fight for a long time (a round lasts some
// thousands of cycles, a draw 50000), so a round's cost is the sweeps, not the
// set-up:
// - sparse: a hunter that wanders at random and kills what it meets, and a
//   guard that keeps turning, killing and walling itself in with children;
//   a few processes on an empty field.
// - crowded: the example breeder against its mirror image (it turns the other
//   way); both fill the field with children that scan, kill and breed.
//
// BM_TournamentRound runs whole rounds as the arena tool does (a copy of the
// loaded state, a fixed seed, RunTournament) and reports rounds and cycles
// per second. BM_TournamentInstructions plays the same games cycle by cycle
// (a round and a timer-driven game with the same seed are the same game) to
// count instructions: before every sweep it adds up the living processes, the
// ones that execute an instruction in it. That overcounts processes that are
// killed before their turn or stand stalled on a line that is no instruction,
// both rare in these two programs; children created in the sweep do not act
// in it and are not counted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "engine/engine.h"

namespace kvirlan {
namespace {

struct TPair {
    TProgramText First, Second;
};

const TPair Sparse{
    {"Hunter", {"rnd 2,3", "cmp #2,0", "trn 1", "scn", "cmp #1,2", "kll", "mov", "jmp -7"}},
    {"Guard", {"kll", "trn 1", "crt -2,1", "jmp -3"}},
};
const TPair Crowded{
    {"Breeder",
     {"scn", "cmp #1,0", "crt -2,9", "cmp #1,2", "kll", "rnd 2,4", "cmp #2,0", "trn 1", "cmp #2,1",
      "trn 0", "mov", "jmp -11"}},
    {"Swarm",
     {"scn", "cmp #1,0", "crt -2,9", "cmp #1,2", "kll", "rnd 2,4", "cmp #2,0", "trn 0", "cmp #2,1",
      "trn 1", "mov", "jmp -11"}},
};

// Rounds cycle through these seeds, so that every run measures the same games.
constexpr std::uint32_t SeedCount = 8;
constexpr std::uint32_t BaseSeed = 1;

class TQuietHost final : public EngineHost {
  public:
    explicit TQuietHost(const TGameState& S) : State(S) {}
    void RequestRedraw() override { RedrawCycle = State.CycleCount; }
    void SetCycleTimerEnabled(bool Enabled) override { CycleTimerEnabled = Enabled; }
    void SetSecondsTimerEnabled(bool) override {}
    void SetGameTypeVisible(bool) override {}
    bool CycleTimerEnabled = false;
    std::int32_t RedrawCycle = 0;

  private:
    const TGameState& State;
};

std::unique_ptr<TGameState> LoadedState(const TPair& Pair) {
    auto S = std::make_unique<TGameState>();
    StoreProgram(*S, Pair.First);
    StoreProgram(*S, Pair.Second);
    return S;
}

void BM_TournamentRound(benchmark::State& State, const TPair& Pair) {
    const auto Loaded = LoadedState(Pair);
    auto S = std::make_unique<TGameState>();
    std::uint64_t Rounds = 0, Cycles = 0;
    for (auto _ : State) {
        *S = *Loaded;
        S->FixedSeed = BaseSeed + static_cast<std::uint32_t>(Rounds % SeedCount);
        TQuietHost Host(*S);
        RunTournament(*S, Host);
        benchmark::DoNotOptimize(S->Winner);
        ++Rounds;
        Cycles += static_cast<std::uint64_t>(Host.RedrawCycle);
    }
    State.counters["rounds/s"] =
        benchmark::Counter(static_cast<double>(Rounds), benchmark::Counter::kIsRate);
    State.counters["cycles/s"] =
        benchmark::Counter(static_cast<double>(Cycles), benchmark::Counter::kIsRate);
    State.counters["cycles/round"] = static_cast<double>(Cycles) / static_cast<double>(Rounds);
}
BENCHMARK_CAPTURE(BM_TournamentRound, sparse, Sparse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_TournamentRound, crowded, Crowded)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_TournamentInstructions(benchmark::State& State, const TPair& Pair) {
    const auto Loaded = LoadedState(Pair);
    auto S = std::make_unique<TGameState>();
    std::uint64_t Rounds = 0, Cycles = 0, Instructions = 0;
    for (auto _ : State) {
        *S = *Loaded;
        S->FixedSeed = BaseSeed + static_cast<std::uint32_t>(Rounds % SeedCount);
        TQuietHost Host(*S);
        StartGame(*S, Host);
        while (Host.CycleTimerEnabled && S->CycleCount < TournamentCycleLimit) {
            for (int k = 1; k <= S->ProgramCount; ++k)
                Instructions += static_cast<std::uint64_t>(S->ProcessCount[k]);
            StepCycle(*S, Host);
        }
        Cycles += static_cast<std::uint64_t>(S->CycleCount);
        ++Rounds;
    }
    State.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(Instructions), benchmark::Counter::kIsRate);
    State.counters["cycles/s"] =
        benchmark::Counter(static_cast<double>(Cycles), benchmark::Counter::kIsRate);
    State.counters["instructions/cycle"] =
        static_cast<double>(Instructions) / static_cast<double>(Cycles);
}
BENCHMARK_CAPTURE(BM_TournamentInstructions, sparse, Sparse)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_TournamentInstructions, crowded, Crowded)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace
} // namespace kvirlan

BENCHMARK_MAIN();
