/*
 * Plays the given programs against each other in pairs and prints the ranking, as a text table or
 * as one JSON object. The command reads its settings and files first, then hands a play step and a
 * print step to PlayRoundsCommand. The two steps share one result, which the play step fills and
 * the print step reads, so playing has to come first. Both forms of output count entries from 1,
 * while the lists of names and files are indexed from 0.
 */
#include "cli/hill.h"

#include <algorithm>
#include <memory>

#include "arena/text.h"
#include "cli/exit.h"
#include "cli/message.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "engine/loader.h"

namespace kvirlan {

namespace {

std::string Record(std::uint64_t Wins, std::uint64_t Draws, std::uint64_t Losses) {
    return std::to_string(Wins) + "/" + std::to_string(Draws) + "/" + std::to_string(Losses);
}

// Also quoted in the help text of --rounds, so changing it here changes both.
constexpr std::uint32_t DefaultHillRounds = 10;

int HillCommand(const TRoundsOptions& O) {
    const TGameSetting Game = ReadGameOptions(O.Game);
    const auto Rounds = O.Rounds.Or<std::uint32_t>(DefaultHillRounds);
    const unsigned Jobs = ReadJobs(O.Jobs);
    RequireFileCount(O.Files, 2, "hill", MaxHillPrograms);
    // Every file is read once; each pair then plays as its two programs
    // loaded into a fresh state.
    std::vector<THillEntry> Entries;
    // The first file that cannot be read ends the command before any round is played.
    for (const std::string& Path : O.Files) {
        const TReadResult File = ReadProgramFile(Path);
        if (File.Error) {
            ReportFailure(Path, *File.Error);
            return ExitFailed;
        }
        Entries.push_back(MakeHillEntry(File.Text));
    }
    // No program is loaded into this state here; it carries the field size to RunHill.
    auto Field = std::make_unique<TGameState>();
    if (Game.Small)
        SetSmallField(*Field);
    // Each pair is counted once and no program meets itself: 4 programs make 4 * 3 / 2 = 6 pairs,
    // at 10 rounds each 60 rounds in all.
    const std::uint64_t Pairs = Entries.size() * (Entries.size() - 1) / 2;

    THillResult Hill;
    auto Play = [&](const TRoundsControl& Control) {
        Hill = RunHill(Entries, *Field, Game.Seed, Rounds, Jobs, Control.Progress, Control.Stop);
        // Set after RunHill, because the assignment above replaces the whole result and would wipe
        // out paths stored earlier.
        Hill.Files = O.Files;
        return TRoundsPlayed{Hill.PlayedRounds, Hill.PlannedRounds, std::nullopt};
    };
    auto Print = [&](TOutput& Output) -> std::optional<std::string> {
        std::string Text;
        if (O.Json) {
            AppendHillObject(Text, Hill);
            Output.Line(Text);
        } else {
            AppendHillTable(Text, Hill);
            Output.Text(Text);
        }
        return std::nullopt;
    };
    // Play and Print refer to local variables of this function, so they may be called only until
    // it returns.
    return PlayRoundsCommand(Game, Pairs * Rounds, Jobs, "a hill", Play, Print);
}

} // namespace

// Appends three parts that share the entry numbers: the ranking, the matrix of pairs and the
// seeds. Names are appended without padding here, so the columns line up only while the texts from
// ProgramColumn are already Width wide.
void AppendHillTable(std::string& Out, const THillResult& Hill) {
    const std::size_t N = Hill.Names.size();
    const TProgramColumn Programs = ProgramColumn(Hill.Names, Hill.Files);
    const std::vector<std::string>& Names = Programs.Texts;
    const std::size_t NumberWidth = std::to_string(N).size();

    Out += "Hill: " + std::to_string(N) + " programs, " + std::to_string(Hill.Rounds) +
           (Hill.Rounds == 1 ? " round" : " rounds") + " per pair" +
           (Hill.Interrupted ? " (interrupted: " + std::to_string(Hill.PlayedRounds) + " of " +
                                   std::to_string(Hill.PlannedRounds) + " rounds played)"
                             : std::string()) +
           ", base seed " + std::to_string(Hill.BaseSeed) + ", " +
           (Hill.SmallField ? "small" : "large") + " field\n\n";

    // At least 2 for the heading "no": with 9 programs the numbers need one digit, but the column
    // still takes two.
    const std::size_t EntryWidth = std::max<std::size_t>(NumberWidth, 2);
    Out += "place  " + RightAligned("no", EntryWidth) + "  " +
           LeftAligned("program", Programs.Width) + RightAligned("score", 7) +
           RightAligned("wins", 7) + RightAligned("draws", 7) + RightAligned("losses", 8) + "\n";
    for (const THillStanding& Line : Hill.Standings) {
        const auto i = static_cast<std::size_t>(Line.Entry - 1);
        Out += RightAligned(std::to_string(Line.Place), 5) + "  " +
               RightAligned(std::to_string(Line.Entry), EntryWidth) + "  " + Names[i] +
               RightAligned(std::to_string(Line.Score), 7) +
               RightAligned(std::to_string(Line.Wins), 7) +
               RightAligned(std::to_string(Line.Draws), 7) +
               RightAligned(std::to_string(Line.Losses), 8) + "\n";
    }

    // The matrix: row i, column j holds i's wins/draws/losses against j.
    std::vector<std::vector<std::string>> Cells(N, std::vector<std::string>(N, "-"));
    // Starts wide enough for the column numbers and the "-" of the diagonal, then grows to the
    // longest record, so it is final only after the loop over all pairs.
    std::size_t CellWidth = std::max<std::size_t>(NumberWidth, 1);
    for (const THillPair& Pair : Hill.Pairs) {
        const auto i = static_cast<std::size_t>(Pair.First - 1);
        const auto j = static_cast<std::size_t>(Pair.Second - 1);
        // A pair is stored once but fills two mirrored cells: 6 wins of the first, 1 draw and 3
        // wins of the second give 6/1/3 in the first's row and 3/1/6 in the second's.
        Cells[i][j] = Record(Pair.FirstWins, Pair.Draws, Pair.SecondWins);
        Cells[j][i] = Record(Pair.SecondWins, Pair.Draws, Pair.FirstWins);
        CellWidth = std::max({CellWidth, Cells[i][j].size(), Cells[j][i].size()});
    }
    Out += "\nwins/draws/losses of each row's program against each column's:\n";
    // Blank space as wide as the number, gap and name that open each row, so that the column
    // numbers stand above their cells.
    const std::string RowHead(NumberWidth + 2 + Programs.Width, ' ');
    Out += RowHead;
    for (std::size_t j = 0; j < N; ++j)
        Out += RightAligned(std::to_string(j + 1), CellWidth + 2);
    Out += "\n";
    for (std::size_t i = 0; i < N; ++i) {
        Out += RightAligned(std::to_string(i + 1), NumberWidth) + "  " + Names[i];
        for (std::size_t j = 0; j < N; ++j)
            Out += RightAligned(Cells[i][j], CellWidth + 2);
        Out += "\n";
    }

    // The command repeats this hill's round count and field size, since a pair's seed alone fixes
    // neither.
    Out += "\nseeds: 'kvirlan-arena tournament --seed SEED --rounds " +
           std::to_string(Hill.Rounds) + (Hill.SmallField ? " --small" : "") +
           " FILE-A FILE-B' replays the rounds of pair A - B\n";
    for (const THillPair& Pair : Hill.Pairs)
        Out += RightAligned(std::to_string(Pair.First), NumberWidth + 2) + " - " +
               RightAligned(std::to_string(Pair.Second), NumberWidth) + "  seed " +
               std::to_string(Pair.Seed) + "\n";
}

void AppendHillObject(std::string& Out, const THillResult& Hill) {
    TJsonWriter J(Out);
    J.Object().Key("rounds").Number(Hill.Rounds).Key("seed").Number(Hill.BaseSeed);
    // These fields are written only for an interrupted hill; a reader of the JSON has to treat
    // them as optional.
    if (Hill.Interrupted)
        AppendInterruption(J, Hill.PlayedRounds, Hill.PlannedRounds);
    J.Key("ranking").List();
    for (const THillStanding& Line : Hill.Standings) {
        // Files is filled in by HillCommand and may be shorter than Names in a result from
        // elsewhere; an entry without a path gets an empty text.
        const auto Entry = static_cast<std::size_t>(Line.Entry - 1);
        J.Object()
            .Key("place")
            .Number(Line.Place)
            .Key("entry")
            .Number(Line.Entry)
            .Key("name")
            .Name(Hill.Names[Entry])
            .Key("file")
            .Text(Entry < Hill.Files.size() ? Printable(Hill.Files[Entry]) : std::string())
            .Key("score")
            .Number(Line.Score)
            .Key("wins")
            .Number(Line.Wins)
            .Key("draws")
            .Number(Line.Draws)
            .Key("losses")
            .Number(Line.Losses)
            .End();
    }
    // The first End closes the ranking list, so that "pairs" becomes a key of the outer object;
    // the two at the end close the pairs and then that object.
    J.End().Key("pairs").List();
    for (const THillPair& Pair : Hill.Pairs)
        J.Object()
            .Key("first")
            .Number(Pair.First)
            .Key("second")
            .Number(Pair.Second)
            .Key("seed")
            .Number(Pair.Seed)
            .Key("first_wins")
            .Number(Pair.FirstWins)
            .Key("draws")
            .Number(Pair.Draws)
            .Key("second_wins")
            .Number(Pair.SecondWins)
            .Key("cycles")
            .Number(Pair.Cycles)
            .End();
    J.End().End();
}

// The returned function shares ownership of the options, which keeps them alive after this one
// returns; their values are read only when the command runs.
TRun DefineHill(TCommandLine& Line) {
    auto O = std::make_shared<TRoundsOptions>();
    AddRounds(Line, *O, "Rounds per pair (default " + std::to_string(DefaultHillRounds) + ")",
              "Program files (.prg), 2 to 50; the same file may stand twice");
    return [O] { return HillCommand(*O); };
}

} // namespace kvirlan
