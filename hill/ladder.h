// The ladder's rules, apart from where their numbers are kept: how a pair's
// rounds are seeded and which program plays in slot 1, how a block of them
// is played (by the arena's own round-playing code), how a hill's entries
// are ranked, and what a submitted program must be to be taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arena/checker.h"
#include "arena/hill.h"

namespace kvirlan::hill {

constexpr int DefaultHillSize = 20;
constexpr int MaxHillSize = MaxHillPrograms;
constexpr std::uint32_t DefaultHillRounds = 100;
constexpr std::uint32_t DefaultHillMaxRounds = 400;
// A program file is taken up to 8 KiB and 100 instruction lines; a request
// body up to 64 KiB.
constexpr std::size_t MaxSubmittedBytes = 8 * 1024;
constexpr std::size_t MaxRequestBytes = 64 * 1024;

// The version of the engine that plays the rounds, as the arena tool tells
// it: a result played by another engine is another result.
std::string EngineVersion();

// A hill's name: a letter or digit, then up to 63 letters, digits and
// "_.-", so that it stands in a URL's path as it is.
bool ValidHillName(const std::string& Name);

// The slot order of a pair: the program with the smaller hash in slot 1,
// whichever came first to the hill, so that a pair's result holds whatever
// the membership.
struct TPairPrograms {
    std::string First, Second; // SHA-256, First < Second
};
TPairPrograms SlotOrder(const std::string& A, const std::string& B);

// The seed of a pair's round 0: taken from the hill's seed and the two
// hashes (the first 4 bytes of SHA-256 of "SEED:FIRST:SECOND", big-endian),
// never from the order of entry. Round r is seeded with Seed + r, as
// `kvirlan-arena tournament --seed Seed` seeds its rounds.
std::uint32_t PairSeed(std::uint32_t HillSeed, const TPairPrograms& Pair);

// Rounds of one pair, counted from slot 1's side.
struct TPairCount {
    std::uint64_t FirstWins = 0, Draws = 0, SecondWins = 0, Cycles = 0;
    std::uint64_t Rounds() const { return FirstWins + Draws + SecondWins; }
    void Add(const TPairCount& Other);
};

// A block of rounds played: the counts and every round's winner (0 for a
// draw) and cycles, as "W:C" in round order, separated by commas.
struct TPlayedBlock {
    TPairCount Count;
    std::string Games;
};

// The counts of a block's games text, none where it is not Rounds games
// of winner 0, 1 or 2 and cycles 0..50000.
std::optional<TPairCount> CountGames(std::string_view Games, std::uint64_t Rounds);

// Plays rounds FirstRound .. FirstRound + Rounds - 1 of a pair on one
// thread: the two program files' bytes loaded into slots 1 and 2 of a fresh
// state (the small field where Small), exactly as `tournament` loads them,
// round r seeded with Seed + r.
TPlayedBlock PlayBlock(std::string_view FirstBytes, std::string_view SecondBytes, bool Small,
                       std::uint32_t Seed, std::uint64_t FirstRound, std::uint64_t Rounds);

// The rounds of a pair between entries First and Second of a ranking
// (numbered from 0 in the order of entry; either may be in slot 1).
struct TEntryPair {
    int First = 0, Second = 0; // First is the entry in slot 1
    TPairCount Count;
};

// One line of a ranking.
struct TLadderLine {
    int Entry = 0;
    int Place = 0; // 1 + the number of entries with a higher score
    double Score = 0;
    std::uint64_t Wins = 0, Draws = 0, Losses = 0;
};

// The ranking of Entries entries, best first, by the `hill` command's
// points (3 a win, 1 a draw) with its ties: more wins, then the earlier
// entry. A pair that played other than HillRounds rounds weighs by its
// points per round, scaled to HillRounds: where every pair played HillRounds
// this is `hill`'s score exactly.
std::vector<TLadderLine> RankLadder(int Entries, const std::vector<TEntryPair>& Pairs,
                                    std::uint32_t HillRounds);

// What the hill says of a submitted program file: refused (Refusal) above
// 8 KiB or 100 instruction lines; otherwise its name as shown (UTF-8) and
// the checker's remarks, "LINE: warning: TEXT" or "LINE: note: TEXT".
struct TProgramVerdict {
    std::optional<std::string> Refusal;
    std::string Name;
    std::vector<std::string> Remarks;
};
TProgramVerdict JudgeProgram(std::string_view Bytes);

// The likelihood that the program of Upper is better than that of Lower, from
// the two scores' difference and its spread over the rounds played: the
// normal distribution's Φ(difference / standard error).
double LikelihoodOfSuperiority(int Upper, int Lower, const std::vector<TEntryPair>& Pairs,
                               std::uint32_t HillRounds);

// The numbers beside the points, for each entry (by entry number):
// - the place interval: the 2.5 % and 97.5 % quantiles of its place over
//   BootstrapSamples rankings, each from the pairs' rounds drawn again with
//   replacement (a pair of n rounds as n rounds drawn from its own wins,
//   draws and losses), from a generator seeded by Seed, so the interval is
//   the same every time;
// - the Bradley-Terry rating: the strengths that make all the rounds at
//   once most likely, P(i beats j) = 1 / (1 + exp(s_j - s_i)), a draw
//   counting half a win each way, with a normal prior of standard deviation
//   RatingPriorSigma on every s (so that a program that won every round has
//   a finite rating), on the Elo scale (400 / ln 10 a unit) with the
//   entries' mean at 0, and its 95 % interval (1.96 standard errors from
//   the curvature at the maximum).
constexpr int BootstrapSamples = 200;
constexpr double RatingPriorSigma = 2.0;
struct TEntryStatistics {
    int PlaceLow = 0, PlaceHigh = 0;
    double Rating = 0, RatingInterval = 0;
};
std::vector<TEntryStatistics> LadderStatistics(int Entries, const std::vector<TEntryPair>& Pairs,
                                               std::uint32_t HillRounds, std::uint64_t Seed);

} // namespace kvirlan::hill
