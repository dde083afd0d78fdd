// Many tournament rounds of the same programs, to see which of them is
// really stronger, and the log of their games.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "arena/game.h"
#include "engine/records.h"

namespace kvirlan {

// A whole tournament. Wins and the cycle sum add up the rounds, so they do not
// depend on the order in which the rounds were computed.
struct TTournamentResult {
    std::uint32_t BaseSeed = 0;
    std::uint32_t Rounds = 0; // played, the rounds that the counts add up
    // A tournament stopped early (Ctrl-C) has played fewer rounds than
    // planned: rounds 0 to Rounds - 1.
    std::uint32_t PlannedRounds = 0;
    bool Interrupted = false;
    bool SmallField = false;
    std::vector<std::string> Names;  // slots 1..n at index 0..n-1, code page 1251
    std::vector<std::string> Files;  // likewise, as given on the command line
    std::vector<std::uint64_t> Wins; // likewise
    std::uint64_t Draws = 0;
    std::uint64_t CycleSum = 0;
};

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
// temporary file (in Folder, or when it is empty in TemporaryFolder()) that
// no other program sees and that goes when the log goes. Three bytes a
// round.
class TGameLog {
  public:
    explicit TGameLog(std::size_t MemoryBytes = 1u << 20, std::string Folder = {});
    ~TGameLog();
    TGameLog(const TGameLog&) = delete;
    TGameLog& operator=(const TGameLog&) = delete;

    // Makes ready for Rounds games before the first is played: when they
    // will not all fit in memory, the file is made now and a piece written
    // into it, so that a folder that cannot take it or a full disk is found
    // at the start rather than after hours of rounds. False when it cannot
    // be (Failure tells why).
    bool Reserve(std::uint64_t Rounds);
    // False once a game could not be kept (the file cannot be made or
    // written); Failure then tells why.
    bool Append(const TRoundResult& Game);
    const std::optional<std::string>& Failure() const { return Error; }
    std::uint64_t Size() const { return Count; }
    // Calls Each(r, Game) for the games r = 0, 1, ... in order; false when
    // they cannot be read back (Failure tells why).
    bool ForEach(const std::function<void(std::uint64_t Round, const TRoundResult& Game)>& Each);

  private:
    bool MakeFile();
    bool Spill();
    std::size_t MemoryBytes;
    std::string Folder;
    std::vector<std::uint8_t> Memory; // the games after those in File
    std::FILE* File = nullptr;
    std::uint64_t Count = 0;
    std::optional<std::string> Error;
};

// The folder for temporary files: TMPDIR, or /tmp when it is unset or
// empty (as mktemp and sort take it).
std::string TemporaryFolder();

} // namespace kvirlan
