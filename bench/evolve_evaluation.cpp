// How fast `kvirlan-arena evolve` evaluates a generation, against how fast
// `kvirlan-arena hill` plays the same rounds on the same number of threads.
// The evolver's rounds go generation by generation, each generation waiting
// for its slowest round before the next is bred, and every candidate is
// made ready first; the hill plays all its rounds in one go. The goal is at
// least 90 % of the hill's rounds per second.
//
// So that both play the same rounds (the cost of a round depends on the
// two programs: a pair of replicators can fill the field for 50000 cycles,
// a pair of walkers is cheap), each workload is one pair of programs:
// BM_Hill plays it as a hill of the two, N * R rounds; BM_Evaluation
// evaluates a generation of N copies of the first (different candidates to
// the evolver: each evaluation has seeds of its own) against the second as
// the one opponent, R rounds each, the default 20.
//
// - short: the example breeder against the example hunter on the large
//   field, rounds of about 150 cycles: the cost of making a round ready
//   shows. N = 64: a generation of a default run (4 islands of 16).
// - sparse: the example hunter against the example wanderer, a few
//   processes for some ten thousand cycles. N = 64.
// - crowded: Settler against Nomad (bench/programs.h), about 1600
//   processes for 50000 cycles, one round each of N = 16: the wait for the
//   slowest round of a generation shows.
//
// Both at J = 1, 4, 8 and the number of cores; wall-clock time, medians of
// three repetitions; "of hill" is the evaluation's rounds/s over the hill's
// at the same J. Run it on an otherwise idle machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/programs.h"
#include "bench/rates.h"
#include "cli/hill.h"
#include "engine/loader.h"
#include "evolve/evaluate.h"

namespace kvirlan::bench {
namespace {

struct TWorkload {
    TProgramText Candidate, Opponent;
    int Copies;
    std::uint32_t Rounds;
};

const TWorkload Short{Breeder, Hunter, 64, 20};
const TWorkload Sparse{Hunter, Wanderer, 64, 20};
const TWorkload Crowded{Settler, Nomad, 16, 1};

void BM_Hill(benchmark::State& State, const TWorkload& Work) {
    const auto Jobs = static_cast<unsigned>(State.range(0));
    const std::vector<THillEntry> Entries = {MakeHillEntry(Work.Candidate),
                                             MakeHillEntry(Work.Opponent)};
    const auto Field = std::make_unique<TGameState>();
    std::uint64_t Rounds = 0;
    std::uint32_t Seed = 1;
    for (auto _ : State) {
        const THillResult Hill = RunHill(
            Entries, *Field, Seed, static_cast<std::uint32_t>(Work.Copies) * Work.Rounds, Jobs);
        Rounds += Hill.PlayedRounds;
        Seed += static_cast<std::uint32_t>(Hill.PlannedRounds);
    }
    State.counters["rounds/s"] =
        benchmark::Counter(static_cast<double>(Rounds), benchmark::Counter::kIsRate);
    State.counters["jobs"] = Jobs;
    State.counters["of hill"] = 0;
}

void BM_Evaluation(benchmark::State& State, const TWorkload& Work) {
    const auto Jobs = static_cast<unsigned>(State.range(0));
    TEvolveSettings Settings;
    Settings.Seed = 1;
    Settings.Islands = 1;
    Settings.Population = Work.Copies;
    Settings.Opponents = 1;
    Settings.Rounds = Work.Rounds;
    const std::vector<TProgramRec> Opponents = {ProgramInSlot(Work.Opponent, 2)};
    const auto Field = std::make_unique<TGameState>();
    std::uint64_t Rounds = 0;
    std::uint32_t Generation = 1;
    for (auto _ : State) {
        TPopulation Island;
        for (int c = 0; c < Work.Copies; ++c) {
            TMember Member;
            Member.Id = static_cast<std::uint64_t>(c);
            Member.Genome = GenomeFromText(Work.Candidate);
            Island.push_back(std::move(Member));
        }
        const std::uint64_t Done =
            EvaluateGeneration(Settings, Generation++, {{1, &Island}}, Opponents, *Field, Jobs, 0);
        Rounds += Done * Settings.Rounds;
    }
    State.counters["rounds/s"] =
        benchmark::Counter(static_cast<double>(Rounds), benchmark::Counter::kIsRate);
    State.counters["jobs"] = Jobs;
    State.counters["of hill"] = 0;
}

// Adds, to the evaluation's medians, its rounds/s over the hill's at the
// same J; the hill is reported first.
class TOfHillReporter : public TRatesReporter {
  protected:
    void AddFigures(Run& Median, double Rate, double Jobs) override {
        // "BM_Hill/short" and "BM_Evaluation/short" at the same J.
        const std::string& Name = Median.run_name.function_name;
        const std::string Key = Name.substr(Name.find('/')) + "/" + std::to_string(Jobs);
        if (Name.starts_with("BM_Hill"))
            HillRate[Key] = Rate;
        else if (HillRate.count(Key))
            Median.counters["of hill"] = Rate / HillRate[Key];
    }

  private:
    std::map<std::string, double> HillRate;
};

void JobCounts(benchmark::internal::Benchmark* B) {
    const int Cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (const int J : {1, 4, 8})
        if (J < Cores)
            B->Arg(J);
    B->Arg(Cores);
    ThreeWallClockRuns(B);
}

BENCHMARK_CAPTURE(BM_Hill, short, Short)->Apply(JobCounts);
BENCHMARK_CAPTURE(BM_Hill, sparse, Sparse)->Apply(JobCounts);
BENCHMARK_CAPTURE(BM_Hill, crowded, Crowded)->Apply(JobCounts);
BENCHMARK_CAPTURE(BM_Evaluation, short, Short)->Apply(JobCounts);
BENCHMARK_CAPTURE(BM_Evaluation, sparse, Sparse)->Apply(JobCounts);
BENCHMARK_CAPTURE(BM_Evaluation, crowded, Crowded)->Apply(JobCounts);

} // namespace
} // namespace kvirlan::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kvirlan::bench::TOfHillReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
}
