// How fast the process machine sweeps the field: a nearly empty field (the
// cost of visiting 1600 cells) and a crowded one (one instruction for every
// process). Prints processes executed per second.
#include <benchmark/benchmark.h>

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
    void SetGameTypeVisible(bool) override {}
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

} // namespace

BENCHMARK_MAIN();
