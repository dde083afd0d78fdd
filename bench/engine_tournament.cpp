// How fast the engine computes tournaments: the work behind the window's
// tournament button and every round of `kvirlan-arena tournament`.
//
// - BM_CrowdedTournament: Settler against Nomad (bench/programs.h), three
//   50000-cycle rounds on a full large field; rounds/s and executed
//   instructions/s.
// - BM_QuietTournament: two processes that stall at once, twenty 50000-cycle
//   draws; the cost of one cycle of a field where almost nothing lives.
// - BM_FifteenPrograms: the five example programs three times over, on the
//   large and the small field; rounds/s and cycles/s.
//
// - BM_RepeatCost*: the costs the repeat memory weighs (engine/repeats.h),
//   measured, beside the figures it uses.
//
// Every round starts from a copy of the loaded state, made outside the timed
// part, and runs RunTournament with a fixed seed, so that every run of the
// benchmark plays the same games. Each benchmark is repeated three times;
// quote the medians.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "bench/programs.h"
#include "engine/repeats.h"

namespace kvirlan::bench {
namespace {

// One tournament round from a fresh copy of Loaded; the copy is not timed.
// Returns the cycle count of the round's final picture.
std::int32_t PlayRound(benchmark::State& State, TGameState& S, const TGameState& Loaded,
                       std::uint32_t Seed) {
    State.PauseTiming();
    S = Loaded;
    S.FixedSeed = Seed;
    State.ResumeTiming();
    TArenaHost Host;
    const std::optional<TTournamentOutcome> Outcome = RunTournament(S, Host);
    benchmark::DoNotOptimize(S.Winner);
    return Outcome ? Outcome->CycleCount : 0;
}

void BM_CrowdedTournament(benchmark::State& State) {
    const auto Loaded = LoadedState({Settler, Nomad});
    auto S = std::make_unique<TGameState>();
    // The instructions of each seed's round, counted once.
    static std::map<std::uint32_t, std::uint64_t> Counted;
    std::uint64_t Rounds = 0, Cycles = 0, Instructions = 0;
    for (auto _ : State) {
        const std::uint32_t Seed = 1 + static_cast<std::uint32_t>(Rounds % 3);
        Cycles += static_cast<std::uint64_t>(PlayRound(State, *S, *Loaded, Seed));
        State.PauseTiming();
        if (!Counted.count(Seed))
            Counted[Seed] = CountInstructions(*Loaded, Seed);
        Instructions += Counted[Seed];
        State.ResumeTiming();
        ++Rounds;
    }
    State.counters["rounds/s"] =
        benchmark::Counter(static_cast<double>(Rounds), benchmark::Counter::kIsRate);
    State.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(Instructions), benchmark::Counter::kIsRate);
    State.counters["time/instruction"] =
        benchmark::Counter(static_cast<double>(Instructions),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    State.counters["instructions/round"] =
        static_cast<double>(Instructions) / static_cast<double>(Rounds);
    State.counters["cycles/round"] = static_cast<double>(Cycles) / static_cast<double>(Rounds);
}
BENCHMARK(BM_CrowdedTournament)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);

// One crowded round, seed 1, played once: the run to count machine
// instructions per executed game instruction in, a figure the machine's
// noise does not move (docs/performance.md):
// valgrind --tool=callgrind --toggle-collect='kvirlan::RunTournament*'
// build/bench/bench_engine_tournament --benchmark_filter=CrowdedRound,
// and the instructions counted in RunTournament over "instructions".
void BM_CrowdedRound(benchmark::State& State) {
    const auto Loaded = LoadedState({Settler, Nomad});
    auto S = std::make_unique<TGameState>();
    for (auto _ : State)
        PlayRound(State, *S, *Loaded, 1);
    State.counters["instructions"] = static_cast<double>(CountInstructions(*Loaded, 1));
}
BENCHMARK(BM_CrowdedRound)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_QuietTournament(benchmark::State& State) {
    const auto Loaded = LoadedState({Stall, Stall});
    auto S = std::make_unique<TGameState>();
    std::uint64_t Rounds = 0, Cycles = 0;
    for (auto _ : State) {
        Cycles += static_cast<std::uint64_t>(
            PlayRound(State, *S, *Loaded, 1 + static_cast<std::uint32_t>(Rounds % 8)));
        ++Rounds;
    }
    State.counters["time/cycle"] = benchmark::Counter(
        static_cast<double>(Cycles), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    State.counters["cycles/round"] = static_cast<double>(Cycles) / static_cast<double>(Rounds);
}
BENCHMARK(BM_QuietTournament)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);

void BM_FifteenPrograms(benchmark::State& State, bool Small) {
    const auto Loaded = LoadedState(FifteenPrograms(), Small);
    auto S = std::make_unique<TGameState>();
    std::uint64_t Rounds = 0, Cycles = 0;
    for (auto _ : State) {
        Cycles += static_cast<std::uint64_t>(
            PlayRound(State, *S, *Loaded, 1 + static_cast<std::uint32_t>(Rounds % 8)));
        ++Rounds;
    }
    State.counters["rounds/s"] =
        benchmark::Counter(static_cast<double>(Rounds), benchmark::Counter::kIsRate);
    State.counters["cycles/s"] =
        benchmark::Counter(static_cast<double>(Cycles), benchmark::Counter::kIsRate);
    State.counters["cycles/round"] = static_cast<double>(Cycles) / static_cast<double>(Rounds);
}
BENCHMARK_CAPTURE(BM_FifteenPrograms, large, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(16)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_FifteenPrograms, small, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(64)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);

// The costs that steer the repeat memory's choice between moving its count
// on and putting a kept state back (TRepeatCosts in engine/repeats.h), each
// measured and printed beside the figure the memory uses: a cycle of a
// field of two processes, each process of a crowded field, and a cell put
// back (a state restored whose every cell has held a process).
void ReportCost(benchmark::State& State, double Count, std::int64_t Constant) {
    State.counters["measured"] =
        benchmark::Counter(Count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    State.counters["constant_ns"] = static_cast<double>(Constant);
}

std::unique_ptr<TGameState> Started(const std::vector<TProgramText>& Programs, int Cycles) {
    auto S = LoadedState(Programs);
    TArenaHost Host;
    S->FixedSeed = 1;
    S->TournamentActive = true;
    StartGame(*S, Host);
    for (int i = 0; i < Cycles; ++i)
        StepCycle(*S, Host);
    return S;
}

// Cycles played on from Start, Cycles at a time from a fresh copy of it (a
// game played on for ever would end); returns the processes that acted.
double PlayCycles(benchmark::State& State, const TGameState& Start, int Cycles) {
    auto S = std::make_unique<TGameState>(Start);
    TArenaHost Host;
    double Processes = 0;
    for (auto _ : State) {
        State.PauseTiming();
        RestoreState(*S, Start);
        for (int k = 1; k <= S->ProgramCount; ++k)
            Processes += S->ProcessCount[k];
        State.ResumeTiming();
        for (int i = 0; i < Cycles; ++i)
            StepCycle(*S, Host);
    }
    return Processes * Cycles;
}

void BM_RepeatCostCycle(benchmark::State& State) {
    const auto Start = Started({Hunter, Spinner}, 0);
    constexpr int Cycles = 1000;
    PlayCycles(State, *Start, Cycles);
    ReportCost(State, static_cast<double>(State.iterations()) * Cycles, TRepeatCosts::CycleNs);
}
BENCHMARK(BM_RepeatCostCycle)->Repetitions(3)->DisplayAggregatesOnly(true);

// Less the cost of the cycle itself, which is small beside 1600 processes.
void BM_RepeatCostProcess(benchmark::State& State) {
    const auto Start = Started({Settler, Nomad}, 1000);
    const double Processes = PlayCycles(State, *Start, 20);
    ReportCost(State, Processes, TRepeatCosts::ProcessNs);
    State.counters["processes"] = Processes / 20 / static_cast<double>(State.iterations());
}
BENCHMARK(BM_RepeatCostProcess)->Repetitions(3)->DisplayAggregatesOnly(true);

void BM_RepeatCostCellPutBack(benchmark::State& State) {
    const auto Original = Started({Settler, Nomad}, 1000);
    auto S = std::make_unique<TGameState>(*Original);
    for (auto _ : State) {
        RestoreState(*S, *Original);
        benchmark::ClobberMemory();
    }
    ReportCost(State, static_cast<double>(State.iterations()) * Original->Field.WrittenCount(),
               TRepeatCosts::CellPutBackNs);
    State.counters["cells"] = Original->Field.WrittenCount();
}
BENCHMARK(BM_RepeatCostCellPutBack)->Repetitions(3)->DisplayAggregatesOnly(true);

} // namespace
} // namespace kvirlan::bench

BENCHMARK_MAIN();
