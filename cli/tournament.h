// Many tournament rounds at once, to see which program is really stronger.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "cli/report.h"
#include "engine/records.h"

namespace kvirlan {

// Plays Count tournament rounds on Jobs threads (at most one per round).
// Every thread owns one game state. For round t it calls Setup(S, t), which
// makes S the fresh loaded state of that round and returns the round's
// seed, plays the round with PlayTournament and hands its result to
// Record(Worker, t, Result) on that thread; Worker is the thread's number,
// below Jobs. What Record adds up must not depend on the order of the
// rounds, so that the result is the same for every Jobs. While the rounds
// run, Progress (when given) is called on the calling thread a few times a
// second with the number of rounds done. The states are made before any
// thread starts, so running out of memory (std::bad_alloc) comes first.
void PlayRounds(std::uint64_t Count, unsigned Jobs,
                const std::function<std::uint32_t(TGameState& S, std::uint64_t Round)>& Setup,
                const std::function<void(unsigned Worker, std::uint64_t Round,
                                         const TRoundResult& Result)>& Record,
                const std::function<void(std::uint64_t Done)>& Progress = {});

// Runs Rounds tournaments on the programs loaded in Loaded, round r seeded
// with RoundSeed(BaseSeed, r). Each round starts from its own copy of Loaded,
// the state right after loading, so every round is a fresh game; Jobs threads
// share the rounds, and the result is the same for every Jobs. KeepGames
// keeps every round's result (for --json). While the rounds run, Progress
// (when given) is called on the calling thread a few times a second with the
// number of rounds done.
TTournamentResult RunRounds(const TGameState& Loaded, std::uint32_t BaseSeed, std::uint32_t Rounds,
                            unsigned Jobs, bool KeepGames,
                            const std::function<void(std::uint64_t Done)>& Progress = {});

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
