// The hill: every pair of a set of programs plays a series of two-program
// tournament rounds, and the programs are ranked by the points they earn.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/loader.h"
#include "engine/records.h"

namespace kvirlan {

constexpr int MaxHillPrograms = 50;

// 3 points for a round won, 1 for a draw, none for a round lost.
constexpr std::uint64_t WinPoints = 3, DrawPoints = 1;

// One program of the hill as the loader stores it into slot 1 and into
// slot 2 of a fresh state, so that every pair plays exactly as the two
// programs loaded into a fresh state would.
struct THillEntry {
    TProgramRec First;  // loaded into slot 1
    TProgramRec Second; // loaded into slot 2
};

// The program text of an entry, as the loader read it, stored twice into a
// fresh state.
THillEntry MakeHillEntry(const TProgramText& Text);

// One pair: entries First < Second (numbered from 1), First in slot 1. Its
// rounds r = 0, 1, ... are seeded with (Seed + r) mod 2^32, so that
// `tournament --seed Seed --rounds R FILE-First FILE-Second` replays them.
struct THillPair {
    int First = 0;
    int Second = 0;
    std::uint32_t Seed = 0;
    std::uint64_t FirstWins = 0;
    std::uint64_t SecondWins = 0;
    std::uint64_t Draws = 0;
    // The cycles of the pair's rounds added up, each counted as `tournament`
    // counts a round's cycles.
    std::uint64_t Cycles = 0;
};

// One line of the ranking.
struct THillStanding {
    int Place = 0; // 1 + the number of entries with a higher score
    int Entry = 0;
    std::uint64_t Score = 0, Wins = 0, Draws = 0, Losses = 0;
};

struct THillResult {
    std::uint32_t BaseSeed = 0;
    std::uint32_t Rounds = 0; // per pair
    // The rounds of all pairs planned and played; fewer are played when the
    // hill was stopped (Interrupted).
    std::uint64_t PlannedRounds = 0, PlayedRounds = 0;
    bool Interrupted = false;
    bool SmallField = false;
    std::vector<std::string> Names;       // entry i at index i - 1, code page 1251
    std::vector<std::string> Files;       // likewise, as given on the command line
    std::vector<THillPair> Pairs;         // (1, 2), (1, 3), ..., (2, 3), ...
    std::vector<THillStanding> Standings; // best first
};

// Plays the hill of Entries on the field of Field (a fresh state with the
// chosen field size): pair p (in the order of THillResult::Pairs) gets the
// seeds RoundSeed(BaseSeed, p * Rounds + r). The rounds of all pairs share Jobs
// threads; the result is the same for every Jobs. Progress and Stop as for
// PlayRounds, counting the rounds of all pairs; the pairs take turns, so a
// hill stopped early has played the first k or k + 1 rounds of every pair.
THillResult RunHill(const std::vector<THillEntry>& Entries, const TGameState& Field,
                    std::uint32_t BaseSeed, std::uint32_t Rounds, unsigned Jobs,
                    const std::function<void(std::uint64_t Done)>& Progress = {},
                    const std::function<bool()>& Stop = {});

// Puts a hill's lines in the order of its ranking: the higher score first,
// at equal scores more wins, then the entry order; equal scores share
// their place, 1 + the number of lines with a higher score. A line is any
// record with Score, Wins, Entry and Place (the hill service's scores are
// points per round and need not be whole).
template <typename TLine> void RankLines(std::vector<TLine>& Lines) {
    std::sort(Lines.begin(), Lines.end(), [](const TLine& A, const TLine& B) {
        if (A.Score != B.Score)
            return A.Score > B.Score;
        if (A.Wins != B.Wins)
            return A.Wins > B.Wins;
        return A.Entry < B.Entry;
    });
    for (std::size_t i = 0; i < Lines.size(); ++i)
        Lines[i].Place = i > 0 && Lines[i].Score == Lines[i - 1].Score ? Lines[i - 1].Place
                                                                       : static_cast<int>(i + 1);
}

// The ranking of Entries entries by the rounds of their pairs, best first:
// the higher score first, at equal scores more wins, then the entry order;
// equal scores share their place, 1 + the number of entries with a higher
// score.
std::vector<THillStanding> RankHill(const std::vector<THillPair>& Pairs, int Entries);

} // namespace kvirlan
