/*
 * Turns the options of evolve into a request, refuses combinations that do not fit, and then sets
 * up a new run's folder or goes on with a run from its folder. DefineEvolve declares the options
 * and hands back a closure that calls EvolveCommand, which checks the request and chooses between
 * NewRun and ResumeRun. Both build their run with Loaded; from there it is played in this process,
 * played as one island's epoch, or just left prepared. The folder's record and program copies are
 * what a resume plays, so options given again are compared with them and do not replace them,
 * apart from the limits. A TRefusal ends as ExitUsage and a TFileFailure as ExitFailed within this
 * code, while a TUsageError leaves it for the caller.
 */
#include "cli/evolve.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arena/files.h"
#include "arena/text.h"
#include "cli/exit.h"
#include "cli/interrupt.h"
#include "cli/message.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/stdout.h"
#include "engine/filereader.h"
#include "engine/random.h"
#include "evolve/folder.h"
#include "evolve/population.h"
#include "evolve/run.h"
#include "hill/client.h"
#include "hill/ladder.h"

namespace kvirlan {

namespace {

// The options of evolve as written; the numbers are read by the body.
struct TEvolveOptions {
    // GivenNumber turns these into optionals, so "not given" stays apart from a given value that
    // equals the default; a resume depends on that difference to know what to compare.
    TNumberOption Seed, Rounds, Jobs, Budget, Generations, Islands, Population, Elite, Migrants,
        Migration, Island, Epoch, HallSize, Immigrants;
    bool Small = false, Prepare = false, Coevolve = false, Race = false, Map = false,
         Maximin = false;
    // Hill and Submit take a URL and a name as a list of two; EvolveCommand treats a list of
    // another length as the option not given.
    std::vector<std::string> From, Opponents, Hill, Submit;
    std::optional<std::string> Name, Out, Resume, TokenFile;
};

// What the command line asks for, its numbers read; an option not given is
// empty.
struct TEvolveRequest {
    std::optional<std::uint32_t> Seed;
    bool Small = false;
    std::optional<std::uint32_t> Rounds;
    // No optional, since ReadJobs settles the number. CompareWithRun leaves it out and NewRun does
    // not record it, so a run may be resumed on another number of threads.
    unsigned Jobs = 1;
    // Budget and Generations may both be given, or neither; a new run with neither gets
    // DefaultBudget as its limit.
    std::optional<std::uint64_t> Budget;
    std::optional<std::uint32_t> Generations;
    std::optional<int> Islands, Population, Elite, Migrants;
    // Must stay empty when not given: the default depends on Coevolve, and MigrationOf picks it.
    std::optional<std::uint32_t> Migration;
    bool Coevolve = false, Race = false, Map = false, Maximin = false;
    // For a new run HallSize needs Coevolve beside it; with Resume it may stand alone, to be
    // compared with the run's.
    std::optional<int> HallSize, Immigrants;
    std::optional<std::string> Name;
    std::vector<std::string> From;
    std::vector<std::string> Opponents;
    std::optional<std::string> Out, Resume;
    // Counts from 1, as Epoch does. The two are given together or not at all, and they turn a
    // resume into the playing of a single task.
    std::optional<int> Island;
    std::optional<std::uint32_t> Epoch;
    bool Prepare = false;
    // --hill URL NAME and --submit URL NAME: a server and a hill's name;
    // --token-file FILE, the author's token for --submit.
    struct THillOption {
        std::string Url, Name;
    };
    std::optional<THillOption> Hill, Submit;
    std::optional<std::string> TokenFile;
};

// The settings of a new run where no option says otherwise.
const TEvolveSettings Defaults;
// An arms race's hall, and its epochs: a champion joins the hall after
// every epoch, so they are shorter than without one, for the hall to grow
// within a run of the default budget.
constexpr int DefaultHallSize = 5;
// Holds just where --migration is not given: MigrationOf prefers the user's number even in an arms
// race.
constexpr std::uint32_t DefaultCoevolveMigration = 4;

// A refusal that is no usage error of the command line but of what it
// names: a folder that holds something else, a resume whose options are
// not the run's. Exit status 2, no usage printed.
struct TRefusal {
    // NewRun prints this as it stands, so its refusals name --out themselves; ResumeRun puts
    // "--resume DIR: " in front, so the ones thrown for it must not name the folder again.
    std::string Message;
};

// The refusal of a folder that another process works in, after its name.
constexpr const char* InUse =
    ": another kvirlan-arena is working on this run: wait until it ends, or stop it";

// A program file given on the command line or kept in the run's folder:
// its bytes, and its text as the loader reads them.
struct TInputProgram {
    // The bytes go into the run's copy and its digest, the text into play and comparison; both are
    // kept because the text is a split form of the file.
    std::string Bytes;
    TProgramText Text;
};

// Reads a program file once, as the loader does and with the loader's
// messages, keeping its bytes for the run's copy: the copy and the text the
// run plays are the same file's, whatever happens to it meanwhile.
std::optional<TInputProgram> ReadInput(const std::string& Path) {
    TInputProgram Program;
    std::optional<std::string> Error;
    try {
        // Appending works whether the bytes come in one piece or in several.
        Error = ReadRegularFile(Path, MaxProgramFileSize, [&](std::string_view Bytes) {
            Program.Bytes += Bytes;
            return true;
        });
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to stand first; the system's
        // text for ENOMEM tells the user more than the exception's own what().
        Error = std::string("Read error: ") + std::strerror(ENOMEM);
    } catch (const std::exception& E) {
        Error = std::string("Read error: ") + E.what();
    }
    if (Error) {
        // The failure is told here, so callers just pass on an exit status or an empty
        // TFileFailure; a second message from them would report the same file twice.
        ReportFailure(Path, *Error);
        return std::nullopt;
    }
    Program.Text = SplitProgramText(Program.Bytes);
    return Program;
}

// Keeps the order given and a file given twice stays twice, since a program's place decides the
// name of its copy. The first unreadable file ends the reading with nullopt, while an empty list
// gives an empty vector, which is no failure.
std::optional<std::vector<TInputProgram>> ReadInputs(const std::vector<std::string>& Paths) {
    std::vector<TInputProgram> Programs;
    for (const std::string& Path : Paths) {
        auto Program = ReadInput(Path);
        if (!Program)
            return std::nullopt;
        Programs.push_back(std::move(*Program));
    }
    return Programs;
}

// Compares the split texts and not the bytes, so a file counts as the run's own when its name line
// and its lines agree, even if the bytes around them differ.
bool SameProgram(const TProgramText& A, const TProgramText& B) {
    return A.NameLine == B.NameLine && A.Lines == B.Lines;
}

// For 1 it gives "1 island", for 0 and for 3 "0 islands" and "3 islands".
std::string Count(std::uint64_t N, const char* One, const char* Many) {
    return std::to_string(N) + " " + (N == 1 ? One : Many);
}

TLoadedRun Loaded(const std::string& Folder, const TRunRecord& Record,
                  const std::vector<TInputProgram>& Opponents,
                  const std::vector<TInputProgram>& From) {
    // A new run and a resumed one both pass through here, so that their genomes, round counts and
    // digest are worked out alike from the same record and programs.
    TLoadedRun Run;
    Run.Folder = Folder;
    Run.Record = Record;
    Run.Settings = Record.Settings;
    // Must be set before GenerationRounds below, whose product of islands, programs, opponents and
    // rounds takes the opponents from the settings.
    Run.Settings.Opponents = static_cast<int>(Opponents.size());
    for (const TInputProgram& Program : From)
        Run.Settings.From.push_back(GenomeFromText(Program.Text));
    for (const TInputProgram& Program : Opponents)
        Run.OpponentTexts.push_back(Program.Text);
    Run.RoundsPerGeneration = GenerationRounds(Run.Settings);
    // Worked out from the record's limits, so a resume has to raise those in the record before it
    // calls this function.
    Run.Generations = PlannedGenerations(Record);
    std::vector<std::string> OpponentBytes, FromBytes;
    for (const TInputProgram& Program : Opponents)
        OpponentBytes.push_back(Program.Bytes);
    for (const TInputProgram& Program : From)
        FromBytes.push_back(Program.Bytes);
    // The digest takes the raw bytes in list order. NewRun numbers its copies in that order and
    // ResumeRun reads them back by number, which keeps the lists the same for both.
    Run.Digest = RunDigest(Record, OpponentBytes, FromBytes);
    return Run;
}

std::string FieldName(const TEvolveSettings& Settings) {
    return Settings.Small ? "small field" : "large field";
}

void AppendSummary(std::string& Out, const TEvolution& E, bool Interrupted) {
    const TEvolveSettings& S = E.Run().Settings;
    const TCheckpoint& State = E.State();
    // With --race the line shows two counts, the rounds the run has counted and those really
    // played, because an evaluation may be stopped before its end.
    Out += "Evolve: generation " + std::to_string(State.Generation) + " of " +
           std::to_string(E.Run().Generations) + (Interrupted ? " (interrupted)" : "") + ", " +
           std::to_string(State.Rounds) + " rounds" +
           (S.Race ? " (" + std::to_string(State.RoundsPlayed) + " played)" : "") + ", base seed " +
           std::to_string(S.Seed) + ", " + std::to_string(S.Islands) +
           (S.Islands == 1 ? " island of " : " islands of ") + std::to_string(S.Population) +
           " programs, " + FieldName(S) + "\n";
    // A run stopped early can have a generation count and no champion yet; the program's line and
    // the path of its file are then left out.
    if (!State.Champion) {
        Out += "champion: none yet\n";
        return;
    }
    const TChampion& C = *State.Champion;
    const TTally Total = TotalTally(C.Member);
    // A name given with --name goes before the program's own. The rounds are multiplied in 64 bits
    // because 32 would not hold them: 100,000,000 rounds against 50 opponents make 5,000,000,000,
    // above 4,294,967,295.
    Out += "champion: " + PrintableName(E.Run().Record.Name.value_or(MemberName(C.Member))) +
           " (program " + std::to_string(C.Member.Id) + ", generation " +
           std::to_string(C.Generation) + ", island " + std::to_string(C.Island) + "): score " +
           std::to_string(C.Member.Score) + " of " + std::to_string(MaxScore(S)) + " in " +
           std::to_string(S.Rounds * static_cast<std::uint64_t>(EvaluatedOpponents(S))) +
           " rounds: " + std::to_string(Total.Wins) + " won in " + std::to_string(Total.WinCycles) +
           " cycles, " + std::to_string(Total.Draws) + " drawn, " + std::to_string(Total.Losses) +
           " lost\n";
    Out += Printable(E.Path(run_files::Champion)) + "\n";
}

// Takes twice the median, so that a middle between two scores stays a whole number: 7 gives "3.5"
// and 8 gives "4".
std::string Median(std::uint64_t Twice) {
    return std::to_string(Twice / 2) + (Twice % 2 ? ".5" : "");
}

// A line per generation on stderr while it is no terminal (a batch job, a
// log file), where no progress bar is shown: how far the run is, how it
// scores and how long the rest takes at the speed of this process so far.
class TGenerationReport {
  public:
    // The clock starts here, so the report is to be made just before the rounds begin; time spent
    // earlier would lower the speed it tells.
    TGenerationReport(const TEvolution& Run, std::uint64_t Rounds)
        : E(Run), On(isatty(STDERR_FILENO) != 1), Planned(Rounds), Start(Clock::now()) {}

