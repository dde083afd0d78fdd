// What the arena tool prints: the state object of a game, the result of a
// tournament as JSON or as a table. The formats are fixed by
// docs/arena.md and compared byte for byte, so they are written by hand:
// compact, keys in their fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/game.h"
#include "engine/records.h"

namespace kvirlan {

// The JSON string literal of a code page 1251 text, converted to UTF-8: \" and
// \\ escaped, control characters as \u00xx.
void AppendJsonString(std::string& Out, std::string_view Cp1251Text);

// A program's name for a table in the terminal: converted to UTF-8, control
// characters shown as "?". Width receives the number of characters it
// takes on screen.
std::string PrintableName(std::string_view Cp1251Text, int& Width);

// An operand as the reader stored it: "#3", "-56".
std::string StoredOperand(bool Indirect, std::int8_t Value);

// The state object, one line without its line end: the counters and flags,
// slots 1..ProgramCount, and every occupied cell of the square in use, row by
// row from the top.
void AppendStateObject(std::string& Out, const TGameState& S);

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
    std::vector<std::uint64_t> Wins; // likewise
    std::uint64_t Draws = 0;
    std::uint64_t CycleSum = 0;
    std::vector<TRoundResult> Games; // round r at index r; empty unless kept
};

// The seed of round r: (N + r) mod 2^32.
constexpr std::uint32_t RoundSeed(std::uint32_t BaseSeed, std::uint32_t Round) {
    return BaseSeed + Round;
}

// {"rounds":R,"draws":D,"programs":[...],"games":[...]}, one line without its
// line end; an interrupted tournament has "interrupted":true and
// "rounds_planned":N after "rounds".
void AppendTournamentObject(std::string& Out, const TTournamentResult& T);

// The same object in pieces, for games that are not all in memory: the
// head up to the list of games, then each game r in order, then the end.
void AppendTournamentHead(std::string& Out, const TTournamentResult& T);
void AppendTournamentGame(std::string& Out, std::uint32_t BaseSeed, std::uint64_t Round,
                          const TRoundResult& Game);
void AppendTournamentEnd(std::string& Out);

// The readable table: per program its wins and share, the draws, the mean
// cycles per round. Ends with a line end.
void AppendTournamentTable(std::string& Out, const TTournamentResult& T);

} // namespace kvirlan
