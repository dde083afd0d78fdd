// Evaluating a generation: every program of every island plays R rounds
// against each opponent, as the hill plays a pair. Each round is a fresh
// game with the candidate loaded into slot 1 and the opponent into slot 2,
// seeded as EvaluationSeed says, so that `tournament` replays any
// evaluation. The rounds of all programs of a generation share the threads,
// and their results are kept by the evaluation they belong to, never by the
// order in which they end: the scores are the same for every number of
// threads.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "arena/game.h"
#include "engine/records.h"
#include "evolve/population.h"

namespace kvirlan {

// One island's population to evaluate: its number and its programs, whose
// Results get one tally per opponent.
struct TIslandPopulation {
    int Island = 0;
    TPopulation* Population = nullptr;
};

// Plays the evaluations of Generation for the islands given, against the
// opponents as loaded into slot 2, on the field of Field (a fresh state of
// the run's field size). The evaluations are numbered in the order of the
// islands given, then the places, then the opponents; the first Done of
// them are already in the members' Results and are not played again.
// Jobs, Progress (rounds done in this call) and Stop as for PlayRounds: once
// stopped, the evaluations complete without a gap from the first are kept
// and the rest are emptied. Returns the number of evaluations complete; a
// member whose evaluations are all complete gets its Score.
//
// Begun, where given, counts the rounds of the first evaluation not complete
// (evaluation Done) that are played already, their tally in its Results; a
// stop keeps them likewise and says how many there are, so that a stop in
// an evaluation of very many rounds keeps what it played. (Each round is
// seeded by its number, so the tally goes on as if never stopped.)
//
// With Settings.Race the evaluations are numbered and played in the blocks
// of RacingOrder instead: the elite's places against every opponent first,
// then the other places opponent by opponent. After each block a program
// whose score, even with every round still to come won, could no longer
// reach that of the last of its island's elite so far (the best, without an
// elite) plays no more. Its evaluations after count as complete, with no
// rounds, and it keeps the score it has once the generation is complete:
// the rest of the ranking goes by what it showed. A program that may still
// enter the elite plays to the end, since the elite's order picks the
// island's best and the champion. A raced evaluation cut short by a stop is
// played again in full (Begun is 0).
std::uint64_t EvaluateGeneration(const TEvolveSettings& Settings, std::uint32_t Generation,
                                 const std::vector<TIslandPopulation>& Islands,
                                 const std::vector<TProgramRec>& Opponents, const TGameState& Field,
                                 unsigned Jobs, std::uint64_t Done,
                                 const std::function<void(std::uint64_t Rounds)>& Progress = {},
                                 const std::function<bool()>& Stop = {},
                                 std::uint64_t* Begun = nullptr);

} // namespace kvirlan