    // After a generation; Played is the rounds this process has played or
    // taken from the tasks' files so far, Taken those taken.
    void Tell(std::uint64_t Played, std::uint64_t Taken) const {
        const TCheckpoint& State = E.State();
        // Also guards the code below: Series.back() on an empty series and an empty Champion must
        // not be read.
        if (!On || State.Series.empty() || !State.Champion)
            return;
        const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
        // Rounds taken from the tasks' files cost no playing time here and would make the speed
        // look too high, so they are left out of the rate.
        const std::uint64_t OwnRounds = Played - Taken;
        std::string Line =
            "evolve: generation " + std::to_string(State.Generation) + " of " +
            std::to_string(E.Run().Generations) + ", " + std::to_string(State.Rounds) +
            " rounds, best " + std::to_string(State.Series.back().first) + ", median " +
            Median(State.Series.back().second) + ", champion " +
            PrintableName(E.Run().Record.Name.value_or(MemberName(State.Champion->Member))) + " " +
            std::to_string(State.Champion->Member.Score) + " of " +
            std::to_string(MaxScore(E.Run().Settings));
        // Without rounds of its own or without time passed there is no speed to divide by, and the
        // line ends after the score. Example: 1000 played, 400 of them taken, in 60 s give 600 /
        // 60 = 10 rounds/s; with 4000 planned, the 3000 left take 300 s.
        if (OwnRounds > 0 && Seconds > 0) {
            const double Rate = static_cast<double>(OwnRounds) / Seconds;
            // Adding 0.5 before the cast rounds to the nearest whole number. The subtraction is
            // unsigned, so Played beyond Planned has to count as 0 left, or it would wrap to a
            // huge time.
            Line +=
                ", " + std::to_string(static_cast<std::uint64_t>(Rate + 0.5)) + " rounds/s, " +
                TimeLeftText(static_cast<std::uint64_t>(
                    static_cast<double>(Planned > Played ? Planned - Played : 0) / Rate + 0.5)) +
                " left";
        }
        std::fputs((Line + "\n").c_str(), stderr);
        // Flushed after each generation so that whoever follows the log file sees the line at
        // once.
        std::fflush(stderr);
    }

