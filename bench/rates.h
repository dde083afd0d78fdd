// What the benchmarks that count rounds a second on J threads share: each
// run timed by the clock on the wall (the rounds run on other threads),
// three times, the medians shown; and a table that adds to each median
// figures made from its rate.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

namespace kvirlan::bench {

// One iteration a repetition, three repetitions, in wall-clock
// milliseconds; only the aggregates are shown.
inline void ThreeWallClockRuns(benchmark::internal::Benchmark* B) {
    B->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->DisplayAggregatesOnly(true);
}

// The console's table, where every median that counts "rounds/s" on
// "jobs" threads is first handed to AddFigures, which may set counters of
// it from the rate.
class TRatesReporter : public benchmark::ConsoleReporter {
  public:
    TRatesReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& Runs) override {
        std::vector<Run> Out = Runs;
        for (Run& R : Out) {
            const auto Jobs = R.counters.find("jobs");
            const auto Rate = R.counters.find("rounds/s");
            if (R.aggregate_name == "median" && Jobs != R.counters.end() &&
                Rate != R.counters.end())
                AddFigures(R, Rate->second.value, Jobs->second.value);
        }
        ConsoleReporter::ReportRuns(Out);
    }

  protected:
    virtual void AddFigures(Run& Median, double Rate, double Jobs) = 0;
};

} // namespace kvirlan::bench
