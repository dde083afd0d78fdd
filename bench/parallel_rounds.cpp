// How `kvirlan-arena tournament --jobs J` scales: the same rounds shared by
// J = 1, 2, 4, ... threads, up to the machine's cores (and the core count
// itself). Each benchmark prints rounds/s, its speed-up over J = 1 and the
// speed-up per thread (1.0 would be perfect).
//
// - short: the example breeder against the example hunter on the large
//   field, rounds of about 150 cycles: the cost of preparing a round shows.
// - sparse: the example hunter against the example wanderer, a few
//   processes for some ten thousand cycles: a round's cycles are cheap, so
//   the cost of starting a round from the loaded state shows.
// - fifteen: the five examples three times over on the small field, rounds
//   of some thousands of cycles with many processes.
//
// - BM_RegisterWork: no game at all, J threads of pure register arithmetic
//   (eight independent chains, no memory), the same amount on each: what the
//   machine itself gives J threads at once. Where it scales less than J, the
//   cores are shared (SMT siblings, or a host that gives a virtual machine
//   fewer cores than it shows), and the rounds cannot do better.
//
// Wall-clock time; quote the medians of the three repetitions, and run it on
// an otherwise idle machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/programs.h"
#include "bench/rates.h"
#include "cli/tournament.h"

namespace kvirlan::bench {
namespace {

struct TWorkload {
    std::vector<TProgramText> Programs;
    bool Small;
    std::uint32_t Rounds;
};

const TWorkload Short{{Breeder, Hunter}, false, 3000};
const TWorkload Sparse{{Hunter, Wanderer}, false, 4800};
const TWorkload Fifteen{FifteenPrograms(), true, 480};

void BM_ParallelRounds(benchmark::State& State, const TWorkload& Work) {
    const auto Loaded = LoadedState(Work.Programs, Work.Small);
    const auto Jobs = static_cast<unsigned>(State.range(0));
    std::uint64_t Rounds = 0;
    for (auto _ : State) {
        const TTournamentResult Result = RunRounds(*Loaded, 1, Work.Rounds, Jobs);
        benchmark::DoNotOptimize(Result.CycleSum);
        Rounds += Result.Rounds;
    }
    State.counters["rounds/s"] =
        benchmark::Counter(static_cast<double>(Rounds), benchmark::Counter::kIsRate);
    State.counters["jobs"] = Jobs;
    // Filled in by the reporter for the medians.
    State.counters["speed-up"] = 0;
    State.counters["per-thread"] = 0;
}

void BM_RegisterWork(benchmark::State& State) {
    const auto Jobs = static_cast<unsigned>(State.range(0));
    constexpr std::uint64_t Steps = 200'000'000;
    std::uint64_t Units = 0;
    for (auto _ : State) {
        std::vector<std::thread> Threads;
        std::vector<std::uint64_t> Results(Jobs);
        for (unsigned j = 0; j < Jobs; ++j)
            Threads.emplace_back([&Results, j] {
                std::uint64_t a = j, b = j + 1, c = j + 2, d = j + 3;
                for (std::uint64_t i = 0; i < Steps; ++i) {
                    a += i;
                    b ^= a;
                    c += b >> 1;
                    d ^= c;
                    benchmark::DoNotOptimize(a);
                    benchmark::DoNotOptimize(b);
                    benchmark::DoNotOptimize(c);
                    benchmark::DoNotOptimize(d);
                }
                Results[j] = a ^ b ^ c ^ d;
            });
        for (std::thread& T : Threads)
            T.join();
        benchmark::DoNotOptimize(Results.data());
        Units += Jobs;
    }
    // One "round" per thread's share, so that the speed-up reads like the
    // rounds' speed-up.
    State.counters["rounds/s"] =
        benchmark::Counter(static_cast<double>(Units), benchmark::Counter::kIsRate);
    State.counters["jobs"] = Jobs;
    State.counters["speed-up"] = 0;
    State.counters["per-thread"] = 0;
}

// Adds the speed-up over J = 1 to the medians; J = 1 is reported first.
class TSpeedUpReporter : public TRatesReporter {
  protected:
    void AddFigures(Run& Median, double Rate, double Jobs) override {
        const std::string& Key = Median.run_name.function_name;
        if (Jobs == 1)
            RateAtOne[Key] = Rate;
        if (RateAtOne.count(Key)) {
            const double SpeedUp = Rate / RateAtOne[Key];
            Median.counters["speed-up"] = SpeedUp;
            Median.counters["per-thread"] = SpeedUp / Jobs;
        }
    }

  private:
    std::map<std::string, double> RateAtOne;
};

// Every workload at J = 1, 2, 4, ..., 12 and the core count, timed by the
// clock on the wall (the rounds run on other threads), once per repetition.
void JobCounts(benchmark::internal::Benchmark* B) {
    const int Cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int J = 1; J < Cores; J *= 2)
        B->Arg(J);
    if (12 < Cores)
        B->Arg(12);
    B->Arg(Cores);
    ThreeWallClockRuns(B);
}

BENCHMARK_CAPTURE(BM_ParallelRounds, short, Short)->Apply(JobCounts);
BENCHMARK_CAPTURE(BM_ParallelRounds, sparse, Sparse)->Apply(JobCounts);
BENCHMARK_CAPTURE(BM_ParallelRounds, fifteen, Fifteen)->Apply(JobCounts);
BENCHMARK(BM_RegisterWork)->Apply(JobCounts);

} // namespace
} // namespace kvirlan::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kvirlan::bench::TSpeedUpReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
}
