/*
 * Plays many rounds of the same programs and writes the result as a table or as JSON. The command
 * loads the starting state, wraps the playing and the printing in two callbacks, and hands both to
 * PlayRoundsCommand. For JSON, finished rounds go into a log during play, and printing reads them
 * back after the totals. The head, game and end functions each start their own JSON writer on the
 * same string, so they give one valid object only when called in that order.
 */
#include "cli/tournament.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "arena/text.h"
#include "cli/exit.h"
#include "cli/message.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "engine/control.h"

namespace kvirlan {

namespace {

std::string Format(const char* Pattern, double Value) {
    // snprintf cuts a longer result to 63 characters and still ends it with a null.
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, Pattern, Value);
    return Buffer;
}

int TournamentCommand(const TRoundsOptions& O) {
    const TGameSetting Game = ReadGameOptions(O.Game);
    const auto Rounds = O.Rounds.Or<std::uint32_t>(1);
    const unsigned Jobs = ReadJobs(O.Jobs);
    RequireFileCount(O.Files, 2, "tournament");
    const auto Loaded = LoadedState(Game, O.Files);
    if (!Loaded)
        return ExitFailed;

    // The games of --json follow the totals, so they are kept until the
    // end: in a log that holds little memory however many rounds there are.
    std::optional<TGameLog> Games;
    // Atomic because rounds are played with several jobs: KeepGame may set it on one thread while
    // the stop check reads it on another.
    std::atomic<bool> GamesLost{false};
    std::function<void(std::uint64_t, const TRoundResult&)> KeepGame;
    if (O.Json) {
        Games.emplace();
        if (!Games->Reserve(Rounds)) {
            ReportMessage("cannot keep the games for --json: " + *Games->Failure());
            return ExitFailed;
        }
        // A failed append only raises the flag. The stop check given to RunRounds then ends the
        // play, and Play puts the log's reason into Played.Failure.
        KeepGame = [&](std::uint64_t, const TRoundResult& Round) {
            if (!Games->Append(Round))
                GamesLost.store(true);
        };
    }
    TTournamentResult Result;
    // Play and Print capture the locals by reference, so both may be called only while
    // TournamentCommand is still running.
    auto Play = [&](const TRoundsControl& Control) {
        Result = RunRounds(*Loaded, Game.Seed, Rounds, Jobs, KeepGame, Control.Progress,
                           [&] { return Control.Stop() || GamesLost.load(); });
        // Must follow RunRounds, whose return value replaces the whole of Result.
        Result.Files = O.Files;
        TRoundsPlayed Played{Result.Rounds, Result.PlannedRounds, std::nullopt};
        if (GamesLost.load())
            Played.Failure = "cannot keep the games for --json: " + Games->Failure().value_or("");
        return Played;
    };
    auto Print = [&](TOutput& Output) -> std::optional<std::string> {
        std::string Text;
        if (!O.Json) {
            AppendTournamentTable(Text, Result);
            Output.Text(Text);
            return std::nullopt;
        }
        AppendTournamentHead(Text, Result);
        const bool Read = Games->ForEach([&](std::uint64_t r, const TRoundResult& Round) {
            AppendTournamentGame(Text, Result.BaseSeed, r, Round);
            // Handing over pieces of about 64 KiB keeps Text small however many games there are.
            if (Text.size() >= (1u << 16)) {
                Output.Text(Text);
                Text.clear();
            }
        });
        if (!Read)
            return "cannot read back the games for --json: " + Games->Failure().value_or("");
        AppendTournamentEnd(Text);
        Output.Line(Text);
        return std::nullopt;
    };
    return PlayRoundsCommand(Game, Rounds, Jobs, std::to_string(Rounds) + " rounds", Play, Print);
}

} // namespace