  private:
    using Clock = std::chrono::steady_clock;
    // A reference, so the evolution must outlive the report; PlayRun declares it first for that
    // reason too.
    const TEvolution& E;
    bool On;
    // The rounds from where this process started to the planned end, not those of the whole run,
    // to match the Played that Tell is given.
    std::uint64_t Planned;
    Clock::time_point Start;
};

// Plays the run on to its last generation in this process. The run's seed
// is told on stderr once the rounds begin when Game says it came from the
// clock. Ctrl-C stops it: the rounds under way end, the checkpoint keeps
// the evaluations complete, and the summary is printed. Returns the exit
// status: 0 done, 1 a file of the run could not be read or written, 130
// stopped by Ctrl-C.
int PlayRun(const TLoadedRun& Run, const TGameSetting& Game, unsigned Jobs) {
    TEvolution E(Run);
    try {
        // Has to succeed before the state is looked at; a file failure ends here, before a round
        // is played.
        E.Open();
    } catch (const TFileFailure& Failure) {
        ReportFailure(Failure.Path, Failure.Reason);
        return ExitFailed;
    }
    // Read after Open, so that the plan starts from the generation the run stands at: at 30 of 100
    // generations, 70 are left to play.
    const std::uint32_t Start = E.State().Generation;
    // A run already at its last generation plans 0 rounds; without the test the unsigned
    // difference could wrap. The product is taken in 64 bits, and TotalTooLarge has refused a run
    // limited by generations alone whose total would not fit.
    const std::uint64_t Planned =
        Start < Run.Generations ? (Run.Generations - Start) * Run.RoundsPerGeneration : 0;
    bool Stopped = false;
    const TGenerationReport Report(E, Planned);
    auto Play = [&](const TRoundsControl& Control) {
        // PlayOn calls back with the rounds played and taken so far, which becomes the line per
        // generation on stderr.
        TRoundsPlayed Rounds =
            E.PlayOn(Control, Jobs, [&](std::uint64_t Played, std::uint64_t Taken) {
                Report.Tell(Played, Taken);
            });
        if (Rounds.Interruption) {
            // Print reads this flag through its reference to mark the summary "(interrupted)", so
            // the rounds must have ended before the summary is made.
            Stopped = true;
            // Adds the way to go on to the reason, so that the message about the interruption
            // names the command that continues this very folder.
            Rounds.Interruption = " " + *Rounds.Interruption + "; 'kvirlan-arena evolve --resume " +
                                  Run.Folder + "' goes on";
        }
        return Rounds;
    };
    auto Print = [&](TOutput& Output) -> std::optional<std::string> {
        std::string Text;
        AppendSummary(Text, E, Stopped);
        Output.Text(Text);
        return std::nullopt;
    };
    return PlayRoundsCommand(Game, Planned, Jobs, "the evolution", Play, Print);
}

// Plays one island's epoch alone and writes its island file, from the
// island files of the epoch before. Returns the exit status as PlayRun.
int PlayIslandEpoch(const TLoadedRun& Run, int Island, std::uint32_t Epoch, unsigned Jobs) {
    // The task works on one island and one epoch, so several processes may do this side by side in
    // the same folder; no lock is held for it.
    TIslandTask Task(Run, Island, Epoch);
    try {
        Task.Open();
    } catch (const TFileFailure& Failure) {
        ReportFailure(Failure.Path, Failure.Reason);
        return ExitFailed;
    }
    auto Play = [&](const TRoundsControl& Control) {
        // An interrupted epoch leaves no checkpoint, unlike PlayRun's: the text set below has to
        // say that the task starts over.
        TRoundsPlayed Rounds = Task.Play(Control, Jobs);
        if (Rounds.Interruption)
            Rounds.Interruption = ": island " + std::to_string(Island) + "'s epoch " +
                                  std::to_string(Epoch) + " stopped " + *Rounds.Interruption +
                                  "; nothing written, the task starts again from the epoch's "
                                  "start";
        return Rounds;
    };
    auto Print = [&](TOutput& Output) -> std::optional<std::string> {
        const TIslandEpoch& Result = Task.Played();
        // An epoch that did not end has no population, and there is nothing to tell; the test must
        // come before Generations.back(), which needs at least one record.
        if (Result.Population.empty())
            return std::nullopt;
        // The score shown is that of the epoch's last generation, not the best one met on the way.
        const TGenerationRecord& End = Result.Generations.back();
        Output.Text("Island " + std::to_string(Island) + ", epoch " + std::to_string(Epoch) +
                    ": generations " + std::to_string(Task.FirstGeneration()) + " to " +
                    std::to_string(Task.LastGeneration()) + ", best score " +
                    std::to_string(End.Best.Score) + " of " +
                    std::to_string(MaxScore(Run.Settings)) + " (program " +
                    std::to_string(End.Best.Id) + ")\n" + Printable(Task.FilePath()) + "\n");
        return std::nullopt;
    };
    return PlayRoundsCommand(TGameSetting{}, Task.PlannedRounds(), Jobs, "the island's epoch", Play,
                             Print);
}

// The run's elite and migrants where not given: the defaults, as far as
// they leave a place for a child.
int EliteOf(const TEvolveRequest& Request, int Population) {
    // The default is cut to fit, so a small --population alone is no error: with 4 programs it is
    // at most 3. A number given with --elite passes uncut, for EvolveUsageError to refuse if it is
    // too large.
    return Request.Elite.value_or(std::min(Defaults.Elite, Population - 1));
}
int MigrantsOf(const TEvolveRequest& Request, int Population, int Elite) {
    // The elite must be settled first, for the cut depends on it: 10 programs with an elite of 4
    // leave at most 5 default migrants. An elite over the limit would make this negative, which is
    // why EvolveUsageError checks the elite before it calls this.
    return Request.Migrants.value_or(std::min(Defaults.Migrants, Population - 1 - Elite));
}

std::uint32_t MigrationOf(const TEvolveRequest& Request) {
    // Both the usage check's caller and the record want the same rule, so the choice between the
    // two defaults is made in this one place.
    return Request.Migration.value_or(Request.Coevolve ? DefaultCoevolveMigration
                                                       : Defaults.Migration);
}
int HallSizeOf(const TEvolveRequest& Request) {
    // 0 is how the settings say that there is no arms race; CompareWithRun reads it that way. A
    // size given without --coevolve has no effect here.
    return Request.Coevolve ? Request.HallSize.value_or(DefaultHallSize) : 0;
}

// Declared ahead because NewRun calls it a second time, once the hill's member count is known. The
// default for Members stands here and cannot be repeated at the definition.
std::optional<std::string> EvolveUsageError(const TEvolveRequest& Request,
                                            std::optional<std::size_t> Members = std::nullopt);

// "--hill URL NAME" as given, for the messages about it.
std::string HillShown(const char* Option, const TEvolveRequest::THillOption& Hill) {
    return std::string(Option) + " " + Hill.Url + " " + Hill.Name;
}

// The address that gives a hill's program's bytes, which names where an
// opponent downloaded from a hill came from.
std::string ProgramUrl(const std::string& Server, const std::string& Sha256) {
    // One closing slash is dropped, so a server given with or without it leads to the same address
    // and no double slash appears.
    const std::string Base = Server.ends_with("/") ? Server.substr(0, Server.size() - 1) : Server;
    return Base + "/api/v1/programs/" + Sha256 + "?raw=1";
}

int NewRun(const TEvolveRequest& Request) {
    namespace fs = std::filesystem;
    const std::string& Dir = *Request.Out;
    // Every program is read into memory before the folder is touched, so an unreadable file leaves
    // an earlier run in that folder as it was.
    auto Opponents = ReadInputs(Request.Opponents);
    if (!Opponents)
        return ExitFailed;
    const auto From = ReadInputs(Request.From);
    if (!From)
        return ExitFailed;

    // A hill's members join the opponents after the files given, in the
    // order of its ranking. They are downloaded once, here, before anything
    // is written: from then on the run plays its own copies and never asks
    // the server again, so that it stays exact and goes on without it.
    std::optional<hill::THillDownload> Download;
    if (Request.Hill) {
        // ParseServerUrl is dereferenced without a test because EvolveUsageError has already
        // refused an address that it cannot read.
        Download = hill::DownloadHill(*hill::ParseServerUrl(Request.Hill->Url), Request.Hill->Name);
        if (Download->Error) {
            ReportMessage(HillShown("--hill", *Request.Hill) + ": " + *Download->Error);
            return ExitFailed;
        }
        // Only this direction is a conflict: without --small, a hill on the small field simply
        // makes the run small further down.
        if (Request.Small && !Download->Small) {
            ReportMessage(HillShown("--hill", *Request.Hill) +
                          ": --small: the hill plays on the large field, and so does a run "
                          "against it");
            return ExitUsage;
        }
        // The first check in EvolveCommand had to leave out what depends on the number of members.
        // Now they count: 30 files and 25 members make 55 opponents, more than the 50 the option's
        // help allows, and a budget may turn out too small for one generation.
        if (const auto Error = EvolveUsageError(Request, Download->Members.size()))
            throw TUsageError{*Error};
        // They must go to the end of the list: CompareWithRun cuts the hill's members off the end
        // to find the files the user gave.
        for (const hill::THillMember& Member : Download->Members)
            Opponents->push_back({Member.Bytes, SplitProgramText(Member.Bytes)});
    }

    // The folder: new, empty, or an earlier run's, which the new run
    // replaces; anything else is left as it is. It is the new run's alone
    // from here on.
    std::error_code Error;
    // status follows links, so a link to a folder counts as that folder and one that leads nowhere
    // as not existing. The value is kept because MakeFolder changes the answer, and ClearRun below
    // needs the earlier one.
    const bool Exists = fs::exists(fs::status(Dir, Error));
    std::optional<TRunLock> Lock;
    try {
        // A link that leads nowhere cannot be made into a folder.
        if (!Exists && fs::is_symlink(fs::symlink_status(Dir, Error)))
            throw TRefusal{"--out " + Dir + " is a symbolic link to " +
                           fs::read_symlink(Dir, Error).string() +
                           ", which does not exist: give a folder, or make the one it names"};
        if (Exists && !fs::is_directory(fs::status(Dir, Error)))
            throw TRefusal{"--out " + Dir + " is not a folder"};
        if (!Exists)
            MakeFolder(Dir);
        // Taken before the folder's contents are looked at, so that no other process working under
        // the lock changes them between the checks and the writing. Lock is declared outside the
        // try block to last until NewRun returns, through the playing too.
        Lock = LockRunFolder(Dir);
        if (!Lock)
            throw TRefusal{"--out " + Dir + InUse};
        if (Exists) {
            // One entry that is no part of a run is enough to refuse the whole folder, before
            // anything in it is removed.
            if (const auto Foreign = ForeignEntry(Dir))
                throw TRefusal{"--out " + Dir + " holds " + *Foreign +
                               ", which is no part of an earlier run: give a new or an empty "
                               "folder"};
            // An opponent may lie in the old run's own folder, for instance as its champion. Its
            // bytes are already in memory, but clearing the folder would delete the user's file,
            // so the run is refused.
            for (const std::string& File : RunFiles(Dir))
                for (const std::string& Given : Request.Opponents)
                    if (SameFile(File, Given))
                        throw TRefusal{"--out " + Dir + " holds the program file " + Given +
                                       ", which the new run would remove"};
            // The same for the starting programs: a new run bred from an old run's champion needs
            // a folder of its own.
            for (const std::string& File : RunFiles(Dir))
                for (const std::string& Given : Request.From)
                    if (SameFile(File, Given))
                        throw TRefusal{"--out " + Dir + " holds the program file " + Given +
                                       ", which the new run would remove"};
        }
    } catch (const TRefusal& Refusal) {
        ReportMessage(Refusal.Message);
        return ExitUsage;
    } catch (const TFileFailure& Failure) {
        ReportFailure(Failure.Path, Failure.Reason);
        return ExitFailed;
    }

    // The run's seed, from the clock when none is given: all its games
    // follow from it, so it is told as a game's seed is.
    TGameSetting Game;
    // The clock is asked once and the result goes into the record, so a resume has the seed
    // without it having been given.
    Game.SeedFromClock = !Request.Seed;
    Game.Seed = Request.Seed ? *Request.Seed : ClockSeed();
    // A hill's field is the run's: its members are played where they play.
    Game.Small = Request.Small || (Download && Download->Small);
    TRunRecord Record;
    TEvolveSettings& S = Record.Settings;
    S.Seed = Game.Seed;
    S.Small = Game.Small;
    S.Rounds = Request.Rounds.value_or(Defaults.Rounds);
    S.Islands = Request.Islands.value_or(Defaults.Islands);
    S.Population = Request.Population.value_or(Defaults.Population);
    // Population, elite and migrants must be set in this order, as each default is cut by the ones
    // before it.
    S.Elite = EliteOf(Request, S.Population);
    S.Migrants = MigrantsOf(Request, S.Population, S.Elite);
    S.Migration = MigrationOf(Request);
    S.HallSize = HallSizeOf(Request);
    S.Race = Request.Race;
    S.Map = Request.Map;
    S.Immigrants = Request.Immigrants.value_or(0);
    S.Maximin = Request.Maximin;
    // Counts the hill's members too; ResumeRun reads back as many copies as this number says.
    S.Opponents = static_cast<int>(Opponents->size());
    Record.FromCount = static_cast<int>(From->size());
    // The limits are recorded as given, empty ones included: CompareWithRun tells by them whether
    // a later --generations or --budget raises a limit or adds one.
    Record.Generations = Request.Generations;
    Record.Budget = Request.Budget;
    if (!Record.Generations && !Record.Budget)
        Record.Budget = DefaultBudget;
    // Kept in the form ProgramName gives, the same form CompareWithRun brings a later --name into
    // before it compares.
    if (Request.Name)
        Record.Name = ProgramName(*Request.Name);
    // The paths are a note of where the programs came from; a resume plays the numbered copies and
    // does not open these paths.
    for (const std::string& Path : Request.Opponents)
        Record.OpponentsGiven.push_back(Printable(Path));
    for (const std::string& Path : Request.From)
        Record.FromGiven.push_back(Printable(Path));
    if (Download) {
        THillSource Source{Printable(Request.Hill->Url), Request.Hill->Name, {}};
        for (const hill::THillMember& Member : Download->Members) {
            // One entry for each member, added in the order the members joined the opponents, so
            // the notes stay in step with the numbered copies.
            Record.OpponentsGiven.push_back(ProgramUrl(Source.Server, Member.Sha256));
            Source.Members.push_back({Member.Place, Printable(Member.Name), Member.Sha256});
        }
        Record.Hill = std::move(Source);
    }

    // Built from the programs in memory before the copies are written, so nothing has to be read
    // back.
    const TLoadedRun Run = Loaded(Dir, Record, *Opponents, *From);
    try {
        // The earlier run goes only here, after the checks of options, programs, hill and folder
        // have passed; a folder just made has nothing to clear.
        if (Exists)
            ClearRun(Dir);
        MakeFolder(InFolder(Dir, run_files::Opponents));
        // The copies are numbered from 1, as ResumeRun's loop expects: the first opponent is
        // number 1, not 0.
        for (std::size_t i = 0; i < Opponents->size(); ++i)
            WriteFile(
                InFolder(Dir, StoredProgramName(run_files::Opponents, static_cast<int>(i) + 1)),
                (*Opponents)[i].Bytes);
        // Without --from there is no such folder; the record's FromCount of 0 keeps a resume from
        // looking into it.
        if (!From->empty())
            MakeFolder(InFolder(Dir, run_files::From));
        for (std::size_t i = 0; i < From->size(); ++i)
            WriteFile(InFolder(Dir, StoredProgramName(run_files::From, static_cast<int>(i) + 1)),
                      (*From)[i].Bytes);
        // Written last. A resume begins with this file, so a folder whose setting up broke off
        // earlier is refused as "no run to go on with" and is not played with copies lacking.
        WriteFile(InFolder(Dir, run_files::Run), RunRecordJson(Record));
    } catch (const TFileFailure& Failure) {
        ReportFailure(Failure.Path, Failure.Reason);
        return ExitFailed;
    }
    if (!Request.Prepare)
        return PlayRun(Run, Game, Request.Jobs);
    // A run that is played has its seed told once the rounds begin; a prepared one plays none, so
    // it is told here.
    AnnounceSeed(Game);

    const std::uint32_t Epochs = EpochCount(S, Run.Generations);
    TOutput Output;
    // The tasks of one epoch may run side by side, but an epoch needs the files of all islands
    // from the epoch before, which is the order the text spells out for a batch system.
    Output.Text("Evolve: prepared " + Printable(Dir) + ": " +
                Count(Run.Generations, "generation", "generations") + " of " +
                std::to_string(Run.RoundsPerGeneration) + " rounds (" +
                std::to_string(Run.Generations * Run.RoundsPerGeneration) + " rounds in all), " +
                Count(static_cast<std::uint64_t>(S.Islands), "island", "islands") + ", " +
                Count(Epochs, "epoch", "epochs") + " of " +
                Count(S.Migration, "generation", "generations") + "\n" +
                "tasks: 'kvirlan-arena evolve --resume " + Printable(Dir) +
                " --island I --epoch E' for I = 1.." + std::to_string(S.Islands) + " and E = 1.." +
                std::to_string(Epochs) +
                ", epoch E once every island's epoch E - 1 is done; then 'kvirlan-arena evolve "
                "--resume " +
                Printable(Dir) + "' gathers them\n");
    return Output.Finish();
}

// The rounds of a run of Generations generations are counted in 64 bits:
// the refusal of a run whose total does not fit, if it does not.
std::optional<std::string> TotalTooLarge(std::uint64_t Generations, std::uint64_t PerGeneration) {
    // Divides instead of multiplying, since the product itself would wrap; the test for 0 keeps
    // the division valid. With 10,000,000,000 rounds per generation, 1,844,674,407 generations
    // still fit and 1,844,674,408 are refused.
    if (PerGeneration == 0 || Generations <= UINT64_MAX / PerGeneration)
        return std::nullopt;
    return "--generations " + std::to_string(Generations) + " of " + std::to_string(PerGeneration) +
           " rounds each would play more than " + std::to_string(UINT64_MAX) +
           " rounds in all: give fewer generations, or a --budget";
}

// The options given anew must be the run's own: only the limits may grow.
void CompareWithRun(const TEvolveRequest& Request, TRunRecord& Record,
                    const std::vector<TInputProgram>& Opponents,
                    const std::vector<TInputProgram>& From) {
    // A const view of the settings: of the whole record, this function changes just Generations
    // and Budget, and in memory only. The first difference found throws, so a caller must not use
    // the record after a refusal.
    const TEvolveSettings& S = Record.Settings;
    // Compares in 64 bits so that one lambda serves the signed and the unsigned options; the casts
    // at the calls lose nothing, as these options cannot be negative.
    auto Same = [](const char* Option, std::uint64_t Given, std::uint64_t Own) {
        if (Given != Own)
            throw TRefusal{std::string(Option) + " " + std::to_string(Given) +
                           " is not the run's (" + std::to_string(Own) + ")"};
    };
    if (Request.Seed)
        Same("--seed", *Request.Seed, S.Seed);
    // A switch left out says nothing, so just its presence can disagree: a run on the small field
    // goes on without --small, and the same holds for the other switches below.
    if (Request.Small && !S.Small)
        throw TRefusal{"--small: the run plays on the large field"};
    if (Request.Rounds)
        Same("--rounds", *Request.Rounds, S.Rounds);
    if (Request.Islands)
        Same("--islands", static_cast<std::uint64_t>(*Request.Islands),
             static_cast<std::uint64_t>(S.Islands));
    if (Request.Population)
        Same("--population", static_cast<std::uint64_t>(*Request.Population),
             static_cast<std::uint64_t>(S.Population));
    if (Request.Elite)
        Same("--elite", static_cast<std::uint64_t>(*Request.Elite),
             static_cast<std::uint64_t>(S.Elite));
    if (Request.Migrants)
        Same("--migrants", static_cast<std::uint64_t>(*Request.Migrants),
             static_cast<std::uint64_t>(S.Migrants));
    if (Request.Migration)
        Same("--migration", *Request.Migration, S.Migration);
    // A hall of size 0 is the record's mark for a run without an arms race.
    if (Request.Coevolve && S.HallSize == 0)
        throw TRefusal{"--coevolve: the run plays no arms race"};
    if (Request.Race && !S.Race)
        throw TRefusal{"--race: the run plays every evaluation to its end"};
    if (Request.Map && !S.Map)
        throw TRefusal{"--map: the run keeps no map"};
    if (Request.Maximin && !S.Maximin)
        throw TRefusal{"--maximin: the run ranks its programs by their scores"};
    if (Request.Immigrants)
        Same("--immigrants", static_cast<std::uint64_t>(*Request.Immigrants),
             static_cast<std::uint64_t>(S.Immigrants));
    if (Request.HallSize)
        Same("--hall-size", static_cast<std::uint64_t>(*Request.HallSize),
             static_cast<std::uint64_t>(S.HallSize));
    // Both sides are optional, so a run recorded without a name refuses any --name, even the one
    // its champion happens to bear.
    if (Request.Name && ProgramName(*Request.Name) != Record.Name)
        throw TRefusal{"--name " + *Request.Name + " is not the name the run gives its champion"};
    auto SamePrograms = [](const char* What, const std::vector<std::string>& Given,
                           const std::vector<TInputProgram>& Own) {
        // No files given means nothing to compare: a resume needs just the folder.
        if (Given.empty())
            return;
        if (Given.size() != Own.size())
            throw TRefusal{std::to_string(Given.size()) + " " + What + " given, the run has " +
                           std::to_string(Own.size())};
        for (std::size_t i = 0; i < Given.size(); ++i) {
            const auto Program = ReadInput(Given[i]);
            // ReadInput has already told what went wrong; the empty failure makes ResumeRun return
            // ExitFailed without a second message.
            if (!Program)
                throw TFileFailure{};
            // Programs are compared place by place, so the same files in another order are
            // refused.
            if (!SameProgram(Program->Text, Own[i].Text))
                throw TRefusal{Given[i] + " is not the run's " + What + " " +
                               std::to_string(i + 1)};
        }
    };
    // The files given beside --resume are the run's files; a hill's members
    // are its last opponents, compared by --hill.
    const std::size_t Members = Record.Hill ? Record.Hill->Members.size() : 0;
    // With 5 opponents of which 2 are a hill's, the files given are compared with the first 3.
    SamePrograms("opponents", Request.Opponents,
                 std::vector<TInputProgram>(
                     Opponents.begin(), Opponents.end() - static_cast<std::ptrdiff_t>(Members)));
    SamePrograms("--from programs", Request.From, From);
    // Compares address and name with the record and downloads nothing, so a change in the hill's
    // ranking since then makes no difference to the run.
    if (Request.Hill) {
        if (!Record.Hill)
            throw TRefusal{HillShown("--hill", *Request.Hill) +
                           ": the run's opponents come from no hill"};
        if (Request.Hill->Url != Record.Hill->Server || Request.Hill->Name != Record.Hill->Name)
            throw TRefusal{HillShown("--hill", *Request.Hill) + " is not the run's (" +
                           Record.Hill->Server + " " + Record.Hill->Name + ")"};
    }

    // Taken before the limits change, for the last check of this function.
    const std::uint32_t Before = PlannedGenerations(Record);
    if (Request.Generations) {
        // The same number again is allowed, so a command can be repeated unchanged.
        if (Record.Generations && *Request.Generations < *Record.Generations)
            throw TRefusal{"--generations " + std::to_string(*Request.Generations) +
                           " is fewer than the run's " + std::to_string(*Record.Generations) +
                           ": a run's limits can only grow"};
        Record.Generations = Request.Generations;
        // With a budget from either side the rounds are bounded by it; without one the generations
        // alone decide the total, which then has to fit 64 bits.
        if (!Record.Budget && !Request.Budget)
            if (const auto Error = TotalTooLarge(*Request.Generations, GenerationRounds(S)))
                throw TRefusal{*Error};
    }
    if (Request.Budget) {
        if (Record.Budget && *Request.Budget < *Record.Budget)
            throw TRefusal{"--budget " + std::to_string(*Request.Budget) +
                           " is less than the run's " + std::to_string(*Record.Budget) +
                           ": a run's limits can only grow"};
        Record.Budget = Request.Budget;
    }
    // Catches what the two checks above cannot: a limit added to a run that had none of that kind.
    // A run planned for 200 generations by its budget passes them with --generations 100, yet
    // would end sooner than planned.
    if (PlannedGenerations(Record) < Before)
        throw TRefusal{"the limits given would end the run after " +
                       std::to_string(PlannedGenerations(Record)) + " generations, before the " +
                       std::to_string(Before) + " it plans"};
}

// Sends the run's champion to a hill and follows its challenge to its end:
// the hill's answer on stdout after the summary ("entered N", "refused" or
// "duplicate N"), the challenge's progress on stderr. Ctrl-C stops the
// following, not the challenge, which the server plays on.
int SubmitChampion(const TLoadedRun& Run, const TEvolveRequest::THillOption& Hill,
                   const std::string& Token, const std::atomic<bool>& Stop) {
    // The champion is sent from its file in the folder; ResumeRun still holds the run's lock, so
    // no other process playing the whole run replaces it meanwhile.
    const std::string Path = InFolder(Run.Folder, run_files::Champion);
    const auto Champion = ReadInput(Path);
    if (!Champion)
        return ExitFailed;
    const std::string Shown = HillShown("--submit", Hill);
    // The address was checked by EvolveUsageError, so it is dereferenced directly. The pointer to
    // Stop lets Ctrl-C end the waiting.
    const hill::TSubmitted Submitted = hill::SubmitProgram(
        *hill::ParseServerUrl(Hill.Url), Token, Hill.Name, Printable(Path), Champion->Bytes,
        [&](const std::string& Message) { ReportMessage(Shown + ": " + Message); }, &Stop);
    // Tested before the result: the submission exists on the server though its outcome is not
    // known here, so its number is told for the user to find it again.
    if (Submitted.Stopped) {
        ReportMessage("interrupted: the champion is submission " +
                      std::to_string(Submitted.Submission) + " of hill " + Hill.Name +
                      ", whose challenge the server plays on");
        return ExitInterrupted;
    }
    if (!Submitted.Result)
        return ExitFailed;
    TOutput Output;
    Output.Text(*Submitted.Result + "\n");
    return Output.Finish();
}

int ResumeRun(const TEvolveRequest& Request, const std::atomic<bool>& Stop) {
    namespace fs = std::filesystem;
    const std::string& Dir = *Request.Resume;
    // The token is read first: a run played to its end should not then
    // find that it cannot be submitted.
    std::optional<std::string> Token;
    if (Request.Submit) {
        std::string Error;
        // TokenFile is there whenever Submit is, as EvolveUsageError demands both together.
        Token = hill::ReadTokenFile(*Request.TokenFile, Error);
        if (!Token) {
            ReportMessage(Error);
            return ExitFailed;
        }
    }
    TRunRecord Record;
    std::vector<TInputProgram> Opponents, From;
    // The whole run is this process's alone; the tasks of a sharded run
    // play their islands' epochs side by side, each writing its own file.
    std::optional<TRunLock> Lock;
    try {
        if (!Request.Island) {
            std::error_code Error;
            // A folder that does not exist is not locked; reading the run file below then gives
            // the message that there is no run.
            if (fs::is_directory(fs::status(Dir, Error))) {
                Lock = LockRunFolder(Dir);
                // Skips the ": " at the start of InUse, because the handler below puts its own
                // after the folder's name.
                if (!Lock)
                    throw TRefusal{InUse + 2};
            }
        }
        const std::string RunPath = InFolder(Dir, run_files::Run);
        const auto Bytes = ReadFileBytes(RunPath);
        if (!Bytes)
            throw TFileFailure{Dir, std::string("no run to go on with: ") + run_files::Run +
                                        " is missing"};
        try {
            Record = ReadRunRecord(*Bytes);
        } catch (const TStoreError& Error) {
            // Damage inside the file becomes a file failure that names it, so it ends with
            // ExitFailed like a read error and not as an uncaught TStoreError.
            throw TFileFailure{RunPath, "damaged: " + Error.Message};
        }
        auto Stored = [&](const char* Folder, int Count, std::vector<TInputProgram>& Into) {
            // Counts from 1 to the record's number, so a copy that is lacking is a reported
            // failure and does not quietly make the list shorter.
            for (int i = 1; i <= Count; ++i) {
                auto Program = ReadInput(InFolder(Dir, StoredProgramName(Folder, i)));
                if (!Program)
                    throw TFileFailure{};
                Into.push_back(std::move(*Program));
            }
        };
        Stored(run_files::Opponents, Record.Settings.Opponents, Opponents);
        Stored(run_files::From, Record.FromCount, From);
        // Needs the stored programs, so it comes after them, and it may raise the record's limits,
        // so it must come before Loaded works out the generations.
        CompareWithRun(Request, Record, Opponents, From);
    } catch (const TRefusal& Refusal) {
        ReportMessage("--resume " + Dir + ": " + Refusal.Message);
        return ExitUsage;
    } catch (const TFileFailure& Failure) {
        // An empty failure was reported where it happened.
        if (!Failure.Path.empty())
            ReportFailure(Failure.Path, Failure.Reason);
        return ExitFailed;
    }
    TLoadedRun Run = Loaded(Dir, Record, Opponents, From);
    // True as soon as one of the limits is given, even if it equals the run's.
    Run.LimitsRaised = Request.Budget || Request.Generations;
    if (!Request.Island) {
        const int Status = PlayRun(Run, TGameSetting{}, Request.Jobs);
        // Submits just after a run that reached its end. A Ctrl-C that comes after the last round
        // leaves the status at ExitDone, so Stop is asked as well; EvolveCommand then turns the
        // status into an interruption.
        if (Status != ExitDone || !Request.Submit || Stop)
            return Status;
        return SubmitChampion(Run, *Request.Submit, *Token, Stop);
    }
    const std::uint32_t Epochs = EpochCount(Run.Settings, Run.Generations);
    // Known only now that the record is read: a run of 4 islands has no island 5. The lower bound
    // of 1 is set by the options themselves.
    if (*Request.Island > Run.Settings.Islands || *Request.Epoch > Epochs) {
        ReportMessage("--resume " + Dir + ": the run has " +
                      Count(static_cast<std::uint64_t>(Run.Settings.Islands), "island", "islands") +
                      " and " + Count(Epochs, "epoch", "epochs") + ", no island " +
                      std::to_string(*Request.Island) + " in epoch " +
                      std::to_string(*Request.Epoch));
        return ExitUsage;
    }
    return PlayIslandEpoch(Run, *Request.Island, *Request.Epoch, Request.Jobs);
}

// What makes the request a usage error before any file is read, if
// anything: options that exclude or need each other, or whose values do
// not fit together.
std::optional<std::string> EvolveUsageError(const TEvolveRequest& Request,
                                            std::optional<std::size_t> Members) {
    // The checks run in order and the first that fails is returned, so later ones may rely on
    // earlier ones. The first half concerns new and resumed runs alike, the second just new ones.
    if (!Request.Out && !Request.Resume)
        return "evolve needs --out DIR for a new run, or --resume DIR to go on with one";
    if (Request.Out && Request.Resume)
        return "--out starts a new run and --resume goes on with one: give one of them";
    if (Request.Prepare && !Request.Out)
        return "--prepare sets up a new run: it goes with --out DIR";
    // Comparing the two has_value results refuses exactly the cases where one is given without the
    // other.
    if (Request.Island.has_value() != Request.Epoch.has_value())
        return "--island and --epoch name a task together: give both";
    if (Request.Island && !Request.Resume)
        return "--island and --epoch play a task of a prepared run: give them with --resume DIR";
    if (Request.Island && (Request.Budget || Request.Generations))
        return "a task plays its epoch as the run planned it: --budget and --generations belong "
               "to the run";
    if (Request.HallSize && !Request.Coevolve && !Request.Resume)
        return std::string("--hall-size is the size of an arms race's hall: it goes with "
                           "--coevolve");
    if (Request.Name && !ProgramName(*Request.Name))
        return "--name \"" + *Request.Name +
               "\" cannot be a program's name: 1 to 10 characters of code page 1251, no control "
               "characters";
    // Hill is a pointer to the optional, so *Hill asks whether the option was given and (*Hill)->
    // reaches its values. What passes here may be dereferenced after ParseServerUrl later on.
    for (const auto& [Option, Hill] :
         {std::pair{"--hill", &Request.Hill}, std::pair{"--submit", &Request.Submit}}) {
        if (!*Hill)
            continue;
        if (!hill::ParseServerUrl((*Hill)->Url))
            return std::string(Option) + " " + (*Hill)->Url +
                   ": no server's address: give http://HOST:PORT (or http://HOST for port 80)";
        if (!hill::ValidHillName((*Hill)->Name))
            return std::string(Option) + ": \"" + (*Hill)->Name +
                   "\" cannot be a hill's name: a letter or a digit, then up to 63 letters, "
                   "digits, \"_\", \".\" or \"-\"";
    }
    if (Request.Submit && !Request.Resume)
        return std::string("--submit sends a run's champion to a hill: it goes with --resume DIR");
    if (Request.Submit && Request.Island)
        return std::string("--submit sends the champion of the whole run: not with --island");
    if (Request.Submit && !Request.TokenFile)
        return std::string("--submit needs --token-file PATH, the file that holds the author's "
                           "token");
    if (Request.TokenFile && !Request.Submit)
        return std::string("--token-file is the author's token for --submit: it goes with it");
    // A resumed run has its sizes in its record, where CompareWithRun checks them; the defaults
    // used below would say nothing about it.
    if (!Request.Out)
        return std::nullopt;

    // Without Members the hill counts as 0, so too many files alone are refused before the
    // download.
    const std::size_t Given = Request.Opponents.size() + Members.value_or(0);
    if (Given == 0 && !Request.Hill)
        return std::string("evolve needs at least one opponent program file");
    if (Given > static_cast<std::size_t>(MaxOpponents))
        return Members
                   ? "at most " + std::to_string(MaxOpponents) + " opponents, not " +
                         std::to_string(Given) + ": " +
                         Count(Request.Opponents.size(), "opponent program file",
                               "opponent program files") +
                         " and the hill's " + Count(*Members, "member", "members")
                   : "at most " + std::to_string(MaxOpponents) + " opponent program files, not " +
                         std::to_string(Request.Opponents.size());
    // Population, elite and migrants are checked in the order in which each bounds the next; in a
    // population of 10 the elite may be at most 9.
    const int Population = Request.Population.value_or(Defaults.Population);
    const int Elite = EliteOf(Request, Population);
    if (Elite > Population - 1)
        return "--elite " + std::to_string(Elite) +
               " leaves no place for a child in a population of " + std::to_string(Population) +
               ": at most " + std::to_string(Population - 1);
    const int Migrants = MigrantsOf(Request, Population, Elite);
    // At least one place must stay for a child: 10 programs with an elite of 4 allow 5 migrants,
    // not 6.
    if (Migrants > Population - 1 - Elite)
        return "--migrants " + std::to_string(Migrants) + " and " + std::to_string(Elite) +
               " elite leave no place for a child in a population of " +
               std::to_string(Population) + ": at most " + std::to_string(Population - 1 - Elite) +
               " migrants";
    // Immigrants may fill every place that elite and migrants leave, so no place is held back for
    // a child here: 10 - 4 - 3 allows 3 immigrants.
    if (Request.Immigrants && *Request.Immigrants > Population - Elite - Migrants)
        return "--immigrants " + std::to_string(*Request.Immigrants) + ", " +
               std::to_string(Elite) + " elite and " + std::to_string(Migrants) +
               " migrants are more than a population of " + std::to_string(Population) +
               ": at most " + std::to_string(Population - Elite - Migrants) + " immigrants";
    // Each starting program takes a place on an island, so a population smaller than MaxFrom sets
    // the limit itself.
    const std::size_t MostFrom = static_cast<std::size_t>(std::min(MaxFrom, Population));
    if (Request.From.size() > MostFrom)
        return "--from is given " + std::to_string(Request.From.size()) +
               " times; a population of " + std::to_string(Population) + " starts from at most " +
               std::to_string(MostFrom);
    // How many opponents a hill gives is known once it is downloaded: what
    // depends on it is checked then.
    if (Request.Hill && !Members)
        return std::nullopt;
    // Filled with just what the product of rounds needs; the hall is part of it, because every
    // program plays the hall's champions too.
    TEvolveSettings Settings;
    Settings.Islands = Request.Islands.value_or(Defaults.Islands);
    Settings.Population = Population;
    Settings.Opponents = static_cast<int>(Given);
    Settings.Rounds = Request.Rounds.value_or(Defaults.Rounds);
    Settings.HallSize = HallSizeOf(Request);
    const std::uint64_t PerGeneration = GenerationRounds(Settings);
    // With --generations alone there is no budget to fall short of, which the largest number
    // stands for; with neither option the default budget has to pay for at least one generation.
    const std::uint64_t Budget =
        Request.Budget.value_or(Request.Generations ? UINT64_MAX : DefaultBudget);
    // Example: 4 islands x 50 programs x 6 opponents x 100 rounds are 120,000 rounds, so a budget
    // of 100,000 is refused.
    if (Budget < PerGeneration)
        return "--budget " + std::to_string(Budget) + " is less than one generation, which plays " +
               std::to_string(Settings.Islands) + " x " + std::to_string(Population) + " x " +
               std::to_string(EvaluatedOpponents(Settings)) + " x " +
               std::to_string(Settings.Rounds) + " = " + std::to_string(PerGeneration) +
               " rounds (islands x programs x opponents x rounds)";
    // A budget, where given, bounds the rounds by itself; the total needs checking just where the
    // generations are the sole limit.
    if (!Request.Budget && Request.Generations)
        if (const auto Error = TotalTooLarge(*Request.Generations, PerGeneration))
            return *Error;
    return std::nullopt;
}

// The cast checks no range: the bounds that DefineEvolve sets for the option must fit T. Whoever
// widens a bound there has to look at the type used in EvolveCommand.
template <typename T> std::optional<T> GivenNumber(const TNumberOption& Option) {
    if (!Option.Given())
        return std::nullopt;
    return static_cast<T>(Option.Value());
}

int EvolveCommand(const TEvolveOptions& O) {
    // Ctrl-C is watched from the start: one that comes while the folder is
    // being set up or read lets the files under way be written whole, and
    // the run stops before its first round, exit status 130.
    const TInterruptWatch Interrupt;
    TEvolveRequest Request;
    Request.Seed = GivenNumber<std::uint32_t>(O.Seed);
    Request.Small = O.Small;
    Request.Rounds = GivenNumber<std::uint32_t>(O.Rounds);
    Request.Jobs = ReadJobs(O.Jobs);
    Request.Budget = GivenNumber<std::uint64_t>(O.Budget);
    Request.Generations = GivenNumber<std::uint32_t>(O.Generations);
    Request.Islands = GivenNumber<int>(O.Islands);
    Request.Population = GivenNumber<int>(O.Population);
    Request.Elite = GivenNumber<int>(O.Elite);
    Request.Migrants = GivenNumber<int>(O.Migrants);
    Request.Migration = GivenNumber<std::uint32_t>(O.Migration);
    Request.Coevolve = O.Coevolve;
    Request.Race = O.Race;
    Request.Map = O.Map;
    Request.Maximin = O.Maximin;
    Request.HallSize = GivenNumber<int>(O.HallSize);
    Request.Immigrants = GivenNumber<int>(O.Immigrants);
    Request.Island = GivenNumber<int>(O.Island);
    Request.Epoch = GivenNumber<std::uint32_t>(O.Epoch);
    Request.Name = O.Name;
    Request.From = O.From;
    Request.Opponents = O.Opponents;
    Request.Out = O.Out;
    Request.Resume = O.Resume;
    Request.Prepare = O.Prepare;
    // Two values make a hill; an option not given leaves the list empty and so gives nullopt.
    auto HillOption = [](const std::vector<std::string>& Values) {
        return Values.size() == 2
                   ? std::optional<TEvolveRequest::THillOption>({Values[0], Values[1]})
                   : std::nullopt;
    };
    Request.Hill = HillOption(O.Hill);
    Request.Submit = HillOption(O.Submit);
    Request.TokenFile = O.TokenFile;
    // Runs before a file, folder or server is touched, so a usage error has no effect on anything.
    if (const auto Error = EvolveUsageError(Request))
        throw TUsageError{*Error};
    // The check above leaves exactly one of Out and Resume set, so each function may dereference
    // its own.
    const int Status = Request.Out ? NewRun(Request) : ResumeRun(Request, Interrupt.Requested());
    // A Ctrl-C during --prepare, or after the last round, ends in ExitDone below this point; it is
    // reported here as an interruption. Other statuses pass unchanged, so a failure is not hidden
    // by it.
    if (Status == ExitDone && Interrupt.Requested().load()) {
        ReportMessage("interrupted");
        return ExitInterrupted;
    }
    return Status;
}

} // namespace

TRun DefineEvolve(TCommandLine& Line) {
    // Shared, because the options are filled in and read after this function has returned; the
    // closure at the end holds them for as long as the command can be called.
    auto O = std::make_shared<TEvolveOptions>();
    Line.Number("--seed", O->Seed, "N",
                "The run's seed, 0..4294967295, from which all its choices and rounds follow "
                "(default: from the clock)",
                0, UINT32_MAX);
    Line.Switch("--small", O->Small, "Play on the small field (20 x 20) instead of the large");
    Line.Number("--rounds", O->Rounds, "R",
                "Rounds against each opponent in one evaluation (default " +
                    std::to_string(Defaults.Rounds) + ")",
                1, UINT32_MAX);
    Line.Number("--jobs", O->Jobs, "J",
                "Threads to play the rounds on (default: the CPUs the tool may use)", 1, MaxJobs);
    Line.Number("--budget", O->Budget, "ROUNDS",
                "Play at most this many rounds in all (default " + std::to_string(DefaultBudget) +
                    " when --generations is not given)",
                1, UINT64_MAX);
    Line.Number("--generations", O->Generations, "G", "Play at most G generations", 1, INT32_MAX);
    Line.Number("--islands", O->Islands, "N",
                "Populations that evolve apart (default " + std::to_string(Defaults.Islands) + ")",
                1, MaxIslands);
    // At least 2, so that an elite of 1 still leaves a place for a child.
    Line.Number("--population", O->Population, "P",
                "Programs on each island (default " + std::to_string(Defaults.Population) + ")", 2,
                MaxPopulation);
    // This bound fits the largest population; whether the number suits the one actually chosen is
    // checked in EvolveUsageError, as for the migrants and immigrants.
    Line.Number("--elite", O->Elite, "E",
                "The best programs of an island that stay unchanged (default " +
                    std::to_string(Defaults.Elite) + ")",
                0, MaxPopulation - 1);
    Line.Number("--migrants", O->Migrants, "M",
                "The best programs that move to the next island after each epoch (default " +
                    std::to_string(Defaults.Migrants) + ")",
                0, MaxPopulation - 1);
    Line.Number("--migration", O->Migration, "G",
                "Generations in an epoch, between two migrations (default " +
                    std::to_string(Defaults.Migration) + ")",
                1, INT32_MAX);
    Line.Switch("--coevolve", O->Coevolve,
                "An arms race: after every epoch the champion joins a hall of opponents that "
                "every program plays too (the default --migration becomes " +
                    std::to_string(DefaultCoevolveMigration) + ")");
    Line.Number("--hall-size", O->HallSize, "H",
                "With --coevolve: the hall's places, the oldest champion leaving first "
                "(default " +
                    std::to_string(DefaultHallSize) + ")",
                1, MaxHallSize);
    // Starts at 1 because leaving the option out is the way to have none; NewRun records that as
    // 0.
    Line.Number("--immigrants", O->Immigrants, "N",
                "New random programs in the last N places of every island in every generation "
                "(default 0)",
                1, MaxPopulation - 1);
    Line.Switch("--maximin", O->Maximin,
                "Rank programs by the rounds they win against the opponent they beat least "
                "first, then by their score");
    Line.Switch("--race", O->Race,
                "Stop evaluating a program once it cannot reach its island's elite any more");
    Line.Switch("--map", O->Map,
                "Keep the best program of every kind and length (map.csv, map.png) and breed "
                "from them too");
    Line.Pair("--hill", O->Hill, "URL NAME",
              "Take the members of hill NAME of the hill service at URL as opponents too, "
              "downloaded once into DIR (its field is the run's)");
    Line.Repeated("--from", O->From, "FILE",
                  "Start from this program instead of random ones (may be given again)");
    Line.Text("--name", O->Name, "NAME", "The champion's name (default: its own)");
    Line.Text("--out", O->Out, "DIR", "The folder of a new run");
    Line.Text("--resume", O->Resume, "DIR", "Go on with the run in DIR");
    Line.Switch("--prepare", O->Prepare,
                "Set up the run in DIR for tasks (--island, --epoch) and play nothing");
    Line.Number("--island", O->Island, "I", "With --resume: play island I's epoch E", 1,
                MaxIslands);
    Line.Number("--epoch", O->Epoch, "E", "With --resume and --island: the epoch", 1, INT32_MAX);
    Line.Pair("--submit", O->Submit, "URL NAME",
              "With --resume: once the run is done, submit its champion to hill NAME at URL and "
              "wait for its challenge's end");
    Line.Text("--token-file", O->TokenFile, "PATH",
              "With --submit: the file whose first line is the author's token");
    // How many files are needed depends on --hill and --resume, so EvolveUsageError counts them.
    Line.Files(O->Opponents,
               "Opponent program files (.prg), 1 to 50 (with --hill 0 to 50 with the hill's "
               "members); the same file may stand twice");
    // Captures the shared pointer by value; a reference to O would dangle once DefineEvolve
    // returns.
    return [O] { return EvolveCommand(*O); };
}

} // namespace kvirlan
