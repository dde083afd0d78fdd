// kvirlan-arena: the game engine without a window.
//
// It replays a game exactly (run), tells it instruction by instruction
// (trace), shows it in the terminal (show), plays
// thousands of tournament rounds to see which program is really stronger
// (tournament), ranks a whole set of programs pair by pair (hill), tells a
// program's author why a process would stall (check), and draws the window
// picture, or a picture after every few cycles, into PNG files (render). Its
// output and exit statuses are fixed in
// docs/arena.md: 0 done, 1 a file could not be read or written (or check
// warned), 2 a usage error, 130 a tournament or hill stopped by Ctrl-C.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/checker.h"
#include "cli/evolve.h"
#include "cli/game.h"
#include "cli/hill.h"
#include "cli/interrupt.h"
#include "cli/message.h"
#include "cli/output.h"
#include "cli/render.h"
#include "cli/report.h"
#include "cli/show.h"
#include "cli/tournament.h"
#include "cli/trace.h"
#include "engine/engine.h"

namespace kvirlan {

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

constexpr std::int32_t DefaultCycleLimit = 50000;
constexpr unsigned MaxJobs = 1024;
constexpr std::uint32_t DefaultHillRounds = 10;
// How long an animation in the terminal shows each frame.
constexpr std::chrono::milliseconds ShowFrameTime{100};

// A command line that the tool does not accept: the message goes to stderr
// with the usage, and the exit status is 2.
struct TUsageError {
    std::string Message;
};

// The options as written; numbers are checked after parsing, by the
// tool's rule (decimal digits only).
struct TCommandLine {
    std::vector<std::string> Files;
    std::optional<std::string> Seed, Cycles, Every, Rounds, Jobs, Out, Frames, From, Only;
    bool Small = false;
    bool Json = false;
    bool Idle = false;
    bool Tournament = false;
};

// What the tool does once the options are understood.
struct TGameOptions {
    std::uint32_t Seed = 0;
    bool SeedFromClock = false;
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
    Options.SeedFromClock = !Line.Seed;
    if (Line.Cycles)
        Options.CycleLimit =
            static_cast<std::int32_t>(ReadBoundedNumber("--cycles", *Line.Cycles, 0, INT32_MAX));
    return Options;
}

std::int32_t ReadEvery(const TCommandLine& Line) {
    return Line.Every
               ? static_cast<std::int32_t>(ReadBoundedNumber("--every", *Line.Every, 1, INT32_MAX))
               : 0;
}

unsigned ReadJobs(const TCommandLine& Line) {
    return Line.Jobs ? static_cast<unsigned>(ReadBoundedNumber("--jobs", *Line.Jobs, 1, MaxJobs))
                     : std::clamp(std::thread::hardware_concurrency(), 1u, MaxJobs);
}

void RequireFileCount(const TCommandLine& Line, std::size_t Least, const std::string& Command,
                      std::size_t Most = MaxPrograms) {
    if (Line.Files.size() > Most)
        throw TUsageError{"at most " + std::to_string(Most) + " program files, not " +
                          std::to_string(Line.Files.size())};
    if (Line.Files.size() < Least)
        throw TUsageError{Command + " needs at least " +
                          (Least == 1 ? "one program file" : "two program files")};
}

// A game seeded from the clock tells its seed, so that it can be replayed
// with --seed.
void AnnounceSeed(const TGameOptions& Options) {
    if (Options.SeedFromClock)
        std::fprintf(stderr, "seed: %u\n", static_cast<unsigned>(Options.Seed));
}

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
    const std::int32_t Every = ReadEvery(Line);
    RequireFileCount(Line, 1, "run");
    const auto S = LoadedState(Options, Line.Files);
    if (!S)
        return ExitFailed;
    AnnounceSeed(Options);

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

int TraceCommand(const TCommandLine& Line) {
    const TGameOptions Options = ReadGameOptions(Line);
    RequireFileCount(Line, 1, "trace");
    TTraceOptions Trace;
    if (Line.From)
        Trace.From =
            static_cast<std::int32_t>(ReadBoundedNumber("--from", *Line.From, 1, INT32_MAX));
    if (Line.Only)
        Trace.Only =
            static_cast<int>(ReadBoundedNumber("--only", *Line.Only, 1, Line.Files.size()));
    const auto S = LoadedState(Options, Line.Files);
    if (!S)
        return ExitFailed;
    AnnounceSeed(Options);

    TOutput Output;
    std::string Text;
    TraceGame(*S, Options.Seed, Options.CycleLimit, Trace, Text, [&](std::string& Piece) {
        Output.Text(Piece);
        Piece.clear();
    });
    Output.Text(Text);
    return Output.Finish();
}

// The number of columns of the terminal on standard output, 0 when unknown.
int TerminalColumns() {
    winsize Size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &Size) != 0)
        return 0;
    return Size.ws_col;
}

