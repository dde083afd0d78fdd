// kvirlan-arena evolve run end to end: what it finds, what it leaves in its
// folder, and that the folder's bytes are the same however the run was
// computed (on how many threads, interrupted how, resumed how often).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "arena/checker.h"
#include "engine/loader.h"
#include "evolve/genome.h"
#include "evolve/map.h"
#include "tests/arena/arena_runner.h"

namespace kvirlan::tests {
namespace {

namespace fs = std::filesystem;

std::string Example(const std::string& Name) {
    return std::string(KVIRLAN_EXAMPLES) + "/" + Name;
}

// Every file under Folder by its path inside it, with its bytes.
std::map<std::string, std::string> FolderBytes(const fs::path& Folder) {
    std::map<std::string, std::string> Files;
    for (const auto& Entry : fs::recursive_directory_iterator(Folder))
        if (Entry.is_regular_file())
            Files[fs::relative(Entry.path(), Folder).string()] = ReadWholeFile(Entry.path());
    return Files;
}

// The names of the files that differ, for a readable failure.
std::string Differences(const std::map<std::string, std::string>& A,
                        const std::map<std::string, std::string>& B) {
    std::string Out;
    std::set<std::string> Names;
    for (const auto& [Name, Bytes] : A)
        Names.insert(Name);
    for (const auto& [Name, Bytes] : B)
        Names.insert(Name);
    for (const std::string& Name : Names) {
        const auto a = A.find(Name), b = B.find(Name);
        if (a == A.end() || b == B.end() || a->second != b->second)
            Out += " " + Name;
    }
    return Out.empty() ? "none" : Out;
}

// The small run most tests share: two islands of five programs on the
// small field, one round against each of three examples, six generations in
// three epochs.
std::vector<std::string> Small(const std::string& Dir, const std::string& Generations = "6") {
    std::vector<std::string> Args = {
        "evolve",        "--seed",    "5",        "--small", "--islands",   "2",
        "--population",  "5",         "--rounds", "1",       "--migration", "2",
        "--generations", Generations, "--out",    Dir};
    for (const char* Opponent : {"target.prg", "spinner.prg", "wanderer.prg"})
        Args.push_back(Example(Opponent));
    return Args;
}

std::vector<std::string> With(std::vector<std::string> Args,
                              std::initializer_list<std::string> More) {
    Args.insert(Args.end(), More);
    return Args;
}

// The generation of the checkpoint in Dir, 0 while there is none.
int CheckpointGeneration(const fs::path& Dir) {
    const std::string Text = ReadWholeFile(Dir / "checkpoint.json");
    const std::size_t At = Text.find("\"generation\":");
    return At == std::string::npos ? 0 : std::atoi(Text.c_str() + At + 13);
}

// The tool started in the background, for stopping it halfway.
class TBackground {
  public:
    explicit TBackground(const std::vector<std::string>& Args) {
        OutPath = TemporaryPath(".out");
        ErrPath = TemporaryPath(".err");
        std::vector<std::string> Copy = Args;
        std::vector<char*> Argv;
        std::string Program = KVIRLAN_ARENA;
        Argv.push_back(Program.data());
        for (std::string& Arg : Copy)
            Argv.push_back(Arg.data());
        Argv.push_back(nullptr);
        Pid = fork();
        if (Pid == 0) {
            freopen(OutPath.c_str(), "w", stdout);
            freopen(ErrPath.c_str(), "w", stderr);
            signal(SIGINT, SIG_DFL);
            execv(Argv[0], Argv.data());
            _exit(127);
        }
    }
    // Waits until Ready says so, or the tool has ended; false if it ended.
    template <typename F> bool WaitUntil(F Ready) {
        for (;;) {
            if (Ready())
                return true;
            int Status = 0;
            if (waitpid(Pid, &Status, WNOHANG) == Pid) {
                Ended = true;
                Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void Signal(int Number) {
        if (!Ended)
            kill(Pid, Number);
    }
    TArenaRun Wait() {
        if (!Ended) {
            int Status = 0;
            waitpid(Pid, &Status, 0);
            Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
            Ended = true;
        }
        Result.Out = ReadWholeFile(OutPath);
        Result.Err = ReadWholeFile(ErrPath);
        std::remove(OutPath.c_str());
        std::remove(ErrPath.c_str());
        return Result;
    }

  private:
    pid_t Pid = -1;
    bool Ended = false;
    TArenaRun Result;
    std::string OutPath, ErrPath;
};

// The output without its last line, the path of the champion.
std::string Summary(const std::string& Out) {
    const std::size_t Last = Out.rfind('\n', Out.size() >= 2 ? Out.size() - 2 : 0);
    return Last == std::string::npos ? Out : Out.substr(0, Last + 1);
}

class EvolveRun : public TFolderTest {
  protected:
    struct TReference {
        std::map<std::string, std::string> Files;
        std::string Summary;
    };
    // The small run, uninterrupted, once for all tests of the suite.
    static const TReference& Reference() {
        static const TReference Made = [] {
            const std::string Dir = TemporaryPath("_reference");
            const TArenaRun Run = RunArena(With(Small(Dir), {"--jobs", "4"}));
            EXPECT_EQ(Run.Status, 0) << Run.Err;
            TReference R{FolderBytes(Dir), Summary(Run.Out)};
            fs::remove_all(Dir);
            return R;
        }();
        return Made;
    }
    static void ExpectReference(const std::string& Dir) {
        const auto Files = FolderBytes(Dir);
        EXPECT_TRUE(Files == Reference().Files)
            << "files that differ:" << Differences(Files, Reference().Files);
    }
};

// A short run against the target alone breeds a program that kills it in
// most rounds, also in rounds it never trained on. (This is a test of the
// search, which the sanitizers' build, ten times slower, leaves to the
// optimised one: the other runs test the same code.)
TEST_F(EvolveRun, FindsAProgramThatBeatsTheTarget) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a search of 2304 rounds, left to the optimised build";
#endif
    const TArenaRun Run = RunArena({"evolve", "--seed", "3", "--small", "--islands", "2",
                                    "--population", "12", "--rounds", "8", "--generations", "12",
                                    "--migration", "4", "--out", In("run"), Example("target.prg")});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    const TArenaRun Judged =
        RunArena({"tournament", "--json", "--small", "--seed", "1000", "--rounds", "100",
                  In("run/champion.prg"), Example("target.prg")});
    ASSERT_EQ(Judged.Status, 0) << Judged.Err;
    const std::size_t At = Judged.Out.find("\"wins\":");
    ASSERT_NE(At, std::string::npos);
    EXPECT_GE(std::atoi(Judged.Out.c_str() + At + 7), 60) << Judged.Out;
}

// The fields of a CSV line that come before any quoted one.
std::vector<std::string> CsvFields(const std::string& Line) {
    std::vector<std::string> Fields;
    std::istringstream In(Line);
    for (std::string Field; std::getline(In, Field, ',') && !Field.starts_with("\"");)
        Fields.push_back(Field);
    return Fields;
}

// Against opponents that a program can beat in every round, a score at its
// most does not end the search: of the programs that won every round, the
// one whose wins took the fewest cycles is the champion (the earlier one
// among equals): here program 18 of generation 2 over program 1 of
// generation 1, and then program 18 again as generation 4 evaluated it,
// sooner still.
TEST_F(EvolveRun, AtTheMostScoreTheChampionIsTheOneThatWinsSoonest) {
    // A program that fills the field with copies of itself and kills what
    // stands before them, which wins every round against these two, and
    // its mutants.
    const std::string Filler = In("filler.prg");
    std::ofstream(Filler, std::ios::binary) << "Filler\r\ncrt 0,7\r\nadd 12,1\r\nkll\r\n"
                                               "crt -3,4\r\nmov\r\nset 12,3\r\ntrn 0\r\njmp -7\r\n";
    const TArenaRun Run = RunArena({"evolve",
                                    "--seed",
                                    "3",
                                    "--small",
                                    "--islands",
                                    "2",
                                    "--population",
                                    "5",
                                    "--rounds",
                                    "3",
                                    "--generations",
                                    "6",
                                    "--migration",
                                    "2",
                                    "--from",
                                    Filler,
                                    "--out",
                                    In("run"),
                                    Example("target.prg"),
                                    Example("hunter.prg")});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    std::istringstream Hall(ReadWholeFile(In("run/hall-of-fame.csv")));
    std::istringstream Log(ReadWholeFile(In("run/log.csv")));
    std::string HallLine, LogLine;
    std::getline(Hall, HallLine);
    std::getline(Log, LogLine);
    std::string Fastest;
    long FewestCycles = 0;
    std::set<std::string> Champions;
    while (std::getline(Hall, HallLine) && std::getline(Log, LogLine)) {
        // generation,id,name,island,score,max_score,wins,draws,losses,win_cycles,...
        const std::vector<std::string> Best = CsvFields(HallLine);
        ASSERT_GE(Best.size(), 10u) << HallLine;
        ASSERT_EQ(Best[4], Best[5]) << "not a perfect score: " << HallLine;
        const long Cycles = std::atol(Best[9].c_str());
        if (Fastest.empty() || Cycles < FewestCycles) {
            Fastest = Best[1];
            FewestCycles = Cycles;
        }
        // generation,rounds,best,median,best_id,champion_id,...
        EXPECT_EQ(CsvFields(LogLine).at(5), Fastest) << LogLine;
        Champions.insert(CsvFields(LogLine).at(5));
    }
    EXPECT_EQ(Champions, (std::set<std::string>{"1", "18"}));
    EXPECT_NE(Run.Out.find("(program 18, generation 4, island 2): score 18 of 18 in 6 rounds: 6 "
                           "won in 318 cycles, 0 drawn, 0 lost\n"),
              std::string::npos)
        << Run.Out;
}

// The same options and seed give the same files and the same summary on 4
// (the reference), 1 and all the cores; and the same as ever: a changed
// signature here is a changed evolution.
TEST_F(EvolveRun, SameFilesOnEveryNumberOfThreads) {
    EXPECT_EQ(Signature(Reference().Files.at("log.csv")), "0x07515b13ea004e01")
        << Reference().Files.at("log.csv");
    for (const std::string& Jobs :
         {std::string("1"), std::to_string(std::thread::hardware_concurrency())}) {
        const std::string Folder = In("jobs" + Jobs);
        const TArenaRun Run = RunArena(With(Small(Folder), {"--jobs", Jobs}));
        ASSERT_EQ(Run.Status, 0) << Run.Err;
        EXPECT_EQ(Summary(Run.Out), Reference().Summary);
        ExpectReference(Folder);
    }
}

// A run cut short and resumed ends with the same files as one that ran
// through: whether it ended after generation 2 and was given more
// generations, was killed, or stopped by Ctrl-C (once: the checkpoint keeps
// the evaluations done; twice: the tool ends at once), at several points.
TEST_F(EvolveRun, ResumedRunsEndAsUninterruptedOnes) {
    const std::string Resume = "--resume";
    {
        const std::string Folder = In("longer");
        ASSERT_EQ(RunArena(With(Small(Folder, "2"), {"--jobs", "2"})).Status, 0);
        const TArenaRun Run = RunArena({"evolve", Resume, Folder, "--generations", "6"});
        ASSERT_EQ(Run.Status, 0) << Run.Err;
        EXPECT_EQ(Summary(Run.Out), Reference().Summary);
        ExpectReference(Folder);
    }
    // Each stopped at another point of the run: in the first epoch, in the
    // last generation of the second (before the migrants come over), and
    // in the first generation after they did.
    struct TStop {
        const char* Name;
        int After;
        std::vector<int> Signals;
        int Status;
    };
    for (const TStop& Stop : {TStop{"killed", 1, {SIGKILL}, -1}, TStop{"ctrl-c", 3, {SIGINT}, 130},
                              TStop{"ctrl-c-twice", 4, {SIGINT, SIGINT}, -1}}) {
        SCOPED_TRACE(Stop.Name);
        const std::string Folder = In(Stop.Name);
        TBackground Run(With(Small(Folder), {"--jobs", "2"}));
        // Once generation After is checkpointed, while the next is being
        // evaluated.
        if (Run.WaitUntil([&] { return CheckpointGeneration(Folder) >= Stop.After; }))
            for (const int Number : Stop.Signals) {
                Run.Signal(Number);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        const TArenaRun Stopped = Run.Wait();
        // A second Ctrl-C may come after the first has already ended the
        // tool at a generation's end.
        const bool EndedAtOnce = Stop.Signals.size() == 2 && Stopped.Status == 130;
        // On a busy machine the run may also have finished before a signal
        // reached it: then it is whole already, and the resume below has
        // nothing to play.
        const bool Finished = Stopped.Status == 0 && Summary(Stopped.Out) == Reference().Summary;
        if (!EndedAtOnce && !Finished) {
            ASSERT_EQ(Stopped.Status, Stop.Status) << Stopped.Err;
        }
        if (Stopped.Status == 130) {
            EXPECT_NE(Stopped.Out.find("(interrupted)"), std::string::npos) << Stopped.Out;
            EXPECT_NE(Stopped.Err.find("kvirlan-arena: interrupted"), std::string::npos)
                << Stopped.Err;
        }
        // What a kill in the middle of a write leaves beside its target.
        std::ofstream(Folder + "/.checkpoint.json.k1LL3d") << "{\"kvirlan";
        std::ofstream(Folder + "/hall/.gen-000002.prg.x0x0x0") << "Half";
        const TArenaRun Resumed = RunArena({"evolve", Resume, Folder, "--jobs", "3"});
        ASSERT_EQ(Resumed.Status, 0) << Resumed.Err;
        ExpectReference(Folder);
    }
}

// A run's folder belongs to one process: while a run works in it (held
// here, stopped between two generations), a new run, a resume and a second
// gathering are refused, the folder untouched; the run then ends as if
// alone. An island task is no whole run and is not held up.
TEST_F(EvolveRun, ARunFolderBelongsToOneProcess) {
    const std::string Folder = In("run");
    TBackground Run(With(Small(Folder), {"--jobs", "2"}));
    ASSERT_TRUE(Run.WaitUntil([&] { return CheckpointGeneration(Folder) >= 1; }));
    Run.Signal(SIGSTOP);
    const auto Before = FolderBytes(Folder);
    const std::string Refused =
        ": another kvirlan-arena is working on this run: wait until it ends, or stop it\n";
    const TArenaRun New = RunArena(Small(Folder));
    const TArenaRun Resume = RunArena({"evolve", "--resume", Folder, "--generations", "9"});
    const TArenaRun Task =
        RunArena({"evolve", "--resume", Folder, "--island", "1", "--epoch", "1"});
    const auto After = FolderBytes(Folder);
    Run.Signal(SIGCONT);
    const TArenaRun Finished = Run.Wait();
    EXPECT_EQ(New.Status, 2);
    EXPECT_EQ(New.Err, "kvirlan-arena: --out " + Folder + Refused);
    EXPECT_EQ(Resume.Status, 2);
    EXPECT_EQ(Resume.Err, "kvirlan-arena: --resume " + Folder + Refused);
    EXPECT_EQ(Task.Status, 0) << Task.Err;
    // Nothing changed but the task's island file, which the run (had it got
    // there before it was stopped) wrote with the same bytes.
    for (const auto& [Name, Bytes] : After)
        EXPECT_TRUE(Before.count(Name) ? Before.at(Name) == Bytes
                                       : Name == "islands/epoch-0001/island-01.json")
            << Name;
    EXPECT_EQ(After.size() - Before.size(),
              Before.count("islands/epoch-0001/island-01.json") ? 0u : 1u);
    ASSERT_EQ(Finished.Status, 0) << Finished.Err;
    ExpectReference(Folder);
}

// What a task killed in the middle of its write leaves beside its island's
// file goes with the next task of that island; another island's, which a
// task may be writing, stays.
TEST_F(EvolveRun, ATaskRemovesWhatAKilledTaskOfItsIslandLeft) {
    const std::string Folder = In("run");
    ASSERT_EQ(RunArena(With(Small(Folder), {"--prepare"})).Status, 0);
    fs::create_directories(In("run/islands/epoch-0001"));
    std::ofstream(In("run/islands/epoch-0001/.island-01.json.k1LL3d")) << "{\"kvirlan";
    std::ofstream(In("run/islands/epoch-0001/.island-02.json.w0rk1n")) << "{\"kvirlan";
    const TArenaRun Task =
        RunArena({"evolve", "--resume", Folder, "--island", "1", "--epoch", "1"});
    ASSERT_EQ(Task.Status, 0) << Task.Err;
    EXPECT_FALSE(fs::exists(In("run/islands/epoch-0001/.island-01.json.k1LL3d")));
    EXPECT_TRUE(fs::exists(In("run/islands/epoch-0001/.island-02.json.w0rk1n")));
    EXPECT_TRUE(fs::exists(In("run/islands/epoch-0001/island-01.json")));
}

// A total of rounds that does not fit in 64 bits is refused, not wrapped.
TEST_F(EvolveRun, ATotalThatDoesNotFitIsRefused) {
    const std::vector<std::string> Huge = {"evolve",
                                           "--prepare",
                                           "--seed",
                                           "1",
                                           "--islands",
                                           "64",
                                           "--population",
                                           "1024",
                                           "--rounds",
                                           "4294967295",
                                           "--generations",
                                           "2147483647",
                                           "--out",
                                           In("run"),
                                           Example("target.prg")};
    const TArenaRun Run = RunArena(Huge);
    EXPECT_EQ(Run.Status, 2);
    EXPECT_EQ(Run.Err.substr(0, Run.Err.find('\n') + 1),
              "kvirlan-arena: --generations 2147483647 of 281474976645120 rounds each would play "
              "more than 18446744073709551615 rounds in all: give fewer generations, or a "
              "--budget\n");
    EXPECT_FALSE(fs::exists(In("run")));
    // A budget bounds it.
    const TArenaRun Bounded = RunArena(With(Huge, {"--budget", "18446744073709551615"}));
    EXPECT_EQ(Bounded.Status, 0) << Bounded.Err;
    EXPECT_NE(
        Bounded.Out.find(
            "65536 generations of 281474976645120 rounds (18446744069414584320 rounds in all)"),
        std::string::npos)
        << Bounded.Out;
    // A resume that raises the generations beyond it likewise.
    ASSERT_EQ(RunArena({"evolve", "--prepare", "--seed", "1", "--rounds", "4294967295",
                        "--generations", "2", "--out", In("small"), Example("target.prg")})
                  .Status,
              0);
    const TArenaRun Raised =
        RunArena({"evolve", "--resume", In("small"), "--generations", "2147483647"});
    EXPECT_EQ(Raised.Status, 2);
    EXPECT_NE(Raised.Err.find("would play more than 18446744073709551615 rounds"),
              std::string::npos)
        << Raised.Err;
}

// A resume checks everything before it writes anything: a checkpoint of
// another run (copied in, or beside an edited run.json or a swapped program
// copy), a hand-edited lineage, a missing key, or an island file missing or
// damaged, in an epoch played or one a task left, is refused in the tool's
// own words, and the folder (run.json with its limits too) is left as it
// was.
TEST_F(EvolveRun, AResumeChecksTheWholeFolderFirst) {
    const std::string Folder = In("run");
    ASSERT_EQ(RunArena(With(Small(Folder, "4"), {"--jobs", "2"})).Status, 0);
    const std::string Other = In("other");
    std::vector<std::string> OtherSeed = Small(Other, "4");
    OtherSeed[2] = "6"; // --seed
    ASSERT_EQ(RunArena(OtherSeed).Status, 0);
    const auto Whole = FolderBytes(Folder);
    const auto Put = [&](const std::string& Name, const std::string& Bytes) {
        std::ofstream(In("run/" + Name), std::ios::binary | std::ios::trunc) << Bytes;
    };
    const auto Edit = [&](const std::string& Name, const std::string& From, const std::string& To) {
        std::string Text = Whole.at(Name);
        const std::size_t At = Text.find(From);
        ASSERT_NE(At, std::string::npos) << From;
        Put(Name, Text.replace(At, From.size(), To));
    };
    const std::string NotThis = "not this run's checkpoint: it names the run ";
    struct TCase {
        const char* What;
        std::function<void()> Damage;
        std::string Path; // the file told of, in the folder
        std::string Told;
    };
    const std::vector<TCase> Cases = {
        {"another run's checkpoint",
         [&] { Put("checkpoint.json", ReadWholeFile(Other + "/checkpoint.json")); },
         "checkpoint.json", NotThis},
        {"an edited seed", [&] { Edit("run.json", "\"seed\": 5", "\"seed\": 6"); },
         "checkpoint.json", NotThis},
        {"a swapped opponent", [&] { Put("opponents/01.prg", Whole.at("opponents/02.prg")); },
         "checkpoint.json", NotThis},
        {"a missing key", [&] { Edit("checkpoint.json", "\"generation\":4,", ""); },
         "checkpoint.json", "damaged checkpoint: \"generation\" is missing"},
        {"a number out of range",
         [&] { Edit("checkpoint.json", "\"generation\":4,", "\"generation\":-4,"); },
         "checkpoint.json",
         "damaged checkpoint: \"generation\" holds -4, which is no whole number"},
        {"islands before the first generation",
         [&] { Edit("checkpoint.json", "\"generation\":4,", "\"generation\":0,"); },
         "checkpoint.json",
         "damaged checkpoint: \"islands\" holds 2 islands in generation 0, before any was bred"},
        {"a program born out of its generation",
         [&] { Edit("checkpoint.json", "\"parents\":[],\"born\":1", "\"parents\":[],\"born\":2"); },
         "checkpoint.json", "damaged checkpoint: program "},
        {"a parent that is no earlier program",
         [&] {
             Edit("checkpoint.json", "\"parents\":[],\"born\":1", "\"parents\":[3],\"born\":1");
         },
         "checkpoint.json", "damaged checkpoint: program "},
        {"a missing island file of an epoch played",
         [&] { fs::remove(In("run/islands/epoch-0001/island-02.json")); },
         "islands/epoch-0001/island-02.json",
         "missing: island 2's epoch 1, which generation 2 ended, is part of the run"},
        {"a damaged island file of an epoch played",
         [&] { Put("islands/epoch-0002/island-01.json", "{\"kvirlan"); },
         "islands/epoch-0002/island-01.json", "damaged island file: not JSON"},
        {"a damaged island file that a task left",
         [&] {
             fs::create_directories(In("run/islands/epoch-0003"));
             Put("islands/epoch-0003/island-02.json", "{}");
         },
         "islands/epoch-0003/island-02.json", "damaged island file: not an island's epoch"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        fs::remove_all(Folder);
        for (const auto& [Name, Bytes] : Whole) {
            fs::create_directories((fs::path(Folder) / Name).parent_path());
            Put(Name, Bytes);
        }
        Case.Damage();
        const auto Damaged = FolderBytes(Folder);
        const TArenaRun Run = RunArena({"evolve", "--resume", Folder, "--generations", "8"});
        EXPECT_EQ(Run.Status, 1);
        const std::string Told = "kvirlan-arena: " + In("run/" + Case.Path) + ": " + Case.Told;
        EXPECT_EQ(Run.Err.substr(0, Told.size()), Told) << Run.Err;
        EXPECT_EQ(Run.Err.find("json.exception"), std::string::npos) << Run.Err;
        EXPECT_TRUE(FolderBytes(Folder) == Damaged) << Differences(FolderBytes(Folder), Damaged);
    }
}

// The files of earlier generations that went missing or were changed (a
// program of the hall of fame, the champion, the plot) are written again
// from the island files and the checkpoint: the folder ends as the run
// never stopped leaves it.
TEST_F(EvolveRun, AResumeWritesLostFilesOfEarlierGenerationsAgain) {
    const std::string Folder = In("run");
    ASSERT_EQ(RunArena(With(Small(Folder, "5"), {"--jobs", "2"})).Status, 0);
    fs::remove(In("run/hall/gen-000003.prg"));
    fs::remove(In("run/hall/gen-000005.prg"));
    std::ofstream(In("run/hall/gen-000001.prg"), std::ios::trunc) << "Edited\r\njmp 0\r\n";
    fs::remove(In("run/champion.prg"));
    fs::remove(In("run/plot.png"));
    const TArenaRun Run = RunArena({"evolve", "--resume", Folder, "--generations", "6"});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    ExpectReference(Folder);
}

// An evaluation of very many rounds stopped by Ctrl-C keeps the rounds it
// played in the checkpoint, and the resume plays only the rest: the folder
// ends as the run never stopped leaves it.
TEST_F(EvolveRun, AStoppedLongEvaluationKeepsItsRounds) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "4000 rounds of 50000 cycles, left to the optimised build (the sanitizers' "
                    "build plays them in minutes; the kept rounds are tested in evolve_tests)";
#endif
    const auto Long = [&](const std::string& Out) {
        return std::vector<std::string>{"evolve", "--seed",        "3", "--islands",
                                        "1",      "--population",  "2", "--rounds",
                                        "2000",   "--generations", "1", "--jobs",
                                        "2",      "--out",         Out, Example("wanderer.prg")};
    };
    ASSERT_EQ(RunArena(Long(In("whole"))).Status, 0);
    const std::string Folder = In("run");
    TBackground Run(Long(Folder));
    // Some hundred rounds into the first evaluation, which lasts seconds.
    ASSERT_TRUE(Run.WaitUntil([&] { return fs::exists(In("run/log.csv")); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Run.Signal(SIGINT);
    const TArenaRun Stopped = Run.Wait();
    ASSERT_EQ(Stopped.Status, 130) << Stopped.Err;
    EXPECT_NE(Stopped.Err.find("after 0 of 2 evaluations and "), std::string::npos) << Stopped.Err;
    EXPECT_NE(Stopped.Err.find(" of the 2000 rounds of the next, which the checkpoint keeps"),
              std::string::npos)
        << Stopped.Err;
    EXPECT_NE(ReadWholeFile(In("run/checkpoint.json"))
                  .find("\"partial\":{\"generation\":1,\"evaluations\":0,\"rounds\":"),
              std::string::npos);
    const TArenaRun Resumed = RunArena({"evolve", "--resume", Folder, "--jobs", "3"});
    ASSERT_EQ(Resumed.Status, 0) << Resumed.Err;
    const auto Files = FolderBytes(Folder);
    EXPECT_TRUE(Files == FolderBytes(In("whole"))) << Differences(Files, FolderBytes(In("whole")));
}

// Every program the run writes loads, holds at most 100 lines of the ten
// instructions, ends its lines in CR LF; the lineage names every program
// once, after its ancestors; the log and the hall of fame agree with it.
TEST_F(EvolveRun, ProgramsAndLineageAreWhole) {
    const auto& Files = Reference().Files;
    int Programs = 0;
    for (const auto& [Name, Bytes] : Files) {
        if (!Name.ends_with(".prg") || Name.starts_with("opponents/"))
            continue;
        ++Programs;
        const TProgramText Text = SplitProgramText(Bytes);
        EXPECT_GE(Text.Lines.size(), 1u) << Name;
        EXPECT_LE(Text.Lines.size(), static_cast<std::size_t>(MaxLines)) << Name;
        EXPECT_EQ(Text.DroppedLineCount + Text.DroppedNameLength, 0u) << Name;
        EXPECT_EQ(ProgramFileBytes(Text.NameLine, GenomeFromText(Text)), Bytes) << Name;
        for (const std::string& Line : Text.Lines)
            EXPECT_NE(ParseInstruction(Line).OpCode(), TOpCode::None) << Name << ": " << Line;
    }
    EXPECT_EQ(Programs, 7); // the champion and the best of each of 6 generations

    std::map<std::uint64_t, int> Born;
    std::istringstream Lineage(Files.at("lineage.csv"));
    std::string Row;
    std::getline(Lineage, Row);
    EXPECT_EQ(Row, "id,ancestor_list,origin_time,island,name,score");
    while (std::getline(Lineage, Row)) {
        const std::size_t Comma = Row.find(',');
        const std::uint64_t Id = std::stoull(Row.substr(0, Comma));
        const std::size_t ListEnd = Row.find(']', Comma);
        std::string List = Row.substr(Comma + 1, ListEnd - Comma);
        const int Time = std::atoi(Row.c_str() + Row.find(',', ListEnd) + 1);
        EXPECT_TRUE(Born.emplace(Id, Time).second) << "twice: " << Row;
        List.erase(std::remove_if(List.begin(), List.end(),
                                  [](char Ch) { return Ch == '"' || Ch == '[' || Ch == ']'; }),
                   List.end());
        std::istringstream Ancestors(List);
        std::string Ancestor;
        int Count = 0;
        while (std::getline(Ancestors, Ancestor, ',')) {
            ++Count;
            const auto Parent = Born.find(std::stoull(Ancestor));
            ASSERT_NE(Parent, Born.end()) << "an ancestor not listed before: " << Row;
            EXPECT_LT(Parent->second, Time) << Row;
        }
        EXPECT_EQ(Count == 0, Time == 1) << Row;
    }
    // 10 programs of the first generation, then on each of the two
    // islands 5 - 2 elites new ones in generations 2, 4 and 6, and one
    // fewer in 3 and 5, where a migrant comes over.
    EXPECT_EQ(Born.size(), 10u + 2 * 3 * 3 + 2 * 2 * 2);

    std::istringstream Hall(Files.at("hall-of-fame.csv"));
    std::getline(Hall, Row);
    int Generation = 0;
    while (std::getline(Hall, Row)) {
        ++Generation;
        EXPECT_EQ(std::atoi(Row.c_str()), Generation);
        const std::uint64_t Id = std::stoull(Row.substr(Row.find(',') + 1));
        EXPECT_TRUE(Born.count(Id)) << Row;
        char File[32];
        std::snprintf(File, sizeof File, "hall/gen-%06d.prg", Generation);
        EXPECT_TRUE(Files.count(File)) << File;
        EXPECT_NE(Row.find(File), std::string::npos) << Row;
    }
    EXPECT_EQ(Generation, 6);
    // The log's last line names the champion by the hash of its lines.
    const std::string& Log = Files.at("log.csv");
    const TProgramText Champion = SplitProgramText(Files.at("champion.prg"));
    EXPECT_NE(Log.find(HashText(GenomeHash(GenomeFromText(Champion)))), std::string::npos);
    EXPECT_EQ(std::count(Log.begin(), Log.end(), '\n'), 7);
}

// Every evaluation of the hall of fame is replayed by `tournament` with
// its seed: the same wins, draws and losses, and the cycles of the wins.
TEST_F(EvolveRun, EvaluationsReplayWithTournament) {
    const std::string Folder = In("run");
    fs::create_directories(Folder);
    for (const auto& [Name, Bytes] : Reference().Files) {
        fs::create_directories(fs::path(Folder) / fs::path(Name).parent_path());
        std::ofstream(fs::path(Folder) / Name, std::ios::binary) << Bytes;
    }
    std::istringstream Rows(Reference().Files.at("evaluations.csv"));
    std::string Row;
    std::getline(Rows, Row);
    int Replayed = 0;
    while (std::getline(Rows, Row)) {
        // generation,id,opponent,opponent_file,seed,rounds,wins,draws,losses,win_cycles
        std::vector<std::string> Field;
        std::istringstream Fields(Row);
        for (std::string F; std::getline(Fields, F, ',');)
            Field.push_back(F);
        ASSERT_EQ(Field.size(), 10u) << Row;
        char Hall[32];
        std::snprintf(Hall, sizeof Hall, "hall/gen-%06d.prg", std::atoi(Field[0].c_str()));
        const TArenaRun Run =
            RunArena({"tournament", "--json", "--small", "--seed", Field[4], "--rounds", Field[5],
                      In("run/" + std::string(Hall)), In("run/" + Field[3])});
        ASSERT_EQ(Run.Status, 0) << Run.Err;
        const std::string Wins = "\"wins\":";
        const std::size_t First = Run.Out.find(Wins), Second = Run.Out.find(Wins, First + 1);
        EXPECT_EQ(std::atoi(Run.Out.c_str() + First + Wins.size()), std::atoi(Field[6].c_str()));
        EXPECT_EQ(std::atoi(Run.Out.c_str() + Second + Wins.size()), std::atoi(Field[8].c_str()));
        EXPECT_NE(Run.Out.find("\"draws\":" + Field[7] + ","), std::string::npos) << Run.Out;
        long WinCycles = 0;
        const std::string Won = "\"winner\":1,\"cycles\":";
        for (std::size_t At = Run.Out.find(Won); At != std::string::npos;
             At = Run.Out.find(Won, At + 1))
            WinCycles += std::atol(Run.Out.c_str() + At + Won.size());
        EXPECT_EQ(WinCycles, std::atol(Field[9].c_str())) << Row;
        ++Replayed;
    }
    EXPECT_EQ(Replayed, 6 * 3);
}

// Immigrants take places of children: with the elite and the migrants they
// fill a population at most.
TEST_F(EvolveRun, ImmigrantsFitIntoThePopulation) {
    const TArenaRun TooMany = RunArena(With(Small(In("many")), {"--immigrants", "3"}));
    EXPECT_EQ(TooMany.Status, 2);
    EXPECT_NE(TooMany.Err.find("--immigrants 3, 2 elite and 1 migrants are more than a "
                               "population of 5: at most 2 immigrants"),
              std::string::npos)
        << TooMany.Err;
    EXPECT_FALSE(fs::exists(In("many")));
    const TArenaRun All = RunArena(With(Small(In("all"), "3"), {"--immigrants", "2"}));
    ASSERT_EQ(All.Status, 0) << All.Err;
    EXPECT_NE(ReadWholeFile(In("all/run.json")).find("\"immigrants\": 2"), std::string::npos);
    // Generation 2 and 3 hold two programs without parents on each island.
    std::istringstream Lineage(ReadWholeFile(In("all/lineage.csv")));
    std::string Line;
    int Fresh = 0;
    while (std::getline(Lineage, Line))
        Fresh +=
            CsvFields(Line).size() > 2 && CsvFields(Line)[1] == "[]" && CsvFields(Line)[2] != "1";
    EXPECT_EQ(Fresh, 2 * 2 * 2);
}

// What is refused leaves the folder as it was: every file, byte for byte.
TEST_F(EvolveRun, RefusalsTouchNothing) {
    const std::string Folder = In("run");
    ASSERT_EQ(RunArena(With(Small(Folder, "2"), {"--jobs", "2"})).Status, 0);
    const auto Before = FolderBytes(Folder);
    struct TCase {
        const char* What;
        std::vector<std::string> Args;
        int Status;
        std::string Message;
    };
    const std::string Resume = "--resume";
    const std::vector<TCase> Cases = {
        {"another seed",
         {"evolve", Resume, Folder, "--seed", "6"},
         2,
         "kvirlan-arena: --resume " + Folder + ": --seed 6 is not the run's (5)\n"},
        {"another field",
         {"evolve", Resume, Folder, "--rounds", "4"},
         2,
         "kvirlan-arena: --resume " + Folder + ": --rounds 4 is not the run's (1)\n"},
        {"another opponent",
         {"evolve", Resume, Folder, Example("target.prg"), Example("spinner.prg"),
          Example("hunter.prg")},
         2,
         "kvirlan-arena: --resume " + Folder + ": " + Example("hunter.prg") +
             " is not the run's opponents 3\n"},
        {"fewer generations",
         {"evolve", Resume, Folder, "--generations", "1"},
         2,
         "kvirlan-arena: --resume " + Folder +
             ": --generations 1 is fewer than the run's 2: a run's limits can only grow\n"},
        {"immigrants the run has none of",
         {"evolve", Resume, Folder, "--immigrants", "1"},
         2,
         "kvirlan-arena: --resume " + Folder + ": --immigrants 1 is not the run's (0)\n"},
        {"a ranking the run does not keep",
         {"evolve", Resume, Folder, "--maximin"},
         2,
         "kvirlan-arena: --resume " + Folder +
             ": --maximin: the run ranks its programs by their scores\n"},
        {"a task of no epoch",
         {"evolve", Resume, Folder, "--island", "1", "--epoch", "9"},
         2,
         "kvirlan-arena: --resume " + Folder +
             ": the run has 2 islands and 1 epoch, no island 1 in epoch 9\n"},
        {"an opponent the new run would remove", With(Small(Folder), {In("run/champion.prg")}), 2,
         "kvirlan-arena: --out " + Folder + " holds the program file " + In("run/champion.prg") +
             ", which the new run would remove\n"},
        {"an opponent that cannot be read", With(Small(Folder), {In("nosuch.prg")}), 1,
         "kvirlan-arena: " + In("nosuch.prg") + ": File not found\n"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const TArenaRun Run = RunArena(Case.Args);
        EXPECT_EQ(Run.Status, Case.Status);
        EXPECT_EQ(Run.Err, Case.Message);
        EXPECT_EQ(Run.Out, "");
        EXPECT_TRUE(FolderBytes(Folder) == Before) << Differences(FolderBytes(Folder), Before);
    }

    // A folder with anything else in it is no run's: it is left alone.
    std::ofstream(In("run/notes.txt")) << "mine";
    const TArenaRun Foreign = RunArena(Small(Folder));
    EXPECT_EQ(Foreign.Status, 2);
    EXPECT_EQ(Foreign.Err, "kvirlan-arena: --out " + Folder + " holds " + In("run/notes.txt") +
                               ", which is no part of an earlier run: give a new or an empty "
                               "folder\n");
    fs::remove(In("run/notes.txt"));
    EXPECT_TRUE(FolderBytes(Folder) == Before);
    EXPECT_FALSE(fs::exists(In("missing")));
    EXPECT_EQ(RunArena(With(Small(In("missing")), {In("nosuch.prg")})).Status, 1);
    EXPECT_FALSE(fs::exists(In("missing")));

    // A link that leads nowhere is told as one.
    fs::create_symlink(In("nowhere"), In("link"));
    const TArenaRun Dangling = RunArena(Small(In("link")));
    EXPECT_EQ(Dangling.Status, 2);
    EXPECT_EQ(Dangling.Err, "kvirlan-arena: --out " + In("link") + " is a symbolic link to " +
                                In("nowhere") +
                                ", which does not exist: give a folder, or make the one it "
                                "names\n");
    EXPECT_FALSE(fs::exists(In("nowhere")));
    EXPECT_TRUE(fs::is_symlink(In("link")));
}

// A new run in the folder of an earlier one replaces it whole: nothing of
// the earlier run is left, however much longer it ran.
TEST_F(EvolveRun, ANewRunReplacesAnEarlierOne) {
    const std::string Folder = In("run");
    ASSERT_EQ(RunArena({"evolve", "--seed", "9", "--small", "--islands", "3", "--population", "4",
                        "--rounds", "1", "--migration", "1", "--generations", "7", "--out", Folder,
                        Example("target.prg")})
                  .Status,
              0);
    ASSERT_EQ(RunArena(Small(Folder)).Status, 0);
    ExpectReference(Folder);
}

// A damaged checkpoint is said to be so, and changes nothing; so does a
// full disk, which leaves the last complete checkpoint to go on from.
TEST_F(EvolveRun, DamageAndFullDisksLeaveTheLastCheckpoint) {
    const std::string Folder = In("run");
    ASSERT_EQ(RunArena(With(Small(Folder, "2"), {"--jobs", "2"})).Status, 0);
    const std::string Checkpoint = In("run/checkpoint.json");
    const std::string Whole = ReadWholeFile(Checkpoint);
    std::ofstream(Checkpoint, std::ios::binary) << Whole.substr(0, Whole.size() / 2);
    const auto Damaged = FolderBytes(Folder);
    const TArenaRun Refused = RunArena({"evolve", "--resume", Folder, "--generations", "6"});
    EXPECT_EQ(Refused.Status, 1);
    EXPECT_EQ(Refused.Err.rfind("kvirlan-arena: " + Checkpoint + ": damaged checkpoint: ", 0), 0u)
        << Refused.Err;
    EXPECT_TRUE(FolderBytes(Folder) == Damaged);
    std::ofstream(Checkpoint, std::ios::binary) << Whole;

    // Room for every file but the plot: the third generation's files are
    // written up to the plot, which fails, and the checkpoint stays that of
    // the second.
    TRunLimits Limits;
    Limits.FileSize = Whole.size() + 20000;
    ASSERT_GT(ReadWholeFile(In("run/plot.png")).size(), Limits.FileSize);
    const TArenaRun Full =
        RunArenaLimited({"evolve", "--resume", Folder, "--generations", "6"}, Limits);
    EXPECT_EQ(Full.Status, 1);
    EXPECT_EQ(Full.Err, "kvirlan-arena: " + In("run/plot.png") + ": File too large\n");
    EXPECT_EQ(ReadWholeFile(Checkpoint), Whole);
    const TArenaRun Resumed = RunArena({"evolve", "--resume", Folder});
    ASSERT_EQ(Resumed.Status, 0) << Resumed.Err;
    ExpectReference(Folder);
}

// The arms race, racing, the map, immigrants and --maximin keep the run
// exact: the same files on one thread and on all the cores, and after a
// Ctrl-C in the middle of a generation (racing keeps the blocks of
// evaluations played) and a resume.
TEST_F(EvolveRun, ArmsRaceRacingAndTheMapStayExact) {
    auto Options = [&](const std::string& Folder) {
        std::vector<std::string> Args = {
            "evolve",        "--seed", "6",          "--small", "--islands",   "2",
            "--population",  "6",      "--rounds",   "3",       "--migration", "2",
            "--generations", "7",      "--coevolve", "--race",  "--hall-size", "2"};
        Args.insert(Args.end(), {"--map", "--immigrants", "2", "--maximin", "--out", Folder});
        for (const char* Opponent : {"target.prg", "spinner.prg", "wanderer.prg", "hunter.prg"})
            Args.push_back(Example(Opponent));
        return Args;
    };
    const std::string One = In("one");
    const TArenaRun First = RunArena(With(Options(One), {"--jobs", "1"}));
    ASSERT_EQ(First.Status, 0) << First.Err;
    const auto Files = FolderBytes(One);
    const std::string All = In("all");
    const TArenaRun Cores = RunArena(
        With(Options(All), {"--jobs", std::to_string(std::thread::hardware_concurrency())}));
    ASSERT_EQ(Cores.Status, 0) << Cores.Err;
    EXPECT_EQ(Summary(Cores.Out), Summary(First.Out));
    EXPECT_TRUE(FolderBytes(All) == Files) << Differences(FolderBytes(All), Files);

    const std::string Stopped = In("stopped");
    TBackground Run(With(Options(Stopped), {"--jobs", "2"}));
    if (Run.WaitUntil([&] { return CheckpointGeneration(Stopped) >= 3; }))
        Run.Signal(SIGINT);
    const TArenaRun Cut = Run.Wait();
    ASSERT_TRUE(Cut.Status == 130 || Cut.Status == 0) << Cut.Err;
    const TArenaRun Resumed = RunArena({"evolve", "--resume", Stopped, "--jobs", "3"});
    ASSERT_EQ(Resumed.Status, 0) << Resumed.Err;
    EXPECT_TRUE(FolderBytes(Stopped) == Files) << Differences(FolderBytes(Stopped), Files);

    // The map: a line a cell filled, each naming a program of that cell's
    // kind and length that loads; and the picture.
    std::istringstream Map(Files.at("map.csv"));
    std::string Line;
    std::getline(Map, Line);
    EXPECT_EQ(Line, "cell,row,column,kind,lines,island,id,name,score,max_score,hash,file");
    int Cells = 0;
    while (std::getline(Map, Line)) {
        ++Cells;
        const std::vector<std::string> Fields = CsvFields(Line);
        ASSERT_EQ(Fields.size(), 12u) << Line;
        const TProgramText Text = SplitProgramText(Files.at(Fields[11]));
        const TGenome Genome = GenomeFromText(Text);
        EXPECT_EQ(MapCell(Genome), std::stoi(Fields[0])) << Line;
        EXPECT_EQ(MapKind(MapCell(Genome) / MapColumns), Fields[3]) << Line;
        EXPECT_EQ(std::to_string(Genome.size()), Fields[4]) << Line;
        EXPECT_EQ(HashText(GenomeHash(Genome)), Fields[10]) << Line;
        for (const TWarning& Remark : CheckProgramFile(Files.at(Fields[11])))
            EXPECT_NE(Remark.Kind, TWarningKind::Warning) << Fields[11] << ": " << Remark.Text;
    }
    EXPECT_GE(Cells, 3);
    EXPECT_EQ(Files.at("map.png").rfind("\x89PNG", 0), 0u);
}

// In an arms race every program plays the hall too: its places hold the
// first opponents given until epoch 1's champion takes the first place
// after it, which the evaluations of the best of generation 3 name by its
// file; the log splits the best's score into the opponents' and the
// hall's. Racing plays fewer rounds than planned, and its first
// generation's best is the same program with the same results as without
// racing, since a program that may enter the elite plays to the end.
TEST_F(EvolveRun, TheHallHoldsTheChampionsAndRacingKeepsTheBest) {
    auto Options = [&](const std::string& Folder, std::initializer_list<std::string> More) {
        std::vector<std::string> Args = {
            "evolve",  "--seed", "6",        "--small", "--islands",   "2", "--population",  "6",
            "--elite", "1",      "--rounds", "3",       "--migration", "2", "--generations", "3",
            "--out",   Folder};
        Args.insert(Args.end(), More);
        for (const char* Opponent : {"target.prg", "spinner.prg", "hunter.prg", "wanderer.prg"})
            Args.push_back(Example(Opponent));
        return Args;
    };
    const std::string Race = In("race"), Arms = In("arms"), Plain = In("plain");
    ASSERT_EQ(RunArena(Options(Arms, {"--coevolve", "--hall-size", "2"})).Status, 0);
    std::istringstream Log(ReadWholeFile(Arms + "/log.csv"));
    std::string Line;
    std::getline(Log, Line);
    EXPECT_EQ(Line, "generation,rounds,best,median,best_id,champion_id,champion_score,"
                    "champion_hash,champion_parents,best_given,best_hall");
    std::string EpochChampion;
    while (std::getline(Log, Line)) {
        const std::vector<std::string> Fields = CsvFields(Line);
        ASSERT_GE(Fields.size(), 8u) << Line;
        // Past the parents, which may be quoted: the two last fields.
        const std::size_t Hall = Line.rfind(','), Given = Line.rfind(',', Hall - 1);
        EXPECT_EQ(std::stoull(Line.substr(Given + 1)) + std::stoull(Line.substr(Hall + 1)),
                  std::stoull(Fields[2]))
            << Line;
        if (Fields[0] == "2")
            EpochChampion = Fields[5];
        EXPECT_EQ(std::stoull(Fields[1]), std::stoull(Fields[0]) * 2 * 6 * 6 * 3) << Line;
    }
    std::set<std::string> Generation3;
    std::istringstream Evaluations(ReadWholeFile(Arms + "/evaluations.csv"));
    std::getline(Evaluations, Line);
    while (std::getline(Evaluations, Line))
        if (Line.starts_with("3,")) {
            Generation3.insert(CsvFields(Line).at(3));
        } else if (Line.starts_with("1,")) {
            EXPECT_EQ(CsvFields(Line).at(3).rfind("opponents/", 0), 0u) << Line;
        }
    // Epoch 1's champion is the best of generation 1 or 2.
    const std::string Generation2Hall = ReadWholeFile(Arms + "/hall-of-fame.csv");
    EXPECT_TRUE(
        Generation3.count("hall/gen-000001.prg") + Generation3.count("hall/gen-000002.prg") == 1)
        << Generation2Hall;
    EXPECT_EQ(Generation3.size(), 5u); // the four given, and the champion
    EXPECT_FALSE(EpochChampion.empty());

    ASSERT_EQ(RunArena(Options(Race, {"--race"})).Status, 0);
    ASSERT_EQ(RunArena(Options(Plain, {})).Status, 0);
    EXPECT_EQ(ReadWholeFile(Race + "/hall/gen-000001.prg"),
              ReadWholeFile(Plain + "/hall/gen-000001.prg"));
    std::istringstream RaceLog(ReadWholeFile(Race + "/log.csv"));
    std::getline(RaceLog, Line);
    EXPECT_TRUE(Line.ends_with(",rounds_played")) << Line;
    std::uint64_t Planned = 0, Played = 0;
    while (std::getline(RaceLog, Line)) {
        Planned = std::stoull(CsvFields(Line).at(1));
        Played = std::stoull(Line.substr(Line.rfind(',') + 1));
    }
    EXPECT_EQ(Planned, 3u * 2 * 6 * 4 * 3);
    EXPECT_LT(Played, Planned);
    auto FirstEvaluations = [&](const std::string& Folder) {
        std::istringstream In(ReadWholeFile(Folder + "/evaluations.csv"));
        std::string Row, Rows;
        while (std::getline(In, Row))
            if (Row.starts_with("1,"))
                Rows += Row + "\n";
        return Rows;
    };
    EXPECT_EQ(FirstEvaluations(Race), FirstEvaluations(Plain));
    EXPECT_FALSE(FirstEvaluations(Race).empty());

    // Racing by the worst opponent first: it stops only programs that can
    // reach the elite by neither.
    const std::string RaceWorst = In("race-worst"), Worst = In("worst");
    ASSERT_EQ(RunArena(Options(RaceWorst, {"--race", "--maximin"})).Status, 0);
    ASSERT_EQ(RunArena(Options(Worst, {"--maximin"})).Status, 0);
    EXPECT_EQ(ReadWholeFile(RaceWorst + "/hall/gen-000001.prg"),
              ReadWholeFile(Worst + "/hall/gen-000001.prg"));
    EXPECT_EQ(FirstEvaluations(RaceWorst), FirstEvaluations(Worst));
    EXPECT_NE(ReadWholeFile(RaceWorst + "/log.csv"), ReadWholeFile(Worst + "/log.csv"));
}

// While stderr is no terminal (as here), a line per generation tells how
// the run goes.
TEST_F(EvolveRun, BatchRunsTellEveryGeneration) {
    const TArenaRun Run = RunArena(With(Small(In("run"), "3"), {"--jobs", "2"}));
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    std::istringstream Err(Run.Err);
    std::string Line;
    for (int G = 1; G <= 3; ++G) {
        ASSERT_TRUE(std::getline(Err, Line)) << Run.Err;
        EXPECT_EQ(Line.rfind("evolve: generation " + std::to_string(G) + " of 3, " +
                                 std::to_string(G * 30) + " rounds, best ",
                             0),
                  0u)
            << Line;
        EXPECT_NE(Line.find(" of 9, "), std::string::npos) << Line;
        EXPECT_NE(Line.find(" rounds/s, "), std::string::npos) << Line;
        EXPECT_TRUE(Line.ends_with(" left")) << Line;
    }
    EXPECT_FALSE(std::getline(Err, Line)) << Run.Err;
}

} // namespace
} // namespace kvirlan::tests
