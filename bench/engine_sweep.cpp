// How fast the process machine sweeps the field: a nearly empty field (the
// cost of visiting 1600 cells) and a crowded one (one instruction for every
// process). Prints processes executed per second.
//
// BM_SweepSamePhase and BM_SweepRandomPhase fill the field with one program
// of four lines (set, add, cmp, jmp) and differ only in where the processes
// start: all on line 1, so that all run the same line in every sweep, or on
// lines drawn at random. The difference is what the processor pays for
// guessing the machine's switch wrong, instruction after instruction.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "engine/control.h"
#include "engine/loader.h"
#include "engine/machine.h"

namespace {

using namespace kvirlan;

class NullHost : public EngineHost {
    void RequestRedraw() override {}
    void SetCycleTimerEnabled(bool) override {}
    void SetSecondsTimerEnabled(bool) override {}
    void ShowFieldSizeChoice(bool) override {}
};

int Living(const TGameState& S) {
    int n = 0;
    for (int k = 1; k <= S.ProgramCount; ++k)
        n += S.ProcessCount[k];
    return n;
}

void Sweep(benchmark::State& State, bool Crowded) {
    auto S = std::make_unique<TGameState>();
    NullHost Host;
    // A program that fills the field with copies of itself and then keeps
    // turning and scanning; or one that only waits.
    TProgramText Text;
    Text.Lines = Crowded ? std::vector<std::string>{"crt 0,3", "trn 1", "scn", "jmp -3"}
                         : std::vector<std::string>{"jmp 0"};
    StoreProgram(*S, Text);
    StoreProgram(*S, Text);
    S->FixedSeed = 1;
    StartGame(*S, Host);
    for (int i = 0; i < 200; ++i)
        SweepField(*S);
    const int Processes = Living(*S);
    for (auto _ : State) {
        SweepField(*S);
        benchmark::ClobberMemory();
    }
    State.counters["processes"] = Processes;
    State.counters["executed/s"] =
        benchmark::Counter(static_cast<double>(Processes) * static_cast<double>(State.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_SweepEmptyField(benchmark::State& State) {
    Sweep(State, false);
}
void BM_SweepCrowdedField(benchmark::State& State) {
    Sweep(State, true);
}

BENCHMARK(BM_SweepEmptyField);
BENCHMARK(BM_SweepCrowdedField);

void Phases(benchmark::State& State, bool Random) {
    auto S = std::make_unique<TGameState>();
    TProgramText Text;
    Text.Lines = {"set 3,1", "add 4,1", "cmp 1,1", "jmp -3"};
    StoreProgram(*S, Text);
    std::uint32_t Draw = 1;
    for (int y = 1; y <= S->FieldSize; ++y)
        for (int x = 1; x <= S->FieldSize; ++x) {
            S->Field.Occupy(x, y);
            TCell& C = S->Field[x][y];
            C.Owner = 1;
            S->Field.PutProgram(x, y, S->Programs[1]);
            Draw = Draw * 134775813u + 1u;
            C.Dir = static_cast<std::uint8_t>(1 + (Draw >> 30));
            C.IP = static_cast<std::uint8_t>(Random ? 1 + (Draw >> 28) % 4 : 1);
            C.Generation = 1;
            ++S->ProcessCount[1];
        }
    for (auto _ : State) {
        SweepField(*S);
        benchmark::ClobberMemory();
    }
    State.counters["time/instruction"] =
        benchmark::Counter(static_cast<double>(State.iterations()) * S->ProcessCount[1],
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SweepSamePhase(benchmark::State& State) {
    Phases(State, false);
}
void BM_SweepRandomPhase(benchmark::State& State) {
    Phases(State, true);
}

BENCHMARK(BM_SweepSamePhase);
BENCHMARK(BM_SweepRandomPhase);

} // namespace

BENCHMARK_MAIN();