int ShowCommand(const TCommandLine& Line) {
    const TGameOptions Options = ReadGameOptions(Line);
    const std::int32_t Every = ReadEvery(Line);
    RequireFileCount(Line, 1, "show");
    const auto S = LoadedState(Options, Line.Files);
    if (!S)
        return ExitFailed;
    AnnounceSeed(Options);

    const bool Terminal = isatty(STDOUT_FILENO) == 1;
    TShowStyle Style;
    Style.Colour = ColourModeFor(Terminal, std::getenv("NO_COLOR"), std::getenv("TERM"),
                                 std::getenv("COLORTERM"));
    // A terminal too narrow for the direction marks gets the letters alone.
    const int Columns = Terminal ? TerminalColumns() : 0;
    Style.Directions = Columns <= 0 || FrameWidth(*S, true) <= Columns;
    // On a terminal the frames of --every replace each other as an
    // animation; elsewhere they follow each other, a blank line between.
    const bool Animate = Terminal && Every > 0;

    TOutput Output;
    std::string Text;
    int FramesShown = 0;
    auto ShowFrame = [&](const TGameState& State) {
        if (FramesShown > 0 && Animate) {
            std::this_thread::sleep_for(ShowFrameTime);
            Text += "\033[" + std::to_string(FrameLines(State)) + "A";
        } else if (FramesShown > 0) {
            Text += '\n';
        }
        std::string Frame;
        AppendFieldFrame(Frame, State, Style);
        if (Animate) {
            // Each line clears what a longer line of the previous frame left.
            for (char Ch : Frame) {
                if (Ch == '\n')
                    Text += "\033[K";
                Text += Ch;
            }
        } else {
            Text += Frame;
        }
        Output.Text(Text);
        Text.clear();
        if (Terminal)
            Output.Flush();
        ++FramesShown;
    };
    bool FinalShown = false;
    PlayTimedGame(*S, Options.Seed, Options.CycleLimit, [&](const TGameState& State) {
        FinalShown = Every > 0 && State.CycleCount % Every == 0;
        if (FinalShown)
            ShowFrame(State);
    });
    if (!FinalShown)
        ShowFrame(*S);
    return Output.Finish();
}

// What tournament and hill share while their rounds run: a progress bar on
// stderr while it is a terminal, and Ctrl-C, which stops the rounds after
// those under way so that the result of the rounds played can be printed.
class TRoundsWatch {
  public:
    explicit TRoundsWatch(std::uint64_t Total) {
        if (isatty(STDERR_FILENO))
            Bar.emplace(stderr, Total);
    }
    std::function<void(std::uint64_t)> Progress() {
        if (!Bar)
            return {};
        return [this](std::uint64_t Done) { Bar->Show(Done); };
    }
    bool Interrupted() const { return Interrupt && Interrupt->Requested().load(); }
    // Erases the bar and gives Ctrl-C its usual effect back; says on stderr
    // how far stopped rounds got.
    void Finish(bool Stopped, std::uint64_t Played, std::uint64_t Planned) {
        if (Bar)
            Bar->Erase();
        Bar.reset();
        Interrupt.reset();
        if (Stopped)
            ReportMessage("interrupted: " + std::to_string(Played) + " of " +
                          std::to_string(Planned) + " rounds played");
    }

  private:
    std::optional<TInterruptWatch> Interrupt{std::in_place};
    std::optional<TProgressBar> Bar;
};

