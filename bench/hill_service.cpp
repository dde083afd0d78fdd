// The hill server's rounds against the arena's over the same pairs, rounds
// and seeds: the example programs submitted to an empty hill that keeps
// them all, played by the server's own N threads through the store (leases,
// results, the ladder after every block), and the same rounds played by
// PlayRounds on N threads, as `kvirlan-arena hill --jobs N` plays them. The
// counter rounds_per_second of the two, side by side, is the overhead of
// the service. Arguments: threads, rounds per pair.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "arena/rounds.h"
#include "hill/crypto.h"
#include "hill/service.h"

namespace kvirlan::hill {
namespace {

std::vector<std::string> ExampleBytes() {
    std::vector<std::string> Out;
    for (const auto& Entry : std::filesystem::directory_iterator(KVIRLAN_EXAMPLES))
        if (Entry.path().extension() == ".prg") {
            std::ifstream In(Entry.path(), std::ios::binary);
            Out.emplace_back(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
        }
    std::sort(Out.begin(), Out.end());
    return Out;
}

void BM_HillServer(benchmark::State& State) {
    const auto Programs = ExampleBytes();
    const auto Jobs = static_cast<int>(State.range(0));
    const auto Rounds = static_cast<std::uint32_t>(State.range(1));
    std::uint64_t Played = 0;
    for (auto _ : State) {
        State.PauseTiming();
        const auto Folder = std::filesystem::temp_directory_path() / ("hill-bench-" + RandomHex(6));
        std::filesystem::create_directories(Folder);
        TStore Store(OpenDatabase("sqlite:" + (Folder / "hill.db").string()));
        THill Hill;
        Hill.Name = "bench";
        Hill.Size = MaxHillSize;
        Hill.Rounds = Hill.MaxRounds = Rounds;
        Hill = Store.CreateHill(Hill);
        for (const std::string& Bytes : Programs) {
            const TProgram P{Sha256Hex(Bytes), Bytes, JudgeProgram(Bytes).Name, "[]"};
            Store.PutProgram(P);
            Store.Submit(Hill.Id, P.Sha256, "bench", 1000);
        }
        THillService Service(Store);
        State.ResumeTiming();
        Service.StartWorkers(Jobs);
        while (!Store.Queue(Hill.Id).empty())
            if (!Service.Advance())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Service.Stop();
        Played += Service.RoundsPlayed;
        State.PauseTiming();
        std::filesystem::remove_all(Folder);
        State.ResumeTiming();
    }
    State.counters["rounds_per_second"] =
        benchmark::Counter(static_cast<double>(Played), benchmark::Counter::kIsRate);
}

void BM_ArenaRounds(benchmark::State& State) {
    const auto Programs = ExampleBytes();
    const auto Jobs = static_cast<unsigned>(State.range(0));
    const auto Rounds = static_cast<std::uint32_t>(State.range(1));
    // The pairs as the hill seeds them, both programs loaded.
    std::vector<std::unique_ptr<TGameState>> Loaded;
    std::vector<std::uint32_t> Seeds;
    for (std::size_t i = 0; i < Programs.size(); ++i)
        for (std::size_t j = i + 1; j < Programs.size(); ++j) {
            const TPairPrograms Pair = SlotOrder(Sha256Hex(Programs[i]), Sha256Hex(Programs[j]));
            const bool IFirst = Pair.First == Sha256Hex(Programs[i]);
            auto S = std::make_unique<TGameState>();
            StoreProgram(*S, SplitProgramText(IFirst ? Programs[i] : Programs[j]));
            StoreProgram(*S, SplitProgramText(IFirst ? Programs[j] : Programs[i]));
            Loaded.push_back(std::move(S));
            Seeds.push_back(PairSeed(0, Pair));
        }
    const std::uint64_t Count = Loaded.size() * Rounds;
    std::uint64_t Played = 0;
    for (auto _ : State) {
        Played += PlayRounds(
            *Loaded[0], Count, Jobs,
            [&](TGameState& S, std::uint64_t t) {
                RestoreState(S, *Loaded[t / Rounds]);
                return RoundSeed(Seeds[t / Rounds], t % Rounds);
            },
            [](std::uint64_t, const TRoundResult&) {});
    }
    State.counters["rounds_per_second"] =
        benchmark::Counter(static_cast<double>(Played), benchmark::Counter::kIsRate);
}

// {threads, rounds per pair}
BENCHMARK(BM_HillServer)
    ->ArgsProduct({{1, 4, 8}, {10, 100}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_ArenaRounds)
    ->ArgsProduct({{1, 4, 8}, {10, 100}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
} // namespace kvirlan::hill

BENCHMARK_MAIN();
