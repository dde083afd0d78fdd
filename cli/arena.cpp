// kvirlan-arena: the game engine without a window.
//
// It replays a game exactly (run), plays thousands of tournament rounds to
// see which program is really stronger (tournament), tells a program's author
// why a process would stall (check), and draws the window picture into a PNG
// file (render). Its output and exit statuses are fixed in
// docs/arena.md: 0 done, 1 a file could not be read (or check warned),
// 2 a usage error.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "cli/checker.h"
#include "cli/game.h"
#include "cli/render.h"
#include "cli/report.h"
#include "cli/tournament.h"
#include "engine/engine.h"

namespace kvirlan {

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

constexpr std::int32_t DefaultCycleLimit = 50000;
constexpr unsigned MaxJobs = 1024;

constexpr const char* ToolName = "kvirlan-arena";

// A command line that the tool does not accept: the message goes to stderr
// with the usage, and the exit status is 2.
struct TUsageError {
    std::string Message;
};

// The options as written; numbers are checked after parsing, by the
// tool's rule (decimal digits only).
struct TCommandLine {
    std::vector<std::string> Files;
    std::optional<std::string> Seed, Cycles, Every, Rounds, Jobs;
    std::string Out;
    bool Small = false;
    bool Json = false;
    bool Idle = false;
    bool Tournament = false;
};

// What the tool does once the options are understood.
struct TGameOptions {
    std::uint32_t Seed = 0;
    bool Small = false;
    std::int32_t CycleLimit = DefaultCycleLimit;
};

std::uint64_t ReadBoundedNumber(const std::string& Option, const std::string& Text,
                                std::uint64_t Low, std::uint64_t High) {
    std::uint64_t Value = 0;
    const bool Digits = !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char Ch) {
        return Ch >= '0' && Ch <= '9';
    });
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    if (!Digits || Error != std::errc() || End != Text.data() + Text.size() || Value < Low ||
        Value > High)
        throw TUsageError{Option + ": \"" + Text + "\" is not a number in " + std::to_string(Low) +
                          ".." + std::to_string(High)};
    return Value;
}

TGameOptions ReadGameOptions(const TCommandLine& Line) {
    TGameOptions Options;
    Options.Small = Line.Small;
    Options.Seed =
        Line.Seed
            ? static_cast<std::uint32_t>(ReadBoundedNumber("--seed", *Line.Seed, 0, UINT32_MAX))
            : ClockSeed();
    if (Line.Cycles)
        Options.CycleLimit =
            static_cast<std::int32_t>(ReadBoundedNumber("--cycles", *Line.Cycles, 0, INT32_MAX));
    return Options;
}

void RequireFileCount(const TCommandLine& Line, std::size_t Least, const std::string& Command) {
    if (Line.Files.size() > MaxPrograms)
        throw TUsageError{"at most " + std::to_string(MaxPrograms) + " program files, not " +
                          std::to_string(Line.Files.size())};
    if (Line.Files.size() < Least)
        throw TUsageError{Command + " needs at least " +
                          (Least == 1 ? "one program file" : "two program files")};
}

void ReportFailure(const std::string& Path, const std::string& Message) {
    std::fprintf(stderr, "%s: %s: %s\n", ToolName, Path.c_str(), Message.c_str());
}

// Standard output, written in large pieces; a failed write (a full disk, a
// closed pipe) is reported once at the end.
class TOutput {
  public:
    void Line(std::string& Text) {
        Text += '\n';
        Buffer += Text;
        Text.clear();
        if (Buffer.size() >= (1u << 20))
            Flush();
    }
    void Text(const std::string& Text) { Buffer += Text; }
    int Finish() {
        Flush();
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "%s: cannot write the output\n", ToolName);
            return ExitFailed;
        }
        return ExitDone;
    }

  private:
    std::string Buffer;
    void Flush() {
        std::fwrite(Buffer.data(), 1, Buffer.size(), stdout);
        Buffer.clear();
    }
};

