#include "arena/rounds.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "arena/cpus.h"

namespace kvirlan {

namespace {

// How many rounds past the oldest unrecorded one a thread may start: the
// results waiting for an earlier round are held back at most this many per
// thread, which lets the other threads go on while one plays a long round.
constexpr std::uint64_t RoundsAheadPerJob = 1024;

} // namespace

unsigned UsefulJobs(unsigned Jobs, std::uint64_t Count) {
    const std::uint64_t Useful = std::min<std::uint64_t>({Jobs, Count, AllowedCpus()});
    return static_cast<unsigned>(std::max<std::uint64_t>(Useful, 1));
}

std::uint64_t
PlayRounds(const TGameState& Start, std::uint64_t Count, unsigned Jobs,
           const std::function<std::uint32_t(TGameState& S, std::uint64_t Round)>& Setup,
           const std::function<void(std::uint64_t Round, const TRoundResult& Result)>& Record,
           const std::function<void(std::uint64_t Done)>& Progress,
           const std::function<bool()>& Stop) {
    Jobs = UsefulJobs(Jobs, Count);
    // Every worker owns one state (the field alone is over a megabyte), made
    // here so that running out of memory is reported before any thread runs.
    std::vector<std::unique_ptr<TGameState>> States;
    std::vector<std::unique_ptr<TRepeatMemory>> Memories;
    for (unsigned j = 0; j < Jobs; ++j) {
        States.push_back(std::make_unique<TGameState>(Start));
        Memories.push_back(std::make_unique<TRepeatMemory>());
    }
    // Round t's result waits in Window[t % Size] until every round before
    // it is recorded.
    const std::uint64_t Size =
        std::max<std::uint64_t>(1, std::min(Count, RoundsAheadPerJob * Jobs));
    std::vector<TRoundResult> Window(static_cast<std::size_t>(Size));
    std::vector<bool> Finished(static_cast<std::size_t>(Size), false);

    std::mutex Mutex;
    std::condition_variable Room, Over;
    std::uint64_t Next = 0, Recorded = 0, Done = 0;
    unsigned Running = Jobs;
    bool Stopping = false;

    auto Work = [&](unsigned j) {
        TGameState& S = *States[j];
        std::unique_lock Lock(Mutex);
        for (;;) {
            Room.wait(Lock, [&] { return Stopping || Next >= Count || Next < Recorded + Size; });
            if (Stopping || Next >= Count)
                break;
            if (Stop && Stop()) {
                Stopping = true;
                Room.notify_all();
                break;
            }
            const std::uint64_t r = Next++;
            Lock.unlock();
            const std::uint32_t Seed = Setup(S, r);
            const TRoundResult Result = PlayTournament(S, Seed, nullptr, Memories[j].get());
            Lock.lock();
            ++Done;
            Window[static_cast<std::size_t>(r % Size)] = Result;
            Finished[static_cast<std::size_t>(r % Size)] = true;
            const std::uint64_t Before = Recorded;
            while (Recorded < Count && Finished[static_cast<std::size_t>(Recorded % Size)]) {
                const auto At = static_cast<std::size_t>(Recorded % Size);
                Finished[At] = false;
                Record(Recorded, Window[At]);
                ++Recorded;
            }
            if (Recorded != Before)
                Room.notify_all();
        }
        if (--Running == 0)
            Over.notify_all();
    };

    std::vector<std::thread> Workers;
    for (unsigned j = 0; j < Jobs; ++j)
        Workers.emplace_back(Work, j);
    // This thread shows the progress while the workers play.
    {
        std::unique_lock Lock(Mutex);
        while (!Over.wait_for(Lock, std::chrono::milliseconds(200), [&] { return Running == 0; })) {
            const std::uint64_t DoneNow = Done;
            Lock.unlock();
            if (Progress)
                Progress(DoneNow);
            Lock.lock();
        }
    }
    for (std::thread& Worker : Workers)
        Worker.join();
    return Recorded;
}

} // namespace kvirlan
