// The evolver's populations: islands of programs, each bred from the one
// before by selection, crossover and mutation, with a few programs moving
// to the next island now and then.
//
// A run keeps Islands populations of Population programs each. Every
// generation each program is evaluated against the opponents (its score is
// the hill's: 3 a round won, 1 a draw); then each island breeds its next
// generation on its own: the Elite best stay as they are, and every other
// place gets a child of parents chosen by tournament (the best of three
// drawn at random, so the fitter have more children), a mutant of one
// parent or a cross of two. After every Migration generations (an epoch)
// each island also takes the Migrants best of the island before it in a
// ring, so that good programs spread while the islands keep their own ways
// of playing: a single population is known to collapse onto one form.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "evolve/genome.h"

namespace kvirlan {

// The largest run: islands, programs per island, opponents and programs to
// start from.
constexpr int MaxIslands = 64, MaxPopulation = 1024, MaxOpponents = 50, MaxFrom = 50;
// The most places of an arms race's hall.
constexpr int MaxHallSize = 50;

// What decides a run's programs, all of it kept in the run's folder. The
// values here are a new run's defaults, where no option says otherwise.
struct TEvolveSettings {
    std::uint32_t Seed = 0;
    bool Small = false;
    std::uint32_t Rounds = 20; // per opponent in one evaluation
    int Islands = 4;
    int Population = 16; // per island
    int Elite = 2;
    int Migrants = 1;
    std::uint32_t Migration = 10; // generations in an epoch
    std::vector<TGenome> From;    // the programs to start from, if any
    int Opponents = 0;            // the opponents given
    // An arms race (--coevolve): the places of the hall of champions that
    // every program plays beside the opponents given; 0 without one.
    int HallSize = 0;
    // Racing (--race): evaluations stop once they cannot reach the elite.
    bool Race = false;
    // A map of strategies (--map): every island keeps the best program of
    // each cell of a grid of kinds of program, and draws parents from it.
    bool Map = false;
    // Random immigrants (--immigrants): the last places of every island's
    // every generation after the first get new random programs instead of
    // children, so that the run keeps sampling as widely as random search
    // while it breeds from the best it found.
    int Immigrants = 0;
    // Ranking by the opponent beaten least first (--maximin): see
    // PlaysBetter.
    bool Maximin = false;
};

// The opponents a program plays in one evaluation: those given, then the
// hall's places.
int EvaluatedOpponents(const TEvolveSettings& Settings);

// A round's result for a candidate in slot 1 against an opponent in slot
// 2, added up over the rounds of one evaluation: the rounds won, drawn and
// lost, and the cycles that the rounds won took, each counted as
// `tournament` counts a round's cycles (k - 1 for a win found in cycle k).
struct TTally {
    std::uint64_t Wins = 0, Draws = 0, Losses = 0;
    std::uint64_t WinCycles = 0;
    friend bool operator==(const TTally&, const TTally&) = default;
};

// 3 points a win, 1 a draw, as the hill counts.
std::uint64_t TallyScore(const TTally& Tally);

// A program of a population. A program keeps its number (Id) and its
// parents when it stays as an elite or moves to another island; its score
// and results are those of the generation it is in.
struct TMember {
    std::uint64_t Id = 0;
    std::vector<std::uint64_t> Parents; // none for a program of the first generation
    std::uint32_t Born = 0;             // the generation it was made for
    TGenome Genome;
    std::uint64_t Score = 0;
    std::vector<TTally> Results; // per opponent, once evaluated
    friend bool operator==(const TMember&, const TMember&) = default;
};

// An island's programs, in the order of their places 0..Population - 1.
using TPopulation = std::vector<TMember>;

// An island's map of strategies: the best program found of each cell (see
// evolve/map.h), by the cell's number, evaluated as it was when it took the
// cell.
using TArchive = std::map<int, TMember>;

// The number of the program made for place Slot of island Island (1..) in
// Generation (1..): every place of every island in every generation has one
// of its own, so that no two programs share a number however the run is
// computed. Places an elite or a migrant takes leave their number unused.
std::uint64_t ProgramId(const TEvolveSettings& Settings, std::uint32_t Generation, int Island,
                        int Slot);

// The name a program is written with: generated from its number.
std::string MemberName(const TMember& Member);

// The first generation of an island: random programs, or the programs to
// start from, each once as given, and mutants of them in the other places.
TPopulation FirstPopulation(const TEvolveSettings& Settings, int Island);

// A program's results against all its opponents added up.
TTally TotalTally(const TMember& Member);

// Whether evaluated program A plays better than B. The score decides, as
// in the hill; at equal scores, as there, the more wins. Against opponents
// that a program can beat in every round the score soon reaches its most,
// random programs of the first generation among them, and without more
// the best of those would stay on top for good and the rest drift: so
// between two programs that won every round, the one whose wins took fewer
// cycles in all plays better. Below the most, programs equal in score and
// wins are equal (neither plays better), and the one in the earlier place
// (the elite, that held its place before) keeps ranking first: there the
// cycles of a few wins tell more of luck than of play, and letting them
// decide loses what the elite has shown over generations.
//
// With Maximin, before all that, the program that won more rounds against
// the opponent it beat least plays better: against a set of opponents most
// of which every program beats, the score says little, and what tells a
// strong program is whether it can beat the one that beats the others.
// Wins, not points: a program that neither dies nor kills draws every
// round and would take points from every opponent without beating one.
bool PlaysBetter(const TMember& A, const TMember& B, bool Maximin = false);

// The rounds a program won against the opponent it beat least: the least
// of its wins against each (0 without results).
std::uint64_t FewestWins(const TMember& Member);

// The places of an evaluated population, best first by PlaysBetter, equal
// programs in the order of their places.
std::vector<int> Ranking(const TPopulation& Evaluated, bool Maximin = false);

// The next generation (Generation, 2..) of island Island, bred from its
// evaluated population. Neighbour, the evaluated population of the island
// before it in the ring, is given when Generation starts an epoch: its
// best come over as migrants. Map, the island's map of strategies, when
// given and not empty: one child in four has its first parent drawn from
// the map's cells, each as likely, instead of from the population. The
// last Immigrants places get random programs, without parents.
TPopulation NextPopulation(const TEvolveSettings& Settings, std::uint32_t Generation, int Island,
                           const TPopulation& Evaluated, const TPopulation* Neighbour,
                           const TArchive* Map = nullptr);

// Whether Generation starts an epoch after the first, so that migrants
// come over.
bool MigrationBefore(const TEvolveSettings& Settings, std::uint32_t Generation);

// The island before Island in the ring, whose best come over.
int NeighbourIsland(const TEvolveSettings& Settings, int Island);

// The order of a raced generation's evaluations of the programs of Islands
// islands (numbered island by island, then by place): first the places of
// each island's elite (0 .. Elite - 1), the programs kept, each against
// every opponent (block 0), so that the score to reach is known early; then
// the other places opponent by opponent (block o + 1 against opponent o).
struct TRacedEvaluation {
    std::uint64_t Program = 0, Opponent = 0, Block = 0;
};
std::vector<TRacedEvaluation> RacingOrder(const TEvolveSettings& Settings, std::uint64_t Islands);

// The seed of the rounds of one evaluation: place Slot of island Island in
// Generation against opponent Opponent (1..). Its rounds r = 0, 1, ... use
// the seeds (seed + r) mod 2^32, as `tournament` seeds its rounds, so that
// `kvirlan-arena tournament --seed SEED --rounds R CANDIDATE OPPONENT`
// replays the evaluation.
std::uint32_t EvaluationSeed(const TEvolveSettings& Settings, std::uint32_t Generation, int Island,
                             int Slot, int Opponent);

} // namespace kvirlan