int TournamentCommand(const TCommandLine& Line) {
    const TGameOptions Options = ReadGameOptions(Line);
    const auto Rounds = static_cast<std::uint32_t>(
        Line.Rounds ? ReadBoundedNumber("--rounds", *Line.Rounds, 1, UINT32_MAX) : 1);
    const unsigned Jobs = ReadJobs(Line);
    RequireFileCount(Line, 2, "tournament");
    const auto Loaded = LoadedState(Options, Line.Files);
    if (!Loaded)
        return ExitFailed;
    // Ctrl-C is watched from before the seed is told, so that whoever waits
    // for the seed may stop the rounds.
    TRoundsWatch Watch(Rounds);
    AnnounceSeed(Options);

    // The games of --json follow the totals, so they are kept until the
    // end: in a log that holds little memory however many rounds there are.
    std::optional<TGameLog> Games;
    std::atomic<bool> GamesLost{false};
    std::function<void(std::uint64_t, const TRoundResult&)> KeepGame;
    if (Line.Json) {
        Games.emplace();
        KeepGame = [&](std::uint64_t, const TRoundResult& Game) {
            if (!Games->Append(Game))
                GamesLost.store(true);
        };
    }
    TTournamentResult Result;
    try {
        Result = RunRounds(*Loaded, Options.Seed, Rounds, Jobs, KeepGame, Watch.Progress(),
                           [&] { return Watch.Interrupted() || GamesLost.load(); });
    } catch (const std::bad_alloc&) {
        Watch.Finish(false, 0, 0);
        ReportMessage("not enough memory for " + std::to_string(Rounds) + " rounds on " +
                      std::to_string(UsefulJobs(Jobs, Rounds)) + " threads");
        return ExitFailed;
    }
    if (GamesLost.load()) {
        Watch.Finish(false, 0, 0);
        ReportMessage("cannot keep the games for --json: " + Games->Failure().value_or(""));
        return ExitFailed;
    }
    Watch.Finish(Result.Interrupted, Result.Rounds, Rounds);

    TOutput Output;
    std::string Text;
    if (Line.Json) {
        AppendTournamentHead(Text, Result);
        const bool Read = Games->ForEach([&](std::uint64_t r, const TRoundResult& Game) {
            AppendTournamentGame(Text, Result.BaseSeed, r, Game);
            if (Text.size() >= (1u << 16)) {
                Output.Text(Text);
                Text.clear();
            }
        });
        if (!Read) {
            Output.Finish();
            ReportMessage("cannot read back the games for --json: " +
                          Games->Failure().value_or(""));
            return ExitFailed;
        }
        AppendTournamentEnd(Text);
        Output.Line(Text);
    } else {
        AppendTournamentTable(Text, Result);
        Output.Text(Text);
    }
    const int Status = Output.Finish();
    return Status != ExitDone ? Status : Result.Interrupted ? ExitInterrupted : ExitDone;
}

int HillCommand(const TCommandLine& Line) {
    const TGameOptions Options = ReadGameOptions(Line);
    const auto Rounds = static_cast<std::uint32_t>(
        Line.Rounds ? ReadBoundedNumber("--rounds", *Line.Rounds, 1, UINT32_MAX)
                    : DefaultHillRounds);
    const unsigned Jobs = ReadJobs(Line);
    RequireFileCount(Line, 2, "hill", MaxHillPrograms);
    // Every file is read once; each pair then plays as its two programs
    // loaded into a fresh state.
    std::vector<THillEntry> Entries;
    for (const std::string& Path : Line.Files) {
        const TReadResult File = ReadProgramFile(Path);
        if (File.Error) {
            ReportFailure(Path, *File.Error);
            return ExitFailed;
        }
        Entries.push_back(MakeHillEntry(File.Text));
    }
    auto Field = std::make_unique<TGameState>();
    if (Options.Small)
        SetSmallField(*Field);
    const std::uint64_t Pairs = Entries.size() * (Entries.size() - 1) / 2;
    TRoundsWatch Watch(Pairs * Rounds);
    AnnounceSeed(Options);

    THillResult Hill;
    try {
        Hill = RunHill(Entries, *Field, Options.Seed, Rounds, Jobs, Watch.Progress(),
                       [&] { return Watch.Interrupted(); });
    } catch (const std::bad_alloc&) {
        Watch.Finish(false, 0, 0);
        ReportMessage("not enough memory for a hill on " +
                      std::to_string(UsefulJobs(Jobs, Pairs * Rounds)) + " threads");
        return ExitFailed;
    }
    Watch.Finish(Hill.Interrupted, Hill.PlayedRounds, Hill.PlannedRounds);

    TOutput Output;
    std::string Text;
    if (Line.Json) {
        AppendHillObject(Text, Hill);
        Output.Line(Text);
    } else {
        AppendHillTable(Text, Hill);
        Output.Text(Text);
    }
    const int Status = Output.Finish();
    return Status != ExitDone ? Status : Hill.Interrupted ? ExitInterrupted : ExitDone;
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
            Output.Text(Printable(Path) + ":" + std::to_string(Warning.Line) +
                        (Note ? ": note: " : ": warning: ") + Warning.Text + "\n");
            Warned = Warned || !Note;
        }
    }
    const int Status = Output.Finish();
    return Status != ExitDone ? Status : Warned ? ExitFailed : ExitDone;
}

