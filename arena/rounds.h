// Many rounds at once: the tournament rounds that tournament, hill, the
// evolver and any command that plays rounds next share out among threads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "arena/game.h"
#include "engine/records.h"

namespace kvirlan {

// The threads worth starting for Jobs asked and Count rounds: no more than
// the rounds, nor than the CPUs the tool may use (AllowedCpus), at least 1.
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
// number of rounds done. Stop (when given) is asked before every round
// starts, one call at a time (on any of the threads): once it returns true,
// no round starts any more, the rounds under way are finished, and the
// rounds recorded are those finished without a gap from round 0. A Stop
// that says true at its k + 1st call stops after exactly k rounds. Returns their
// number (Count unless stopped). The states are made before any thread
// starts, so running out of memory (std::bad_alloc) comes first.
std::uint64_t
PlayRounds(const TGameState& Start, std::uint64_t Count, unsigned Jobs,
           const std::function<std::uint32_t(TGameState& S, std::uint64_t Round)>& Setup,
           const std::function<void(std::uint64_t Round, const TRoundResult& Result)>& Record,
           const std::function<void(std::uint64_t Done)>& Progress = {},
           const std::function<bool()>& Stop = {});

// What whoever plays rounds hands on to PlayRounds while they run: a
// progress bar's Progress and Ctrl-C's Stop, as the arena tool's commands
// watch them.
struct TRoundsControl {
    std::function<void(std::uint64_t Done)> Progress;
    std::function<bool()> Stop;
};

// What a command's rounds came to: the rounds played of those planned
// (fewer when Ctrl-C stopped them), or a failure that stopped them.
// Interruption, when given, is what a stop is told as after "interrupted",
// instead of ": T of P rounds played".
struct TRoundsPlayed {
    std::uint64_t Played = 0;
    std::uint64_t Planned = 0;
    std::optional<std::string> Failure;
    std::optional<std::string> Interruption = std::nullopt;
};

} // namespace kvirlan