void AppendTournamentHead(std::string& Out, const TTournamentResult& T) {
    TJsonWriter J(Out);
    J.Object().Key("rounds").Number(T.Rounds).Key("seed").Number(T.BaseSeed);
    if (T.Interrupted)
        AppendInterruption(J, T.Rounds, T.PlannedRounds);
    J.Key("draws").Number(T.Draws).Key("programs").List();
    for (std::size_t i = 0; i < T.Names.size(); ++i)
        J.Object()
            .Key("slot")
            .Number(i + 1)
            .Key("name")
            .Name(T.Names[i])
            .Key("file")
            .Text(i < T.Files.size() ? Printable(T.Files[i]) : std::string())
            .Key("wins")
            .Number(T.Wins[i])
            .End();
    J.End().Key("games").List();
}

void AppendTournamentGame(std::string& Out, std::uint32_t BaseSeed, std::uint64_t Round,
                          const TRoundResult& Game) {
    // The writer resumes inside the open object and its list; the last argument is false for round
    // 0 alone, the game with no other before it.
    TJsonWriter(Out, {'{', '['}, Round > 0)
        .Object()
        .Key("round")
        .Number(Round)
        .Key("seed")
        .Number(RoundSeed(BaseSeed, static_cast<std::uint32_t>(Round)))
        .Key("winner")
        .Number(int{Game.Winner})
        .Key("cycles")
        .Number(Game.Cycles)
        .End();
}

void AppendTournamentEnd(std::string& Out) {
    // The first End closes the list of games, the second the outer object.
    TJsonWriter(Out, {'{', '['}, true).End().End();
}

void AppendTournamentTable(std::string& Out, const TTournamentResult& T) {
    const double Rounds = T.Rounds;
    // A tournament stopped before its first round ended has no shares.
    auto Share = [&](std::uint64_t Count) {
        // Both forms are six characters wide, so the column stays straight: 3 wins in 8 rounds
        // give " 37.5%".
        return T.Rounds == 0 ? std::string("     -")
                             : Format("%5.1f%%", 100.0 * static_cast<double>(Count) / Rounds);
    };

    // The plural follows the planned count when interrupted: "1 of 10 rounds (interrupted)", but
    // "0 of 1 round (interrupted)".
    Out += "Tournament: " + std::to_string(T.Rounds) +
           (T.Interrupted ? " of " + std::to_string(T.PlannedRounds) : std::string()) +
           ((T.Interrupted ? T.PlannedRounds : T.Rounds) == 1 ? " round" : " rounds") +
           (T.Interrupted ? " (interrupted)" : "") + ", base seed " + std::to_string(T.BaseSeed) +
           ", " + (T.SmallField ? "small" : "large") + " field\n\n";
    const TProgramColumn Programs = ProgramColumn(T.Names, T.Files);
    Out += "slot  " + LeftAligned("program", Programs.Width) + "       wins   share\n";
    // The widths repeat the header's: 11 for the blanks and "wins", then two blanks and a share of
    // six under "   share".
    for (std::size_t i = 0; i < T.Names.size(); ++i)
        Out += RightAligned(std::to_string(i + 1), 4) + "  " + Programs.Texts[i] +
               RightAligned(std::to_string(T.Wins[i]), 11) + "  " + Share(T.Wins[i]) + "\n";
    Out += "      " + LeftAligned("draws", Programs.Width) +
           RightAligned(std::to_string(T.Draws), 11) + "  " + Share(T.Draws) + "\n\n";
    Out += "mean cycles per round: " +
           (T.Rounds == 0 ? std::string("-")
                          : Format("%.1f", static_cast<double>(T.CycleSum) / Rounds)) +
           "\n";
}

TRun DefineTournament(TCommandLine& Line) {
    // Shared with the returned function, because the options registered here are read only when
    // the command runs, after this function has returned.
    auto O = std::make_shared<TRoundsOptions>();
    AddRounds(Line, *O, "Rounds to play (default 1)",
              "Program files (.prg), loaded into slots 1, 2, ... (2 to 15)");
    return [O] { return TournamentCommand(*O); };
}

} // namespace kvirlan
