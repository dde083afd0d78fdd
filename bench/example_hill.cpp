// The rounds of the example hill, `kvirlan-arena hill --seed 1 --rounds 100
// examples/*.prg`, that end in a draw between two programs without an
// "rnd" line: such a game never draws a random number, and mostly comes
// back to a state it has been in long before its 50000 cycles are over.
//
// - BM_ExampleHillDraws/all: every such draw (about 1460 rounds).
// - BM_ExampleHillDraws/without_spiral: those without «Спираль», whose
//   games do not repeat within the limit (its side length, a register,
//   goes through all 256 values, some 200000 cycles, before it comes back).
// - BM_ExampleHillDraws/only_spiral: those with «Спираль», the games whose
//   watching for a repeat never pays.
//
// The rounds are found once, untimed, by playing the hill's rounds of the
// pairs; each iteration then plays them all as the hill does: the loaded
// state restored, the round's seed, RunTournament. The file uses only what
// the engine has long had, so that it builds against an older engine too
// and the two can be timed side by side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "arena/game.h"
#include "engine/engine.h"

namespace kvirlan {
namespace {

constexpr std::uint32_t HillSeed = 1;
constexpr std::uint32_t HillRounds = 100;

struct TRound {
    std::size_t Pair; // into Loaded
    std::uint32_t Seed;
};

struct TDraws {
    std::vector<std::unique_ptr<TGameState>> Loaded; // per pair, both programs loaded
    std::vector<TRound> Rounds;
};

bool DrawsNoNumber(const std::filesystem::path& File) {
    std::ifstream In(File);
    for (std::string Line; std::getline(In, Line);)
        if (Line.rfind("rnd", 0) == 0)
            return false;
    return true;
}

// Which of the draws a benchmark plays.
enum class TWhich { All, WithoutSpiral, OnlySpiral };

TDraws FindDraws(TWhich Which) {
    std::vector<std::filesystem::path> Files;
    // The thirteen examples written by hand, which docs/performance.md's
    // figures were measured on: the bred one came later.
    for (const auto& Entry : std::filesystem::directory_iterator(KVIRLAN_EXAMPLES))
        if (Entry.path().extension() == ".prg" && Entry.path().stem() != "evolved")
            Files.push_back(Entry.path());
    std::sort(Files.begin(), Files.end());
    TDraws Draws;
    std::uint64_t Pair = 0;
    auto S = std::make_unique<TGameState>();
    for (std::size_t i = 0; i < Files.size(); ++i)
        for (std::size_t j = i + 1; j < Files.size(); ++j, ++Pair) {
            const bool Spiral = Files[i].stem() == "spiral" || Files[j].stem() == "spiral";
            if (!DrawsNoNumber(Files[i]) || !DrawsNoNumber(Files[j]) ||
                (Spiral && Which == TWhich::WithoutSpiral) ||
                (!Spiral && Which == TWhich::OnlySpiral))
                continue;
            auto Loaded = std::make_unique<TGameState>();
            LoadProgram(*Loaded, Files[i].string());
            LoadProgram(*Loaded, Files[j].string());
            for (std::uint32_t r = 0; r < HillRounds; ++r) {
                const auto Seed = static_cast<std::uint32_t>(HillSeed + Pair * HillRounds + r);
                *S = *Loaded;
                TArenaHost Host;
                S->FixedSeed = Seed;
                if (RunTournament(*S, Host).value_or(TTournamentOutcome{}).Draw)
                    Draws.Rounds.push_back({Draws.Loaded.size(), Seed});
            }
            Draws.Loaded.push_back(std::move(Loaded));
        }
    return Draws;
}

void BM_ExampleHillDraws(benchmark::State& State, TWhich Which) {
    const TDraws Draws = FindDraws(Which);
    auto S = std::make_unique<TGameState>(*Draws.Loaded.front());
    std::uint64_t Rounds = 0;
    for (auto _ : State) {
        for (const TRound& Round : Draws.Rounds) {
            RestoreState(*S, *Draws.Loaded[Round.Pair]);
            TArenaHost Host;
            S->FixedSeed = Round.Seed;
            RunTournament(*S, Host);
            benchmark::DoNotOptimize(S->DrawResult);
        }
        Rounds += Draws.Rounds.size();
    }
    State.counters["rounds"] = static_cast<double>(Draws.Rounds.size());
    State.counters["time/round"] = benchmark::Counter(
        static_cast<double>(Rounds), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_ExampleHillDraws, all, TWhich::All)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ExampleHillDraws, without_spiral, TWhich::WithoutSpiral)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ExampleHillDraws, only_spiral, TWhich::OnlySpiral)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);

} // namespace
} // namespace kvirlan

BENCHMARK_MAIN();