int EvolveCommand(const TCommandLine& Line, const TEvolveLine& Evolve) {
    TEvolveRequest Request;
    auto Number = [](const char* Option, const std::optional<std::string>& Text, std::uint64_t Low,
                     std::uint64_t High) -> std::optional<std::uint64_t> {
        if (!Text)
            return std::nullopt;
        return ReadBoundedNumber(Option, *Text, Low, High);
    };
    if (const auto Seed = Number("--seed", Line.Seed, 0, UINT32_MAX))
        Request.Seed = static_cast<std::uint32_t>(*Seed);
    Request.Small = Line.Small;
    if (const auto Rounds = Number("--rounds", Line.Rounds, 1, UINT32_MAX))
        Request.Rounds = static_cast<std::uint32_t>(*Rounds);
    Request.Jobs = ReadJobs(Line);
    Request.Budget = Number("--budget", Evolve.Budget, 1, UINT64_MAX);
    if (const auto Generations = Number("--generations", Evolve.Generations, 1, INT32_MAX))
        Request.Generations = static_cast<std::uint32_t>(*Generations);
    auto Small = [&](const char* Option, const std::optional<std::string>& Text, int Low,
                     int High) -> std::optional<int> {
        if (const auto Value = Number(Option, Text, static_cast<std::uint64_t>(Low),
                                      static_cast<std::uint64_t>(High)))
            return static_cast<int>(*Value);
        return std::nullopt;
    };
    Request.Islands = Small("--islands", Evolve.Islands, 1, MaxIslands);
    Request.Population = Small("--population", Evolve.Population, 2, MaxPopulation);
    Request.Elite = Small("--elite", Evolve.Elite, 0, MaxPopulation - 1);
    Request.Migrants = Small("--migrants", Evolve.Migrants, 0, MaxPopulation - 1);
    if (const auto Migration = Number("--migration", Evolve.Migration, 1, INT32_MAX))
        Request.Migration = static_cast<std::uint32_t>(*Migration);
    Request.Island = Small("--island", Evolve.Island, 1, MaxIslands);
    if (const auto Epoch = Number("--epoch", Evolve.Epoch, 1, INT32_MAX))
        Request.Epoch = static_cast<std::uint32_t>(*Epoch);
    Request.Name = Evolve.Name;
    Request.From = Evolve.From;
    Request.Opponents = Line.Files;
    Request.Out = Line.Out;
    Request.Resume = Evolve.Resume;
    Request.Prepare = Evolve.Prepare;
    if (const auto Error = EvolveUsageError(Request))
        throw TUsageError{*Error};
    return RunEvolve(Request);
}

// The name of frame n: DIR/frame-000000.png, DIR/frame-000001.png, ...
std::string FrameName(const std::string& Folder, int Frame) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "frame-%06d.png", Frame);
    return (std::filesystem::path(Folder) / Name).string();
}

