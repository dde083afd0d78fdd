// The hill server's rounds against the arena's over the same pairs, rounds
// and seeds: thirty programs (the fourteen examples and sixteen bred ones,
// bench/hill_programs) submitted to an empty hill that keeps them all, played by the server's own N
// threads through the store (leases, results, the ladder after every block), and the same rounds
// played by PlayRounds on N threads, as `kvirlan-arena hill --jobs N` plays them. The counter
// rounds_per_second of the two, side by side, is the overhead of the service. Arguments: threads,
// rounds per pair.
//
// BM_RankingUnderLoad: the ranking (GET /api/v1/hills/NAME) asked by many
// clients at once on loopback, each on a connection of its own kept alive
// and asking again as soon as it is answered, while a challenge of 200
// rounds a pair plays on two of the server's threads; every answer's time
// is kept, and the counters are its 50th and 99th percentiles and the
// largest, in milliseconds, and the errors. Arguments: clients, seconds.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "arena/rounds.h"
#include "hill/api.h"
#include "hill/crypto.h"
#include "hill/service.h"

namespace kvirlan::hill {
namespace {

std::vector<std::string> ProgramBytes(const char* Folder) {
    std::vector<std::string> Out;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
        if (Entry.path().extension() == ".prg") {
            std::ifstream In(Entry.path(), std::ios::binary);
            Out.emplace_back(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
        }
    std::sort(Out.begin(), Out.end());
    return Out;
}

std::vector<std::string> ExampleBytes() {
    return ProgramBytes(KVIRLAN_EXAMPLES);
}

// The examples, then the bred programs, in the order they are submitted.
std::vector<std::string> HillBytes() {
    std::vector<std::string> Out = ExampleBytes();
    for (std::string& Bytes : ProgramBytes(KVIRLAN_HILL_PROGRAMS))
        Out.push_back(std::move(Bytes));
    return Out;
}

// Creates the hill and submits every program to it, in their order.
THill SubmitAll(TStore& Store, const THill& Settings, const std::vector<std::string>& Programs) {
    const THill Hill = Store.CreateHill(Settings);
    for (const std::string& Bytes : Programs) {
        const TProgram P{Sha256Hex(Bytes), Bytes, JudgeProgram(Bytes).Name, "[]"};
        Store.PutProgram(P);
        Store.Submit(Hill.Id, P.Sha256, "bench", 1000);
    }
    return Hill;
}

void BM_HillServer(benchmark::State& State) {
    const auto Programs = HillBytes();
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
        Hill = SubmitAll(Store, Hill, Programs);
        THillService Service(Store);
        State.ResumeTiming();
        Service.StartWorkers(Jobs);
        // As the server's scheduler moves the hills on: after news.
        std::uint64_t Seen = 0;
        while (!Store.Queue(Hill.Id).empty()) {
            while (Service.Advance()) {
            }
            Seen = Service.WaitForNews(Seen, 0.2);
        }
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
    const auto Programs = HillBytes();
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

void BM_RankingUnderLoad(benchmark::State& State) {
    const auto Programs = ExampleBytes();
    const auto Clients = static_cast<int>(State.range(0));
    const auto Seconds = static_cast<int>(State.range(1));
    for (auto _ : State) {
        const auto Folder = std::filesystem::temp_directory_path() / ("hill-bench-" + RandomHex(6));
        std::filesystem::create_directories(Folder);
        TStore Store(OpenDatabase("sqlite:" + (Folder / "hill.db").string()));
        THill Hill;
        Hill.Name = "examples";
        Hill.Rounds = Hill.MaxRounds = 200;
        Hill = SubmitAll(Store, Hill, Programs);
        THillService Service(Store);
        THillApi Api(Service, {});
        const int Port = Api.Bind("127.0.0.1", 0);
        std::thread Listener([&] { Api.Listen(); });
        std::atomic<bool> Ending{false};
        std::thread Scheduler([&] {
            std::uint64_t Seen = 0;
            while (!Ending) {
                while (Service.Advance() && !Ending) {
                }
                Seen = Service.WaitForNews(Seen, 0.2);
            }
        });
        Service.StartWorkers(2);
        // Until the hill has members and a challenge plays.
        while (Store.Members(Hill.Id, true).size() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::vector<double>> Times(static_cast<std::size_t>(Clients));
        std::atomic<std::uint64_t> Errors{0};
        const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
        std::vector<std::thread> Threads;
        for (int c = 0; c < Clients; ++c)
            Threads.emplace_back([&, c] {
                httplib::Client Client("127.0.0.1", Port);
                Client.set_keep_alive(true);
                Client.set_read_timeout(10, 0);
                auto& Mine = Times[static_cast<std::size_t>(c)];
                while (std::chrono::steady_clock::now() < Until) {
                    const auto Start = std::chrono::steady_clock::now();
                    const auto R = Client.Get("/api/v1/hills/examples");
                    const auto End = std::chrono::steady_clock::now();
                    if (!R || R->status != 200)
                        ++Errors;
                    Mine.push_back(std::chrono::duration<double, std::milli>(End - Start).count());
                }
            });
        for (std::thread& T : Threads)
            T.join();
        const std::size_t Members = Store.Members(Hill.Id, true).size();
        Ending = true;
        Service.Stop();
        Service.Notify();
        Scheduler.join();
        Api.Stop();
        Listener.join();
        std::vector<double> All;
        for (const auto& Mine : Times)
            All.insert(All.end(), Mine.begin(), Mine.end());
        std::sort(All.begin(), All.end());
        const auto At = [&](double Share) {
            return All.empty() ? 0.0
                               : All[std::min(All.size() - 1,
                                              static_cast<std::size_t>(
                                                  Share * static_cast<double>(All.size())))];
        };
        State.counters["requests"] = static_cast<double>(All.size());
        State.counters["p50_ms"] = At(0.50);
        State.counters["p99_ms"] = At(0.99);
        State.counters["max_ms"] = All.empty() ? 0.0 : All.back();
        State.counters["errors"] = static_cast<double>(Errors);
        State.counters["members_after"] = static_cast<double>(Members);
        std::filesystem::remove_all(Folder);
    }
}

// {threads, rounds per pair}
BENCHMARK(BM_HillServer)
    ->ArgsProduct({{1, 3}, {20, 100}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
// {clients, seconds}
BENCHMARK(BM_RankingUnderLoad)
    ->Args({200, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_ArenaRounds)
    ->ArgsProduct({{1, 3}, {20, 100}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
} // namespace kvirlan::hill

BENCHMARK_MAIN();
