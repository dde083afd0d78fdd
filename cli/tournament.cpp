#include "cli/tournament.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/game.h"

namespace kvirlan {

namespace {

double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The counts of one worker; added up after the rounds. Each worker's counts
// have cache lines of their own, so that workers counting their rounds do
// not slow each other down.
struct alignas(64) TTally {
    std::array<std::uint64_t, MaxPrograms> Wins{};
    std::uint64_t Draws = 0;
    std::uint64_t CycleSum = 0;
};

} // namespace

TTournamentResult RunRounds(const TGameState& Loaded, std::uint32_t BaseSeed, std::uint32_t Rounds,
                            unsigned Jobs, bool KeepGames,
                            const std::function<void(std::uint64_t Done)>& Progress) {
    const int Programs = Loaded.ProgramCount;
    TTournamentResult Result;
    Result.BaseSeed = BaseSeed;
    Result.Rounds = Rounds;
    Result.SmallField = Loaded.FieldSize == SmallFieldSize;
    for (int k = 1; k <= Programs; ++k)
        Result.Names.push_back(Loaded.Programs[k].Name.Str());
    Result.Wins.assign(static_cast<std::size_t>(Programs), 0);
    if (KeepGames)
        Result.Games.resize(Rounds);

    Jobs = std::clamp<unsigned>(Jobs, 1, std::max<std::uint32_t>(Rounds, 1));
    // Every worker owns one state (the field alone is over a megabyte), made
    // here so that running out of memory is reported before any thread runs.
    std::vector<std::unique_ptr<TGameState>> States;
    std::vector<TTally> Tallies(Jobs);
    for (unsigned j = 0; j < Jobs; ++j)
        States.push_back(std::make_unique<TGameState>(Loaded));

    std::atomic<std::uint64_t> NextRound{0};
    std::atomic<std::uint64_t> RoundsDone{0};
    std::mutex Mutex;
    std::condition_variable Finished;
    unsigned Running = Jobs;

    auto Work = [&](unsigned j) {
        TGameState& S = *States[j];
        TTally& Tally = Tallies[j];
        for (;;) {
            const std::uint64_t r = NextRound.fetch_add(1, std::memory_order_relaxed);
            if (r >= Rounds)
                break;
            // The state as loaded again; cheaper than a copy when the last
            // round left most of the field as it found it.
            RestoreState(S, Loaded);
            const TRoundResult Round =
                PlayTournament(S, RoundSeed(BaseSeed, static_cast<std::uint32_t>(r)));
            if (Round.Winner == 0)
                ++Tally.Draws;
            else
                ++Tally.Wins[Round.Winner - 1u];
            Tally.CycleSum += static_cast<std::uint64_t>(Round.Cycles);
            if (KeepGames)
                Result.Games[r] = Round;
            RoundsDone.fetch_add(1, std::memory_order_relaxed);
        }
        std::lock_guard Lock(Mutex);
        if (--Running == 0)
            Finished.notify_all();
    };

    std::vector<std::thread> Workers;
    for (unsigned j = 1; j < Jobs; ++j)
        Workers.emplace_back(Work, j);
    if (Progress) {
        // The first worker's share runs on a thread of its own too, so that
        // this thread is free to show the progress.
        Workers.emplace_back(Work, 0u);
        std::unique_lock Lock(Mutex);
        while (!Finished.wait_for(Lock, std::chrono::milliseconds(200),
                                  [&] { return Running == 0; })) {
            Lock.unlock();
            Progress(RoundsDone.load(std::memory_order_relaxed));
            Lock.lock();
        }
    } else {
        Work(0);
    }
    for (std::thread& Worker : Workers)
        Worker.join();

    for (const TTally& Tally : Tallies) {
        for (int k = 0; k < Programs; ++k)
            Result.Wins[static_cast<std::size_t>(k)] += Tally.Wins[static_cast<std::size_t>(k)];
        Result.Draws += Tally.Draws;
        Result.CycleSum += Tally.CycleSum;
    }
    return Result;
}

TProgressBar::TProgressBar(std::FILE* Out, std::uint64_t Rounds)
    : Terminal(Out), Total(Rounds), StartSeconds(NowSeconds()) {}

void TProgressBar::Show(std::uint64_t Done) {
    constexpr int BarWidth = 30;
    const double Elapsed = NowSeconds() - StartSeconds;
    const double Rate = Elapsed > 0 ? static_cast<double>(Done) / Elapsed : 0;
    const int Filled = Total ? static_cast<int>(BarWidth * Done / Total) : BarWidth;
    char Left[32] = "--:--";
    if (Rate > 0) {
        const auto Seconds =
            static_cast<std::uint64_t>(static_cast<double>(Total - Done) / Rate + 0.5);
        std::snprintf(Left, sizeof Left, "%llu:%02llu",
                      static_cast<unsigned long long>(Seconds / 60),
                      static_cast<unsigned long long>(Seconds % 60));
    }
    std::fprintf(Terminal, "\r[%s%s] %llu/%llu rounds, %.1f rounds/s, %s left\033[K",
                 std::string(static_cast<std::size_t>(Filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(BarWidth - Filled), '.').c_str(),
                 static_cast<unsigned long long>(Done), static_cast<unsigned long long>(Total),
                 Rate, Left);
    std::fflush(Terminal);
}

void TProgressBar::Erase() {
    std::fprintf(Terminal, "\r\033[K");
    std::fflush(Terminal);
}

} // namespace kvirlan