// Whether Name is one that --frames writes: frame-, six or more digits, .png.
bool IsFrameName(const std::string& Name) {
    constexpr std::string_view Head = "frame-", Tail = ".png";
    if (Name.size() < Head.size() + 6 + Tail.size() || !Name.starts_with(Head) ||
        !Name.ends_with(Tail))
        return false;
    return std::all_of(Name.begin() + Head.size(), Name.end() - Tail.size(),
                       [](char Ch) { return Ch >= '0' && Ch <= '9'; });
}

// A command never writes over one of its own program files, whatever name
// (a link, another path to the same file) the output is given: the files
// are compared as files, by device and inode.
void RefuseOverwritingInputs(const TCommandLine& Line) {
    auto Refuse = [&](const std::string& Option, const std::string& Target) {
        for (const std::string& File : Line.Files)
            if (SameFile(Target, File))
                throw TUsageError{Option + " " + Target + " is the program file " + File +
                                  ", which it would overwrite"};
    };
    if (Line.Out)
        Refuse("--out", *Line.Out);
    if (Line.Frames) {
        std::error_code Error;
        for (const auto& Entry : std::filesystem::directory_iterator(*Line.Frames, Error))
            if (IsFrameName(Entry.path().filename().string()))
                Refuse("--frames", Entry.path().string());
    }
}

int RenderCommand(const TCommandLine& Line) {
    const TGameOptions Options = ReadGameOptions(Line);
    if (Line.Cycles && (Line.Idle || Line.Tournament))
        throw TUsageError{
            "--cycles applies only to a rendered game, not to --idle or --tournament"};
    if (Line.Frames && (Line.Idle || Line.Tournament))
        throw TUsageError{
            "--frames applies only to a rendered game, not to --idle or --tournament"};
    if (Line.Every && !Line.Frames)
        throw TUsageError{"--every applies only to --frames"};
    const std::int32_t Every = Line.Every ? ReadEvery(Line) : 1;
    if (!Line.Out && !Line.Frames)
        throw TUsageError{"--out is required (or --frames for a game's pictures)"};
    RequireFileCount(Line, Line.Idle ? 0 : Line.Tournament ? 2 : 1, "render");
    RefuseOverwritingInputs(Line);
    if (!RenderAvailable()) {
        ReportMessage("render: this build of the tool has no drawing (built without Qt)");
        return ExitFailed;
    }
    const auto S = LoadedState(Options, Line.Files);
    if (!S)
        return ExitFailed;
    if (Line.Frames) {
        std::error_code Error;
        std::filesystem::create_directories(*Line.Frames, Error);
        if (Error) {
            ReportFailure(*Line.Frames, Error.message());
            return ExitFailed;
        }
    }

    TPictureWriter Writer;
    // After a tournament the window shows the picture drawn at its end, with
    // the cycles it reached, for as long as its result panel is up.
    std::optional<TTournamentOutcome> Tournament;
    std::optional<std::string> Failure;
    std::string FailedPath;
    auto Write = [&](const TGameState& State, const std::string& Path) {
        if (Failure)
            return;
        Failure = Writer.Write(State, Path, Tournament);
        if (Failure)
            FailedPath = Path;
    };
    if (Line.Tournament) {
        AnnounceSeed(Options);
        Tournament.emplace();
        PlayTournament(*S, Options.Seed, &*Tournament);
    } else if (!Line.Idle) {
        AnnounceSeed(Options);
        // The frames follow the rule of run --every: the picture after every
        // Every-th cycle, then the final one unless it is the last written.
        int Frame = 0;
        bool FinalWritten = false;
        PlayTimedGame(*S, Options.Seed, Options.CycleLimit, [&](const TGameState& State) {
            FinalWritten = Line.Frames && State.CycleCount % Every == 0;
            if (FinalWritten)
                Write(State, FrameName(*Line.Frames, Frame++));
        });
        if (Line.Frames && !FinalWritten)
            Write(*S, FrameName(*Line.Frames, Frame));
    }
    if (Line.Out)
        Write(*S, *Line.Out);
    if (Failure) {
        ReportFailure(FailedPath, *Failure);
        return ExitFailed;
    }
    return ExitDone;
}

