// Many tournament rounds at once, to see which program is really stronger.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/report.h"
#include "engine/records.h"

namespace kvirlan {

// The threads worth starting for Jobs asked and Count rounds: no more than
// the rounds, nor than the cores (where their number is known), at least 1.
// Every thread owns a game state of over a megabyte, so more would only
// take memory.
unsigned UsefulJobs(unsigned Jobs, std::uint64_t Count);

// Plays Count tournament rounds on UsefulJobs(Jobs, Count) threads, each
// owning one game state, which starts as a copy of Start. For round t a
// thread calls Setup(S, t), which makes
// S the fresh loaded state of that round and returns the round's seed, and
// plays the round with PlayTournament. Record(t, Result) gets the results in
// round order, t = 0, 1, ..., one call at a time (on any of the threads):
// the rounds are played in parallel, and a round that finishes early waits
// for those before it in a window of a fixed number of rounds per thread, so
// memory does not grow with Count. While the rounds run, Progress (when
// given) is called on the calling thread a few times a second with the
// number of rounds done, and so is Stop: once it returns true, no round
// starts any more, the rounds under way are finished, and the rounds
// recorded are those finished without a gap from round 0. Returns their
// number (Count unless stopped). The states are made before any thread
// starts, so running out of memory (std::bad_alloc) comes first.
std::uint64_t
PlayRounds(const TGameState& Start, std::uint64_t Count, unsigned Jobs,
           const std::function<std::uint32_t(TGameState& S, std::uint64_t Round)>& Setup,
           const std::function<void(std::uint64_t Round, const TRoundResult& Result)>& Record,
           const std::function<void(std::uint64_t Done)>& Progress = {},
           const std::function<bool()>& Stop = {});

// Runs Rounds tournaments on the programs loaded in Loaded, round r seeded
// with RoundSeed(BaseSeed, r). Each round starts from its own copy of Loaded,
// the state right after loading (restored from it, which costs less than a
// copy: RestoreState), so every round is a fresh game; Jobs threads
// share the rounds, and the result is the same for every Jobs. Game (when
// given) gets every round's result in round order (for --json). Progress and
// Stop as for PlayRounds; a stopped tournament counts the rounds recorded
// (Rounds) of those planned (PlannedRounds) and is marked Interrupted.
TTournamentResult
RunRounds(const TGameState& Loaded, std::uint32_t BaseSeed, std::uint32_t Rounds, unsigned Jobs,
          const std::function<void(std::uint64_t Round, const TRoundResult& Game)>& Game = {},
          const std::function<void(std::uint64_t Done)>& Progress = {},
          const std::function<bool()>& Stop = {});

// The rounds' results kept in round order for --json, whose list of games
// follows the totals: the first MemoryBytes of them in memory, the rest in a
// temporary file (in Folder, or the system's temporary folder, TMPDIR, when
// it is empty) that no other program sees and that goes when the log goes.
// Three bytes a round.
class TGameLog {
  public:
    explicit TGameLog(std::size_t MemoryBytes = 1u << 20, std::string Folder = {});
    ~TGameLog();
    TGameLog(const TGameLog&) = delete;
    TGameLog& operator=(const TGameLog&) = delete;

    // False once a game could not be kept (the file cannot be made or
    // written); Failure then tells why.
    bool Append(const TRoundResult& Game);
    const std::optional<std::string>& Failure() const { return Error; }
    std::uint64_t Size() const { return Count; }
    // Calls Each(r, Game) for the games r = 0, 1, ... in order; false when
    // they cannot be read back (Failure tells why).
    bool ForEach(const std::function<void(std::uint64_t Round, const TRoundResult& Game)>& Each);

  private:
    bool Spill();
    std::size_t MemoryBytes;
    std::string Folder;
    std::vector<std::uint8_t> Memory; // the games after those in File
    std::FILE* File = nullptr;
    std::uint64_t Count = 0;
    std::optional<std::string> Error;
};

// A progress bar on a terminal: rounds done, rounds per second, time left.
class TProgressBar {
  public:
    TProgressBar(std::FILE* Terminal, std::uint64_t Total);
    void Show(std::uint64_t Done);
    // Removes the bar, leaving the line empty.
    void Erase();

  private:
    std::FILE* Terminal;
    std::uint64_t Total;
    double StartSeconds;
};

} // namespace kvirlan
