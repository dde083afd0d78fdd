#include "cli/tournament.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

#include "cli/game.h"
#include "engine/control.h"

namespace kvirlan {

namespace {

double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// How many rounds past the oldest unrecorded one a thread may start: the
// results waiting for an earlier round are held back at most this many per
// thread, which lets the other threads go on while one plays a long round.
constexpr std::uint64_t RoundsAheadPerJob = 1024;

// A round's result in the game log: the winner and the cycle count, which a
// tournament keeps below 65536.
constexpr std::size_t GameRecordSize = 3;
static_assert(TournamentCycleLimit <= 0xFFFF);

} // namespace

unsigned UsefulJobs(unsigned Jobs, std::uint64_t Count) {
    std::uint64_t Useful = std::min<std::uint64_t>(Jobs, Count);
    if (const unsigned Cores = std::thread::hardware_concurrency(); Cores > 0)
        Useful = std::min<std::uint64_t>(Useful, Cores);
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
    // This thread watches: it shows the progress and passes a request to
    // stop on to the workers.
    {
        std::unique_lock Lock(Mutex);
        while (!Over.wait_for(Lock, std::chrono::milliseconds(200), [&] { return Running == 0; })) {
            const std::uint64_t DoneNow = Done;
            Lock.unlock();
            const bool StopNow = Stop && Stop();
            if (Progress)
                Progress(DoneNow);
            Lock.lock();
            if (StopNow && !Stopping) {
                Stopping = true;
                Room.notify_all();
            }
        }
    }
    for (std::thread& Worker : Workers)
        Worker.join();
    return Recorded;
}

TTournamentResult
RunRounds(const TGameState& Loaded, std::uint32_t BaseSeed, std::uint32_t Rounds, unsigned Jobs,
          const std::function<void(std::uint64_t Round, const TRoundResult& Game)>& Game,
          const std::function<void(std::uint64_t Done)>& Progress,
          const std::function<bool()>& Stop) {
    const int Programs = Loaded.ProgramCount;
    TTournamentResult Result;
    Result.BaseSeed = BaseSeed;
    Result.PlannedRounds = Rounds;
    Result.SmallField = Loaded.FieldSize == SmallFieldSize;
    for (int k = 1; k <= Programs; ++k)
        Result.Names.push_back(Loaded.Programs[k].Name.Str());
    Result.Wins.assign(static_cast<std::size_t>(Programs), 0);

    const std::uint64_t Played = PlayRounds(
        Loaded, Rounds, Jobs,
        [&](TGameState& S, std::uint64_t r) {
            RestoreState(S, Loaded);
            return RoundSeed(BaseSeed, static_cast<std::uint32_t>(r));
        },
        [&](std::uint64_t r, const TRoundResult& Round) {
            if (Round.Winner == 0)
                ++Result.Draws;
            else
                ++Result.Wins[Round.Winner - 1u];
            Result.CycleSum += static_cast<std::uint64_t>(Round.Cycles);
            if (Game)
                Game(r, Round);
        },
        Progress, Stop);
    Result.Rounds = static_cast<std::uint32_t>(Played);
    Result.Interrupted = Played < Rounds;
    return Result;
}

TGameLog::TGameLog(std::size_t Bytes, std::string InFolder)
    : MemoryBytes(std::max(Bytes, GameRecordSize)), Folder(std::move(InFolder)) {}

TGameLog::~TGameLog() {
    if (File)
        std::fclose(File);
}

// Moves the games in memory to the file, which is made the first time: it
// is removed from its folder at once, so that it goes when the tool ends,
// however it ends.
bool TGameLog::Spill() {
    if (!File) {
        std::error_code Failed;
        const std::filesystem::path Into = Folder.empty()
                                               ? std::filesystem::temp_directory_path(Failed)
                                               : std::filesystem::path(Folder);
        if (Failed) {
            Error = Failed.message();
            return false;
        }
        std::string Name = (Into / "kvirlan-arena-games.XXXXXX").string();
        const int Fd = ::mkstemp(Name.data());
        if (Fd < 0) {
            Error = std::string(std::strerror(errno)) + " (" + Name + ")";
            return false;
        }
        ::unlink(Name.c_str());
        File = ::fdopen(Fd, "w+b");
        if (!File) {
            Error = std::strerror(errno);
            ::close(Fd);
            return false;
        }
    }
    if (std::fwrite(Memory.data(), 1, Memory.size(), File) != Memory.size()) {
        Error = std::strerror(errno);
        return false;
    }
    Memory.clear();
    return true;
}

bool TGameLog::Append(const TRoundResult& Game) {
    if (Error)
        return false;
    if (Memory.size() + GameRecordSize > MemoryBytes && !Spill())
        return false;
    const auto Cycles = static_cast<std::uint16_t>(Game.Cycles);
    Memory.push_back(Game.Winner);
    Memory.push_back(static_cast<std::uint8_t>(Cycles & 0xFF));
    Memory.push_back(static_cast<std::uint8_t>(Cycles >> 8));
    ++Count;
    return true;
}

bool TGameLog::ForEach(
    const std::function<void(std::uint64_t Round, const TRoundResult& Game)>& Each) {
    if (Error)
        return false;
    std::uint64_t Round = 0;
    auto Decode = [&](const std::uint8_t* Bytes, std::size_t Size) {
        for (std::size_t At = 0; At + GameRecordSize <= Size; At += GameRecordSize)
            Each(Round++, TRoundResult{Bytes[At], static_cast<std::int32_t>(Bytes[At + 1] |
                                                                            Bytes[At + 2] << 8)});
    };
    if (File) {
        if (std::fflush(File) != 0 || std::fseek(File, 0, SEEK_SET) != 0) {
            Error = std::strerror(errno);
            return false;
        }
        std::vector<std::uint8_t> Piece(GameRecordSize * 65536);
        std::size_t Read;
        while ((Read = std::fread(Piece.data(), 1, Piece.size(), File)) > 0)
            Decode(Piece.data(), Read);
        if (std::ferror(File)) {
            Error = std::strerror(errno);
            return false;
        }
        std::fseek(File, 0, SEEK_END);
    }
    Decode(Memory.data(), Memory.size());
    return true;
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