// The usage lines of the commands, in the order of Commands.
constexpr const char* CommandNames[] = {"run",  "trace", "show",   "tournament",
                                        "hill", "check", "render", "evolve"};
constexpr int CommandCount = static_cast<int>(std::size(CommandNames));
constexpr const char* CommandUsage[CommandCount] = {
    "kvirlan-arena run [--seed N] [--small] [--cycles N] [--every K] FILE...",
    "kvirlan-arena trace [--seed N] [--small] [--cycles N] [--from C] [--only K] FILE...",
    "kvirlan-arena show [--seed N] [--small] [--cycles N] [--every K] FILE...",
    "kvirlan-arena tournament [--seed N] [--small] [--rounds R] [--jobs J] [--json] FILE...",
    "kvirlan-arena hill [--seed N] [--small] [--rounds R] [--jobs J] [--json] FILE...",
    "kvirlan-arena check FILE...",
    "kvirlan-arena render [--seed N] [--small] [--cycles N] [--idle | --tournament] --out PNG "
    "[FILE...]\n"
    "       kvirlan-arena render [--seed N] [--small] [--cycles N] --frames DIR [--every K] "
    "[--out PNG] FILE...",
    "kvirlan-arena evolve [--seed N] [--small] [--rounds R] [--jobs J] [--budget ROUNDS] "
    "[--generations G] [--islands N] [--population P] [--elite E] [--migrants M] "
    "[--migration G] [--from FILE]... [--name NAME] [--prepare] --out DIR OPPONENT...\n"
    "       kvirlan-arena evolve --resume DIR [--jobs J] [--budget ROUNDS] [--generations G]\n"
    "       kvirlan-arena evolve --resume DIR --island I --epoch E [--jobs J]",
};

// The commands listed after a command line that names none: those that
// play, check and draw games. evolve, which breeds programs, shows its usage
// when it is the command given, and --help lists it with the others.
constexpr int GameCommandCount = 7;

// The message, then the usage of the command given (of the game commands,
// when none was).
int ReportUsageError(const std::string& Message, int Command) {
    ReportMessage(Message);
    for (int c = 0; c < CommandCount; ++c)
        if ((Command < 0 && c < GameCommandCount) || c == Command)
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

// The tool's rules for writing options, which the option parser alone does
// not keep: it reads "--seed=" as "--seed" followed by the next argument,
// "--small=0" as switching --small off, and takes a switch given twice. Here
// a value is never empty, a switch takes none, and no option may be given
// twice. The rules are read from the command's own options, so they hold
// for every option of every command. Arguments from First on are checked,
// up to a "--" (after which everything is a file); what is no option of the
// command is left to the parser to refuse.
void CheckOptionWriting(const CLI::App& Command, int First, int argc, char** argv) {
    std::vector<const CLI::Option*> Given;
    for (int i = First; i < argc; ++i) {
        const std::string_view Arg = argv[i];
        if (Arg == "--")
            return;
        if (!Arg.starts_with("--"))
            continue;
        const std::size_t Equals = Arg.find('=');
        const std::string Name(Arg.substr(0, Equals));
        const CLI::Option* Option = Command.get_option_no_throw(Name);
        if (!Option || Option == Command.get_help_ptr())
            continue;
        if (Option->get_expected_max() == 0) {
            if (Equals != std::string_view::npos)
                throw TUsageError{Name + " takes no value"};
        } else if (Equals != std::string_view::npos) {
            if (Equals + 1 == Arg.size())
                throw TUsageError{Name + " needs a value after \"=\""};
        } else if (i + 1 < argc) {
            // The value is the next argument, unless that is an option,
            // which leaves this one without its value for the parser to say.
            const std::string_view Value = argv[i + 1];
            if (Value.empty())
                throw TUsageError{Name + " needs a value"};
            if (!Value.starts_with("--"))
                ++i;
        }
        // An option that may stand several times (evolve's --from) gathers
        // its values.
        if (Option->get_multi_option_policy() != CLI::MultiOptionPolicy::TakeAll &&
            std::find(Given.begin(), Given.end(), Option) != Given.end())
            throw TUsageError{Name + " is given twice"};
        Given.push_back(Option);
    }
}

void AddFiles(CLI::App& Command, TCommandLine& Line, const std::string& What) {
    Command.add_option("FILE", Line.Files, What)->type_name("FILE");
}

// What the commands that play one timer-driven game and tell it (run,
// trace, show) share beyond the seed and the field: the cycle limit and how
// their files are loaded.
constexpr const char* PlayedFiles = "Program files (.prg), loaded into slots 1, 2, ... (1 to 15)";
void AddCycles(CLI::App& Command, TCommandLine& Line) {
    Command.add_option("--cycles", Line.Cycles, "Stop after N cycles at most (default 50000)")
        ->type_name("N");
}

} // namespace