// A fresh state with the chosen field and the files loaded.
std::unique_ptr<TGameState> LoadedState(const TGameOptions& Options,
                                        const std::vector<std::string>& Files) {
    auto S = std::make_unique<TGameState>();
    if (Options.Small)
        SetSmallField(*S);
    if (const auto Failure = LoadPrograms(*S, Files)) {
        ReportFailure(Failure->Path, Failure->Message);
        return nullptr;
    }
    return S;
}

int RunCommand(const TCommandLine& Line) {
    const TGameOptions Options = ReadGameOptions(Line);
    const std::int32_t Every =
        Line.Every
            ? static_cast<std::int32_t>(ReadBoundedNumber("--every", *Line.Every, 1, INT32_MAX))
            : 0;
    RequireFileCount(Line, 1, "run");
    const auto S = LoadedState(Options, Line.Files);
    if (!S)
        return ExitFailed;

    TOutput Output;
    std::string Text;
    bool FinalPrinted = false;
    PlayTimedGame(*S, Options.Seed, Options.CycleLimit, [&](const TGameState& State) {
        FinalPrinted = Every > 0 && State.CycleCount % Every == 0;
        if (FinalPrinted) {
            AppendStateObject(Text, State);
            Output.Line(Text);
        }
    });
    if (!FinalPrinted) {
        AppendStateObject(Text, *S);
        Output.Line(Text);
    }
    return Output.Finish();
}

int TournamentCommand(const TCommandLine& Line) {
    const TGameOptions Options = ReadGameOptions(Line);
    const auto Rounds = static_cast<std::uint32_t>(
        Line.Rounds ? ReadBoundedNumber("--rounds", *Line.Rounds, 1, UINT32_MAX) : 1);
    const unsigned Jobs =
        Line.Jobs ? static_cast<unsigned>(ReadBoundedNumber("--jobs", *Line.Jobs, 1, MaxJobs))
                  : std::clamp(std::thread::hardware_concurrency(), 1u, MaxJobs);
    RequireFileCount(Line, 2, "tournament");
    const auto Loaded = LoadedState(Options, Line.Files);
    if (!Loaded)
        return ExitFailed;

    std::optional<TProgressBar> Bar;
    if (isatty(STDERR_FILENO))
        Bar.emplace(stderr, Rounds);
    std::function<void(std::uint64_t)> Progress;
    if (Bar)
        Progress = [&](std::uint64_t Done) { Bar->Show(Done); };
    TTournamentResult Result;
    try {
        Result = RunRounds(*Loaded, Options.Seed, Rounds, Jobs, Line.Json, Progress);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: not enough memory for %u rounds on %u threads\n", ToolName,
                     Rounds, Jobs);
        return ExitFailed;
    }
    if (Bar)
        Bar->Erase();

    TOutput Output;
    std::string Text;
    if (Line.Json) {
        AppendTournamentObject(Text, Result);
        Output.Line(Text);
    } else {
        AppendTournamentTable(Text, Result);
        Output.Text(Text);
    }
    return Output.Finish();
}

int CheckCommand(const TCommandLine& Line) {
    if (Line.Files.empty())
        throw TUsageError{"check needs at least one program file"};
    TOutput Output;
    bool Warned = false;
    for (const std::string& Path : Line.Files) {
        const TReadResult File = ReadProgramFile(Path);
        if (File.Error) {
            Output.Finish();
            ReportFailure(Path, *File.Error);
            Warned = true;
            continue;
        }
        for (const TWarning& Warning : CheckProgramText(File.Text)) {
            const bool Note = Warning.Kind == TWarningKind::Note;
            Output.Text(Path + ":" + std::to_string(Warning.Line) +
                        (Note ? ": note: " : ": warning: ") + Warning.Text + "\n");
            Warned = Warned || !Note;
        }
    }
    const int Status = Output.Finish();
    return Status != ExitDone ? Status : Warned ? ExitFailed : ExitDone;
}

