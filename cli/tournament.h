// The tournament command: many tournament rounds of the same programs, to
// see which of them is really stronger, and their result as a table or as
// JSON.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "arena/tournament.h"
#include "cli/command.h"
#include "engine/records.h"

namespace kvirlan {

// {"rounds":R,"seed":N,"draws":D,"programs":[...],"games":[...]}, one line
// without its line end; an interrupted tournament has the mark of
// AppendInterruption after the seed. It is written in pieces, since the
// games are not all in memory: the head up to the list of games, then each
// game r in order, then the end.
void AppendTournamentHead(std::string& Out, const TTournamentResult& T);
void AppendTournamentGame(std::string& Out, std::uint32_t BaseSeed, std::uint64_t Round,
                          const TRoundResult& Game);
void AppendTournamentEnd(std::string& Out);

// The readable table: per program its wins and share (and its file where
// names repeat), the draws, the mean cycles per round. Ends with a line end.
void AppendTournamentTable(std::string& Out, const TTournamentResult& T);

TRun DefineTournament(TCommandLine& Line);

} // namespace kvirlan