int ArenaMain(int argc, char** argv) {
    CLI::App App{"Runs Kvirlan games, traces, tournaments, hills, program checks and pictures "
                 "without a window.",
                 ToolName};
    App.require_subcommand(1);
    App.set_version_flag("--version", std::string(ToolName) + " " + KVIRLAN_VERSION);
    TCommandLine Line;

    CLI::App* Run = App.add_subcommand(
        "run", "Play a timer-driven game and print its state as JSON (one line, or one per K "
               "cycles with --every)");
    AddSeedAndField(*Run, Line);
    AddCycles(*Run, Line);
    Run->add_option("--every", Line.Every, "Print the state after every K-th cycle too")
        ->type_name("K");
    AddFiles(*Run, Line, PlayedFiles);

    CLI::App* Trace = App.add_subcommand(
        "trace", "Play a timer-driven game and tell every instruction executed, with its effect");
    AddSeedAndField(*Trace, Line);
    AddCycles(*Trace, Line);
    Trace->add_option("--from", Line.From, "Tell the cycles from C on (default 1)")->type_name("C");
    Trace->add_option("--only", Line.Only, "Tell only the processes of program K (its slot)")
        ->type_name("K");
    AddFiles(*Trace, Line, PlayedFiles);

    CLI::App* Show = App.add_subcommand(
        "show", "Play a timer-driven game and show the field and the scoreboard in the terminal");
    AddSeedAndField(*Show, Line);
    AddCycles(*Show, Line);
    Show->add_option("--every", Line.Every,
                     "Show the field after every K-th cycle too (an animation on a terminal)")
        ->type_name("K");
    AddFiles(*Show, Line, PlayedFiles);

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

    CLI::App* Hill = App.add_subcommand(
        "hill", "Play every pair of programs against each other and rank them by points");
    AddSeedAndField(*Hill, Line);
    Hill->add_option("--rounds", Line.Rounds, "Rounds per pair (default 10)")->type_name("R");
    Hill->add_option("--jobs", Line.Jobs,
                     "Threads to play the rounds on (default: the number of cores)")
        ->type_name("J");
    Hill->add_flag("--json", Line.Json, "Print the result as one line of JSON");
    AddFiles(*Hill, Line, "Program files (.prg), 2 to 50; the same file may stand twice");

    CLI::App* Check = App.add_subcommand(
        "check", "Warn about lines that would stall a process and other mistakes");
    AddFiles(*Check, Line, "Program files (.prg) to check");

    CLI::App* Render = App.add_subcommand(
        "render", "Draw the window picture of a game into a PNG file, or one per K cycles");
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
    Render->add_option("--out", Line.Out, "The PNG file to write")->type_name("PNG");
    Render
        ->add_option("--frames", Line.Frames,
                     "Write the picture after every K-th cycle into DIR/frame-000000.png, ...")
        ->type_name("DIR");
    Render->add_option("--every", Line.Every, "With --frames: a picture every K cycles (default 1)")
        ->type_name("K");
    AddFiles(*Render, Line, "Program files (.prg), loaded into slots 1, 2, ... (0 to 15)");

    TEvolveLine EvolveLine;
    CLI::App* Evolve = App.add_subcommand(
        "evolve", "Breed programs that beat the opponents, by mutation and selection, into DIR");
    Evolve
        ->add_option("--seed", Line.Seed,
                     "The run's seed, 0..4294967295, from which all its choices and rounds follow "
                     "(default: from the clock)")
        ->type_name("N");
    Evolve->add_flag("--small", Line.Small,
                     "Play on the small field (20 x 20) instead of the large");
    Evolve
        ->add_option("--rounds", Line.Rounds,
                     "Rounds against each opponent in one evaluation (default 20)")
        ->type_name("R");
    Evolve
        ->add_option("--jobs", Line.Jobs,
                     "Threads to play the rounds on (default: the number of cores)")
        ->type_name("J");
    Evolve
        ->add_option("--budget", EvolveLine.Budget,
                     "Play at most this many rounds in all (default 1000000 when --generations "
                     "is not given)")
        ->type_name("ROUNDS");
    Evolve->add_option("--generations", EvolveLine.Generations, "Play at most G generations")
        ->type_name("G");
    Evolve->add_option("--islands", EvolveLine.Islands, "Populations that evolve apart (default 4)")
        ->type_name("N");
    Evolve
        ->add_option("--population", EvolveLine.Population, "Programs on each island (default 16)")
        ->type_name("P");
    Evolve
        ->add_option("--elite", EvolveLine.Elite,
                     "The best programs of an island that stay unchanged (default 2)")
        ->type_name("E");
    Evolve
        ->add_option("--migrants", EvolveLine.Migrants,
                     "The best programs that move to the next island after each epoch (default 1)")
        ->type_name("M");
    Evolve
        ->add_option("--migration", EvolveLine.Migration,
                     "Generations in an epoch, between two migrations (default 10)")
        ->type_name("G");
    Evolve
        ->add_option("--from", EvolveLine.From,
                     "Start from this program instead of random ones (may be given again)")
        ->type_name("FILE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    Evolve->add_option("--name", EvolveLine.Name, "The champion's name (default: its own)")
        ->type_name("NAME");
    Evolve->add_option("--out", Line.Out, "The folder of a new run")->type_name("DIR");
    Evolve->add_option("--resume", EvolveLine.Resume, "Go on with the run in DIR")
        ->type_name("DIR");
    Evolve->add_flag("--prepare", EvolveLine.Prepare,
                     "Set up the run in DIR for tasks (--island, --epoch) and play nothing");
    Evolve->add_option("--island", EvolveLine.Island, "With --resume: play island I's epoch E")
        ->type_name("I");
    Evolve->add_option("--epoch", EvolveLine.Epoch, "With --resume and --island: the epoch")
        ->type_name("E");
    AddFiles(*Evolve, Line,
             "Opponent program files (.prg), 1 to 50; the same file may stand twice");

    const CLI::App* Commands[CommandCount] = {Run,  Trace, Show,   Tournament,
                                              Hill, Check, Render, Evolve};
    auto CommandGiven = [&] {
        for (int c = 0; c < CommandCount; ++c)
            if (Commands[c]->parsed())
                return c;
        return -1;
    };
    if (argc > 1 && argv[1][0] != '-' &&
        std::none_of(std::begin(CommandNames), std::end(CommandNames),
                     [&](const char* Name) { return std::string_view(Name) == argv[1]; }))
        return ReportUsageError(std::string("unknown command \"") + argv[1] + "\"", -1);
    try {
        for (int c = 0; c < CommandCount; ++c)
            if (argc > 1 && std::string_view(CommandNames[c]) == argv[1])
                CheckOptionWriting(*Commands[c], 2, argc, argv);
        App.parse(argc, argv);
        switch (CommandGiven()) {
        case 0:
            return RunCommand(Line);
        case 1:
            return TraceCommand(Line);
        case 2:
            return ShowCommand(Line);
        case 3:
            return TournamentCommand(Line);
        case 4:
            return HillCommand(Line);
        case 5:
            return CheckCommand(Line);
        case 7:
            return EvolveCommand(Line, EvolveLine);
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
        for (int c = 0; c < CommandCount && Command < 0 && argc > 1; ++c)
            if (std::string_view(CommandNames[c]) == argv[1])
                Command = c;
        return ReportUsageError(Error.Message, Command);
    }
}

} // namespace kvirlan

int main(int argc, char** argv) {
    return kvirlan::ArenaMain(argc, argv);
}