int RenderCommand(const TCommandLine& Line) {
    const TGameOptions Options = ReadGameOptions(Line);
    if (Line.Cycles && (Line.Idle || Line.Tournament))
        throw TUsageError{
            "--cycles applies only to a rendered game, not to --idle or --tournament"};
    RequireFileCount(Line, Line.Idle ? 0 : Line.Tournament ? 2 : 1, "render");
    if (!RenderAvailable()) {
        std::fprintf(stderr,
                     "%s: render: this build of the tool has no drawing (built without Qt)\n",
                     ToolName);
        return ExitFailed;
    }
    const auto S = LoadedState(Options, Line.Files);
    if (!S)
        return ExitFailed;
    // After a tournament the window shows the picture drawn at its end, with
    // the cycles it reached; the counters are zero only in later pictures.
    std::unique_ptr<TGameState> Final;
    if (Line.Tournament) {
        Final = std::make_unique<TGameState>();
        PlayTournament(*S, Options.Seed, [&](const TGameState& At) { *Final = At; });
    } else if (!Line.Idle) {
        PlayTimedGame(*S, Options.Seed, Options.CycleLimit);
    }
    if (const auto Error = RenderPicture(Final ? *Final : *S, Line.Out)) {
        ReportFailure(Line.Out, *Error);
        return ExitFailed;
    }
    return ExitDone;
}

// The usage lines of the four commands, in the order of Commands.
constexpr const char* CommandNames[] = {"run", "tournament", "check", "render"};
constexpr const char* CommandUsage[] = {
    "kvirlan-arena run [--seed N] [--small] [--cycles N] [--every K] FILE...",
    "kvirlan-arena tournament [--seed N] [--small] [--rounds R] [--jobs J] [--json] FILE...",
    "kvirlan-arena check FILE...",
    "kvirlan-arena render [--seed N] [--small] [--cycles N] [--idle | --tournament] --out PNG "
    "[FILE...]",
};

// The message, then the usage of the command given (of all, when none was).
int ReportUsageError(const std::string& Message, int Command) {
    std::fprintf(stderr, "%s: %s\n", ToolName, Message.c_str());
    for (int c = 0; c < 4; ++c)
        if (Command < 0 || c == Command)
            std::fprintf(stderr, "%s %s\n",
                         Command < 0 && c > 0 ? "      " : "Usage:", CommandUsage[c]);
    std::fprintf(stderr, "Run '%s %s--help' for more.\n", ToolName,
                 Command < 0 ? "" : (std::string(CommandNames[Command]) + " ").c_str());
    return ExitUsage;
}

void AddSeedAndField(CLI::App& Command, TCommandLine& Line) {
    Command
        .add_option("--seed", Line.Seed,
                    "Seed the game start's generator with N (0..4294967295) instead of the "
                    "clock")
        ->type_name("N");
    Command.add_flag("--small", Line.Small, "The small field (20 x 20) instead of the large");
}

// The option parser reads "--seed=" as "--seed" followed by the next
// argument, and "--small=0" as switching --small off. Neither is the tool's
// syntax: a value is never empty, and a switch takes none.
void RefuseAttachedValues(int argc, char** argv) {
    constexpr std::string_view Switches[] = {"--small", "--json", "--idle", "--tournament"};
    for (int i = 1; i < argc; ++i) {
        const std::string_view Arg = argv[i];
        if (Arg == "--")
            return;
        const std::size_t Equals = Arg.find('=');
        if (!Arg.starts_with("--") || Equals == std::string_view::npos)
            continue;
        const std::string Name(Arg.substr(0, Equals));
        if (std::find(std::begin(Switches), std::end(Switches), Name) != std::end(Switches))
            throw TUsageError{Name + " takes no value"};
        if (Equals + 1 == Arg.size())
            throw TUsageError{Name + " needs a value after \"=\""};
    }
}

void AddFiles(CLI::App& Command, TCommandLine& Line, const std::string& What) {
    Command.add_option("FILE", Line.Files, What)->type_name("FILE");
}

} // namespace

