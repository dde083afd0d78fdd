/*
 * Plays many rounds of the same loaded programs, adding up wins, draws and cycles, and keeps a
 * compact log of single results. RunRounds hands PlayRounds two callbacks, one that prepares a
 * round and one that adds its result to the totals. The log gathers three-byte records in memory
 * and moves them to an unlinked temporary file when the next would not fit. Reading back goes
 * through the file first and memory second, which is round order. The first failure is kept in
 * Error, and later calls that reserve, append or read then return false.
 */
#include "arena/tournament.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "arena/rounds.h"
#include "arena/text.h"
#include "engine/control.h"

namespace kvirlan {

namespace {

// A round's result in the game log: the winner and the cycle count, which a
// tournament keeps below 65536.
constexpr std::size_t GameRecordSize = 3;
static_assert(TournamentCycleLimit <= 0xFFFF);

} // namespace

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

    // The second callback changes Result without a lock, so it relies on being called for one
    // round at a time.
    const std::uint64_t Played = PlayRounds(
        Loaded, Rounds, Jobs,
        [&](TGameState& S, std::uint64_t r) {
            StartRound(S, Loaded);
            return RoundSeed(BaseSeed, static_cast<std::uint32_t>(r));
        },
        [&](std::uint64_t r, const TRoundResult& Round) {
            // Winner 0 is a draw; a winning slot counts from 1, so slot 2 adds to Wins[1].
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
    // A stop requested after the last round was recorded leaves this false, as Played then equals
    // Rounds.
    Result.Interrupted = Played < Rounds;
    return Result;
}

// At least one record must fit, so that Append has room after Spill has emptied the memory.
TGameLog::TGameLog(std::size_t Bytes, std::string InFolder)
    : MemoryBytes(std::max(Bytes, GameRecordSize)), Folder(std::move(InFolder)) {}

TGameLog::~TGameLog() {
    if (File)
        std::fclose(File);
}

std::string TemporaryFolder() {
    const char* Folder = ::secure_getenv("TMPDIR");
    return Folder && *Folder ? Folder : "/tmp";
}

// Makes the file, which is removed from its folder at once, so that it goes
// when the tool ends, however it ends, and writes a piece into it (taken
// back at once): a full disk refuses it now.
bool TGameLog::MakeFile() {
    const std::string Into = Folder.empty() ? TemporaryFolder() : Folder;
    const std::string Shown = Into + "/kvirlan-arena-games.XXXXXX";
    // mkstemp overwrites the X's in place, so it gets a copy and Shown keeps the pattern for
    // messages.
    std::string Name = Shown;
    const int Fd = ::mkstemp(Name.data());
    auto Fail = [&](int Number) {
        Error = std::string(std::strerror(Number)) + " (" + Printable(Shown) + ")";
        return false;
    };
    if (Fd < 0)
        return Fail(errno);
    ::unlink(Name.c_str());
    const std::vector<char> Piece(4096, '\0');
    std::size_t Written = 0;
    // A write that returns 0 sets no errno; the zero stored here lets that case be reported as
    // ENOSPC.
    errno = 0;
    while (Written < Piece.size()) {
        const ssize_t More = ::write(Fd, Piece.data() + Written, Piece.size() - Written);
        if (More < 0 && errno == EINTR)
            continue;
        if (More <= 0)
            break;
        Written += static_cast<std::size_t>(More);
    }
    // ftruncate leaves the file position at 4096. Without the seek the first games would follow a
    // gap of zeros, which ForEach would decode as games.
    if (Written < Piece.size() || ::ftruncate(Fd, 0) != 0 || ::lseek(Fd, 0, SEEK_SET) != 0) {
        const int Number = errno != 0 ? errno : ENOSPC;
        ::close(Fd);
        return Fail(Number);
    }
    // From here the stream owns Fd and the destructor closes both; the failure paths close Fd
    // themselves, saving errno first because close may change it.
    File = ::fdopen(Fd, "w+b");
    if (!File) {
        const int Number = errno;
        ::close(Fd);
        return Fail(Number);
    }
    return true;
}

bool TGameLog::Reserve(std::uint64_t Rounds) {
    if (Error)
        return false;
    // With the default 1048576 bytes, 349525 rounds take 1048575 and stay in memory; one more
    // needs the file.
    if (File || Rounds * GameRecordSize <= MemoryBytes)
        return true;
    return MakeFile();
}

// Moves the games in memory to the file, which is made the first time
// unless Reserve made it.
bool TGameLog::Spill() {
    if (!File && !MakeFile())
        return false;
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
    // Winner, then the cycles with the low byte first: 1000 cycles are stored as 232, 3 and read
    // back as 232 + 3 * 256.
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
    // Round runs on across calls, so the games in memory continue the numbering of those in the
    // file.
    auto Decode = [&](const std::uint8_t* Bytes, std::size_t Size) {
        for (std::size_t At = 0; At + GameRecordSize <= Size; At += GameRecordSize)
            Each(Round++, TRoundResult{Bytes[At], static_cast<std::int32_t>(Bytes[At + 1] |
                                                                            Bytes[At + 2] << 8)});
    };
    if (File) {
        // Spilled games may still sit in the stream's buffer, so a failed write can first show
        // here.
        if (std::fflush(File) != 0 || std::fseek(File, 0, SEEK_SET) != 0) {
            Error = std::strerror(errno);
            return false;
        }
        // A whole number of records, so no game is split between two reads.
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

} // namespace kvirlan
