// Many tournament rounds at once, to see which program is really stronger.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "cli/report.h"
#include "engine/records.h"

namespace kvirlan {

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