int ArenaMain(int argc, char** argv) {
    CLI::App App{"Runs Kvirlan games, tournaments and program checks without a window.", ToolName};
    App.require_subcommand(1);
    App.set_version_flag("--version", std::string(ToolName) + " " + KVIRLAN_VERSION);
    TCommandLine Line;

    CLI::App* Run = App.add_subcommand(
        "run", "Play a timer-driven game and print its state as JSON (one line, or one per K "
               "cycles with --every)");
    AddSeedAndField(*Run, Line);
    Run->add_option("--cycles", Line.Cycles, "Stop after N cycles at most (default 50000)")
        ->type_name("N");
    Run->add_option("--every", Line.Every, "Print the state after every K-th cycle too")
        ->type_name("K");
    AddFiles(*Run, Line, "Program files (.prg), loaded into slots 1, 2, ... (1 to 15)");

    CLI::App* Tournament = App.add_subcommand(
        "tournament", "Play tournament rounds and count the wins of each program");
    AddSeedAndField(*Tournament, Line);
    Tournament->add_option("--rounds", Line.Rounds, "Rounds to play (default 1)")->type_name("R");
    Tournament
        ->add_option("--jobs", Line.Jobs,
                     "Threads to play the rounds on (default: the number of cores)")
        ->type_name("J");
    Tournament->add_flag("--json", Line.Json, "Print the result as one line of JSON");
    AddFiles(*Tournament, Line, "Program files (.prg), loaded into slots 1, 2, ... (2 to 15)");

    CLI::App* Check = App.add_subcommand(
        "check", "Warn about lines that would stall a process and other mistakes");
    AddFiles(*Check, Line, "Program files (.prg) to check");

    CLI::App* Render =
        App.add_subcommand("render", "Draw the window picture of a game into a PNG file");
    AddSeedAndField(*Render, Line);
    Render
        ->add_option("--cycles", Line.Cycles,
                     "Stop the game after N cycles at most (default 50000)")
        ->type_name("N");
    CLI::Option* Idle =
        Render->add_flag("--idle", Line.Idle, "Draw the loaded programs without starting a game");
    CLI::Option* AfterTournament = Render->add_flag(
        "--tournament", Line.Tournament, "Draw the picture the window shows after a tournament");
    Idle->excludes(AfterTournament);
    Render->add_option("--out", Line.Out, "The PNG file to write")->type_name("PNG")->required();
    AddFiles(*Render, Line, "Program files (.prg), loaded into slots 1, 2, ... (0 to 15)");

    const CLI::App* Commands[] = {Run, Tournament, Check, Render};
    auto CommandGiven = [&] {
        for (int c = 0; c < 4; ++c)
            if (Commands[c]->parsed())
                return c;
        return -1;
    };
    if (argc > 1 && argv[1][0] != '-' &&
        std::none_of(std::begin(CommandNames), std::end(CommandNames),
                     [&](const char* Name) { return std::string_view(Name) == argv[1]; }))
        return ReportUsageError(std::string("unknown command \"") + argv[1] + "\"", -1);
    try {
        RefuseAttachedValues(argc, argv);
        App.parse(argc, argv);
        switch (CommandGiven()) {
        case 0:
            return RunCommand(Line);
        case 1:
            return TournamentCommand(Line);
        case 2:
            return CheckCommand(Line);
        default:
            return RenderCommand(Line);
        }
    } catch (const CLI::ParseError& Error) {
        if (Error.get_exit_code() == 0)
            return App.exit(Error);
        return ReportUsageError(Error.what(), CommandGiven());
    } catch (const TUsageError& Error) {
        // Refused before parsing: the command is the first argument.
        int Command = CommandGiven();
        for (int c = 0; c < 4 && Command < 0 && argc > 1; ++c)
            if (std::string_view(CommandNames[c]) == argv[1])
                Command = c;
        return ReportUsageError(Error.Message, Command);
    }
}

} // namespace kvirlan

int main(int argc, char** argv) {
    return kvirlan::ArenaMain(argc, argv);
}
