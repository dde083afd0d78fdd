// The parallel rounds: recorded in round order whatever the threads do,
// stopped cleanly, never more threads than can run; and the log that keeps
// a tournament's games for --json outside memory.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "arena/cpus.h"
#include "arena/game.h"
#include "arena/rounds.h"
#include "cli/interrupt.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/tournament.h"
#include "tests/arena/arena_runner.h"

namespace kvirlan::tests {
namespace {

// Two programs that decide most rounds quickly on the small field.
std::unique_ptr<TGameState> LoadedPair() {
    auto S = std::make_unique<TGameState>();
    SetSmallField(*S);
    EXPECT_EQ(LoadPrograms(*S, {Fixture("randomhunter.prg"), Fixture("guard.prg")}), std::nullopt);
    return S;
}

struct TRecorded {
    std::vector<std::uint64_t> Rounds;
    std::vector<TRoundResult> Games;
};

TRecorded PlayRecorded(const TGameState& Loaded, std::uint64_t Count, unsigned Jobs,
                       const std::function<bool()>& Stop = {}) {
    TRecorded Out;
    PlayRounds(
        Loaded, Count, Jobs,
        [&](TGameState& S, std::uint64_t r) {
            S = Loaded;
            return static_cast<std::uint32_t>(100 + r);
        },
        [&](std::uint64_t r, const TRoundResult& Game) {
            Out.Rounds.push_back(r);
            Out.Games.push_back(Game);
        },
        {}, Stop);
    return Out;
}

std::vector<std::uint64_t> Numbers(std::uint64_t Count) {
    std::vector<std::uint64_t> All(Count);
    for (std::uint64_t r = 0; r < Count; ++r)
        All[r] = r;
    return All;
}

TEST(ArenaRounds, AreRecordedInRoundOrderWithTheResultsOfOneThread) {
    const auto Loaded = LoadedPair();
    const TRecorded One = PlayRecorded(*Loaded, 24, 1);
    ASSERT_EQ(One.Rounds, Numbers(24));
    for (unsigned Jobs : {3u, 64u}) {
        const TRecorded Many = PlayRecorded(*Loaded, 24, Jobs);
        EXPECT_EQ(Many.Rounds, Numbers(24)) << Jobs << " jobs";
        for (std::size_t r = 0; r < 24; ++r) {
            EXPECT_EQ(Many.Games[r].Winner, One.Games[r].Winner) << "round " << r;
            EXPECT_EQ(Many.Games[r].Cycles, One.Games[r].Cycles) << "round " << r;
        }
    }
}

// A Stop that says true at its k + 1st call: asked before every round, it
// stops the rounds after exactly k, however fast they are played.
std::function<bool()> StopAfter(std::uint64_t Rounds) {
    auto Asked = std::make_shared<std::uint64_t>(0);
    return [Asked, Rounds] { return (*Asked)++ >= Rounds; };
}

// Stopped, the rounds recorded are those played without a gap from round
// 0: the rounds under way are finished, no other starts.
TEST(ArenaRounds, StoppedRecordsTheRoundsPlayedWithoutAGap) {
    const auto Loaded = LoadedPair();
    for (const unsigned Jobs : {1u, 3u}) {
        const TRecorded One = PlayRecorded(*Loaded, 1000000, Jobs, StopAfter(7));
        EXPECT_EQ(One.Rounds, Numbers(7)) << Jobs << " jobs";
        const TRecorded Again = PlayRecorded(*Loaded, 7, 1);
        for (std::size_t r = 0; r < One.Rounds.size(); ++r)
            EXPECT_EQ(One.Games[r].Cycles, Again.Games[r].Cycles) << "round " << r;
    }
    EXPECT_TRUE(PlayRecorded(*Loaded, 1000000, 2, StopAfter(0)).Rounds.empty());
}

TEST(ArenaRounds, TournamentStoppedIsMarkedWithTheRoundsPlayed) {
    const auto Loaded = LoadedPair();
    const TTournamentResult Stopped = RunRounds(*Loaded, 5, 4000000000u, 2, {}, {}, StopAfter(9));
    EXPECT_TRUE(Stopped.Interrupted);
    EXPECT_EQ(Stopped.PlannedRounds, 4000000000u);
    EXPECT_EQ(Stopped.Rounds, 9u);
    const TTournamentResult Whole = RunRounds(*Loaded, 5, Stopped.Rounds, 2);
    EXPECT_FALSE(Whole.Interrupted);
    EXPECT_EQ(Stopped.Wins, Whole.Wins);
    EXPECT_EQ(Stopped.Draws, Whole.Draws);
    EXPECT_EQ(Stopped.CycleSum, Whole.CycleSum);
}

TEST(ArenaRounds, NoMoreThreadsThanRoundsOrCpus) {
    const unsigned Cpus = AllowedCpus();
    EXPECT_EQ(UsefulJobs(1024, 3), std::min(3u, Cpus));
    EXPECT_EQ(UsefulJobs(1024, 1000000), std::min(1024u, Cpus));
    EXPECT_EQ(UsefulJobs(1, 1000000), 1u);
    EXPECT_EQ(UsefulJobs(8, 0), 1u);
}

// The CPUs that the process may run on, not the machine's: under a mask of
// one CPU (as taskset -c 0 sets it) the default and the ceiling of --jobs
// are 1.
TEST(ArenaRounds, ThreadsFollowTheAffinityMask) {
    cpu_set_t Former;
    ASSERT_EQ(sched_getaffinity(0, sizeof Former, &Former), 0);
    int First = 0;
    while (!CPU_ISSET(First, &Former))
        ++First;
    cpu_set_t One;
    CPU_ZERO(&One);
    CPU_SET(First, &One);
    ASSERT_EQ(sched_setaffinity(0, sizeof One, &One), 0);
    const unsigned Allowed = AllowedCpus();
    const unsigned Useful = UsefulJobs(1024, 1000000);
    const unsigned Default = ReadJobs(TNumberOption{});
    ASSERT_EQ(sched_setaffinity(0, sizeof Former, &Former), 0);
    EXPECT_EQ(Allowed, 1u);
    EXPECT_EQ(Useful, 1u);
    EXPECT_EQ(Default, 1u);
    EXPECT_EQ(AllowedCpus(), std::min<unsigned>(static_cast<unsigned>(CPU_COUNT(&Former)),
                                                CgroupCpus().value_or(UINT32_MAX)));
}

struct TQuotaCase {
    const char* CpuMax;
    std::optional<unsigned> Cpus;
};

class ArenaCpuQuota : public ::testing::TestWithParam<TQuotaCase> {};

TEST_P(ArenaCpuQuota, AllowsTheQuotaOverThePeriodRoundedUp) {
    EXPECT_EQ(QuotaCpus(GetParam().CpuMax), GetParam().Cpus) << GetParam().CpuMax;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArenaCpuQuota,
    ::testing::Values(TQuotaCase{"max 100000\n", std::nullopt}, TQuotaCase{"max", std::nullopt},
                      TQuotaCase{"100000 100000\n", 1u}, TQuotaCase{"150000 100000\n", 2u},
                      TQuotaCase{"200000 100000", 2u}, TQuotaCase{"50000 100000\n", 1u},
                      TQuotaCase{"1000 100000\n", 1u}, TQuotaCase{"1600000 100000\n", 16u},
                      TQuotaCase{"", std::nullopt}, TQuotaCase{"100000\n", std::nullopt},
                      TQuotaCase{"100000 0\n", std::nullopt},
                      TQuotaCase{"-5 100000\n", std::nullopt},
                      TQuotaCase{"100000 100000 7\n", std::nullopt}));

// A cgroup tree of the test's own: the quota of the process's cgroup or of
// any above it bounds the CPUs; the fewest counts.
struct TCgroupCase {
    const char* What;
    std::string Self; // the text of the process's cgroup file
    std::vector<std::pair<std::string, std::string>> CpuMax; // cgroup (under the root), text
    std::optional<unsigned> Cpus;
    // Other files of the tree (a path under the root, text): cgroup v1's.
    std::vector<std::pair<std::string, std::string>> Files = {};
};

void PrintTo(const TCgroupCase& Case, std::ostream* Out) {
    *Out << Case.What;
}

class ArenaCgroup : public TFolderTest, public ::testing::WithParamInterface<TCgroupCase> {};

TEST_P(ArenaCgroup, QuotaOnTheWayToTheRootBoundsTheCpus) {
    const TCgroupCase& Case = GetParam();
    std::ofstream(In("self")) << Case.Self;
    for (const auto& [Group, Text] : Case.CpuMax) {
        std::filesystem::create_directories(Dir / "root" / Group);
        std::ofstream((Dir / "root" / Group / "cpu.max").string()) << Text;
    }
    for (const auto& [File, Text] : Case.Files) {
        std::filesystem::create_directories((Dir / "root" / File).parent_path());
        std::ofstream((Dir / "root" / File).string()) << Text;
    }
    EXPECT_EQ(CgroupCpus(In("root"), In("self")), Case.Cpus);
    const unsigned Mask = AllowedCpus(In("root"), In("missing"));
    EXPECT_EQ(AllowedCpus(In("root"), In("self")), std::min(Mask, Case.Cpus.value_or(Mask)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArenaCgroup,
    ::testing::Values(
        TCgroupCase{"NoQuota", "0::/a/b\n", {{"a", "max 100000\n"}, {"a/b", "max 100000\n"}}, {}},
        TCgroupCase{
            "OwnQuota", "0::/a/b\n", {{"a", "max 100000\n"}, {"a/b", "50000 100000\n"}}, 1u},
        TCgroupCase{
            "QuotaAbove", "0::/a/b\n", {{"a", "300000 100000\n"}, {"a/b", "max 100000\n"}}, 3u},
        TCgroupCase{"FewestCounts",
                    "0::/a/b\n",
                    {{"a", "200000 100000\n"}, {"a/b", "700000 100000\n"}},
                    2u},
        // A container sees its own cgroup as the root of the tree.
        TCgroupCase{"ContainerRoot", "0::/\n", {{"", "150000 100000\n"}}, 2u},
        TCgroupCase{"AmongVersionOneLines",
                    "12:cpu,cpuacct:/x\n0::/a\n1:name=systemd:/y\n",
                    {{"a", "400000 100000\n"}},
                    4u},
        TCgroupCase{"OnlyVersionOne", "4:cpu,cpuacct:/a\n", {{"a", "100000 100000\n"}}, {}},
        TCgroupCase{"OutsideTheTreeTakesTheRoot",
                    "0::/../../a\n",
                    {{"", "500000 100000\n"}, {"a", "100000 100000\n"}},
                    5u},
        TCgroupCase{"NoFile", "", {}, {}},
        // Cgroup v1: the cpu controller's hierarchy, mounted under the names
        // of its controllers or as cpu, with a quota of -1 for none.
        TCgroupCase{"VersionOne",
                    "4:cpu,cpuacct:/a/b\n",
                    {},
                    3u,
                    {{"cpu,cpuacct/a/b/cpu.cfs_quota_us", "250000\n"},
                     {"cpu,cpuacct/a/b/cpu.cfs_period_us", "100000\n"}}},
        TCgroupCase{"VersionOneNoQuota",
                    "4:cpu,cpuacct:/a\n",
                    {},
                    {},
                    {{"cpu,cpuacct/a/cpu.cfs_quota_us", "-1\n"},
                     {"cpu,cpuacct/a/cpu.cfs_period_us", "100000\n"}}},
        TCgroupCase{"VersionOneQuotaAbove",
                    "2:cpuacct:/x\n3:cpu:/a/b\n",
                    {},
                    2u,
                    {{"cpu/a/cpu.cfs_quota_us", "200000\n"},
                     {"cpu/a/cpu.cfs_period_us", "100000\n"},
                     {"cpu/a/b/cpu.cfs_quota_us", "-1\n"},
                     {"cpu/a/b/cpu.cfs_period_us", "100000\n"}}},
        // A container of cgroup v1 sees its own cgroup at the root of the
        // hierarchy, under the name of its link.
        TCgroupCase{"VersionOneContainer",
                    "5:cpuacct,cpu:/docker/0123abcd\n",
                    {},
                    2u,
                    {{"cpu/cpu.cfs_quota_us", "150000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}}},
        TCgroupCase{
            "BothVersionsFewestCounts",
            "1:cpu:/a\n0::/b\n",
            {{"b", "400000 100000\n"}},
            3u,
            {{"cpu/a/cpu.cfs_quota_us", "300000\n"}, {"cpu/a/cpu.cfs_period_us", "100000\n"}}}),
    [](const auto& Info) { return std::string(Info.param.What); });

// The progress bar's time left, as people read a time: minutes and seconds,
// then hours, then days.
struct TTimeLeftCase {
    std::uint64_t Seconds;
    const char* Shown;
};

class ArenaTimeLeft : public ::testing::TestWithParam<TTimeLeftCase> {};

TEST_P(ArenaTimeLeft, ShowsHoursAndDaysAsPeopleReadThem) {
    EXPECT_EQ(TimeLeftText(GetParam().Seconds), GetParam().Shown) << GetParam().Seconds;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArenaTimeLeft,
    ::testing::Values(TTimeLeftCase{0, "0:00"}, TTimeLeftCase{7, "0:07"}, TTimeLeftCase{60, "1:00"},
                      TTimeLeftCase{725, "12:05"}, TTimeLeftCase{3599, "59:59"},
                      TTimeLeftCase{3600, "1:00:00"}, TTimeLeftCase{3661, "1:01:01"},
                      TTimeLeftCase{86399, "23:59:59"}, TTimeLeftCase{86400, "1 day 0:00:00"},
                      TTimeLeftCase{90061, "1 day 1:01:01"},
                      TTimeLeftCase{172800, "2 days 0:00:00"},
                      // 12418 minutes and 2 seconds.
                      TTimeLeftCase{745082, "8 days 14:58:02"},
                      TTimeLeftCase{86400ull * 36500, "36500 days 0:00:00"}));

// A second Ctrl-C ends the tool at once; the progress bar's line it leaves
// gets its line end first, so that the shell's prompt starts on a line of
// its own. A bar erased leaves no line to end.
class ArenaSecondInterrupt : public ::testing::TestWithParam<bool> {};

TEST_P(ArenaSecondInterrupt, EndsTheProgressBarsLine) {
    const bool Erased = GetParam();
    int Pipe[2];
    ASSERT_EQ(pipe(Pipe), 0);
    const pid_t Child = fork();
    if (Child == 0) {
        close(Pipe[0]);
        signal(SIGINT, SIG_DFL);
        std::FILE* Terminal = fdopen(Pipe[1], "w");
        const TInterruptWatch Watch;
        TProgressBar Bar(Terminal, 10);
        Bar.Show(3);
        if (Erased)
            Bar.Erase();
        raise(SIGINT);
        if (!Watch.Requested().load())
            _exit(3);
        raise(SIGINT);
        _exit(0);
    }
    close(Pipe[1]);
    std::string Written;
    char Piece[4096];
    ssize_t Read;
    while ((Read = read(Pipe[0], Piece, sizeof Piece)) > 0)
        Written.append(Piece, static_cast<std::size_t>(Read));
    close(Pipe[0]);
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGINT) << Status;
    EXPECT_TRUE(Written.ends_with(Erased ? " left\x1B[K\r\x1B[K" : " left\x1B[K\n")) << Written;
}

INSTANTIATE_TEST_SUITE_P(Bar, ArenaSecondInterrupt, ::testing::Bool(),
                         [](const auto& Info) { return Info.param ? "Erased" : "Shown"; });

// The games come back in order, from memory and from the file alike, and the
// file is no file that anyone else sees.
TEST(ArenaGameLog, GivesBackEveryGameInOrderPastItsMemory) {
    const std::string Folder = TemporaryPath("-log");
    std::filesystem::create_directory(Folder);
    {
        TGameLog Log(30, Folder); // ten games in memory
        for (int r = 0; r < 1000; ++r)
            ASSERT_TRUE(Log.Append(TRoundResult{static_cast<std::uint8_t>(r % 16),
                                                r % 7 == 0 ? 50000 : r * 37 % 50000}));
        EXPECT_TRUE(std::filesystem::is_empty(Folder));
        for (int Pass = 0; Pass < 2; ++Pass) {
            int Next = 0;
            EXPECT_TRUE(Log.ForEach([&](std::uint64_t r, const TRoundResult& Game) {
                ASSERT_EQ(r, static_cast<std::uint64_t>(Next));
                EXPECT_EQ(Game.Winner, Next % 16);
                EXPECT_EQ(Game.Cycles, Next % 7 == 0 ? 50000 : Next * 37 % 50000);
                ++Next;
            }));
            EXPECT_EQ(Next, 1000);
        }
        EXPECT_EQ(Log.Size(), 1000u);
    }
    std::filesystem::remove_all(Folder);
}

TEST(ArenaGameLog, FolderThatCannotTakeTheFileIsAFailureWithItsReason) {
    TGameLog Log(6, TemporaryPath("-missing"));
    EXPECT_TRUE(Log.Append({1, 10}));
    EXPECT_TRUE(Log.Append({2, 20}));
    EXPECT_FALSE(Log.Append({1, 30}));
    ASSERT_TRUE(Log.Failure().has_value());
    EXPECT_NE(Log.Failure()->find("No such file or directory"), std::string::npos);
    EXPECT_FALSE(Log.ForEach([](std::uint64_t, const TRoundResult&) {}));
}

// The file is made when the games are known not to fit in memory, before
// the first is played: once made, the folder may go.
TEST(ArenaGameLog, ReserveMakesTheFileBeforeTheFirstGame) {
    const std::string Folder = TemporaryPath("-log");
    std::filesystem::create_directory(Folder);
    TGameLog Log(30, Folder);
    EXPECT_TRUE(Log.Reserve(1000));
    std::filesystem::remove(Folder);
    for (int r = 0; r < 1000; ++r)
        ASSERT_TRUE(Log.Append({static_cast<std::uint8_t>(r % 3), r})) << *Log.Failure();
    int Next = 0;
    EXPECT_TRUE(Log.ForEach([&](std::uint64_t r, const TRoundResult& Game) {
        EXPECT_EQ(r, static_cast<std::uint64_t>(Next));
        EXPECT_EQ(Game.Cycles, Next++);
    }));
    EXPECT_EQ(Next, 1000);
}

// Games that fit in memory need no file: a folder that could not take one
// does not matter; one more, and it fails before the first game.
TEST(ArenaGameLog, ReserveFailsAtOnceOnlyWhenTheGamesPassTheMemory) {
    const std::string Missing = TemporaryPath("-missing");
    TGameLog Fits(30, Missing);
    EXPECT_TRUE(Fits.Reserve(10));
    EXPECT_EQ(Fits.Failure(), std::nullopt);
    TGameLog Passes(30, Missing);
    EXPECT_FALSE(Passes.Reserve(11));
    EXPECT_EQ(Passes.Failure(),
              "No such file or directory (" + Missing + "/kvirlan-arena-games.XXXXXX)");
    EXPECT_FALSE(Passes.Append({1, 10}));
}

// An empty TMPDIR is no folder named: the system's own is taken, as where
// it is unset.
TEST(ArenaGameLog, EmptyTemporaryFolderVariableIsTakenAsUnset) {
    const char* Former = std::getenv("TMPDIR");
    const std::optional<std::string> Kept =
        Former ? std::optional<std::string>(Former) : std::nullopt;
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(TemporaryFolder(), "/tmp");
    {
        TGameLog Log(6);
        for (int r = 0; r < 10; ++r)
            EXPECT_TRUE(Log.Append({1, r})) << Log.Failure().value_or("");
    }
    unsetenv("TMPDIR");
    EXPECT_EQ(TemporaryFolder(), "/tmp");
    setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(TemporaryFolder(), "/var/tmp");
    if (Kept)
        setenv("TMPDIR", Kept->c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// A TMPDIR that cannot take the games of --json is told before the first
// round (so before the seed), whatever the rounds would have taken.
struct TTemporaryFolderCase {
    const char* What;
    std::string Folder; // FILE stands for a file, LOCKED for a folder that may not be written
    std::string Reason;
    rlim_t FileSize = 0;
};

void PrintTo(const TTemporaryFolderCase& Case, std::ostream* Out) {
    *Out << Case.What;
}

class ArenaGameLogFolder : public TFolderTest,
                           public ::testing::WithParamInterface<TTemporaryFolderCase> {};

TEST_P(ArenaGameLogFolder, ThatCannotTakeTheGamesFailsBeforeTheFirstRound) {
    const TTemporaryFolderCase& Case = GetParam();
    std::string Folder = In(Case.Folder);
    if (Case.Folder == "FILE") {
        std::ofstream(In("file")) << "a file";
        Folder = In("file");
    } else if (Case.Folder == "LOCKED") {
        if (geteuid() == 0)
            GTEST_SKIP() << "root may write in every folder";
        std::filesystem::create_directory(In("locked"));
        chmod(In("locked").c_str(), 0500);
        Folder = In("locked");
    } else if (Case.Folder == "FULL") {
        Folder = Dir.string();
    }
    TRunLimits Limits;
    Limits.Environment = {{"TMPDIR", Folder}};
    Limits.FileSize = Case.FileSize;
    const TArenaRun Run = RunArenaLimited({"tournament", "--json", "--small", "--rounds", "349526",
                                           Fixture("randomhunter.prg"), Fixture("guard.prg")},
                                          Limits);
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Err, "kvirlan-arena: cannot keep the games for --json: " + Case.Reason + " (" +
                           Folder + "/kvirlan-arena-games.XXXXXX)\n");
    EXPECT_EQ(Run.Out, "");
    if (Case.Folder == "LOCKED")
        chmod(In("locked").c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArenaGameLogFolder,
    ::testing::Values(TTemporaryFolderCase{"Missing", "missing", "No such file or directory"},
                      TTemporaryFolderCase{"File", "FILE", "Not a directory"},
                      TTemporaryFolderCase{"NotWritable", "LOCKED", "Permission denied"},
                      // A disk that takes no more than a few bytes.
                      TTemporaryFolderCase{"Full", "FULL", "File too large", 1000}),
    [](const auto& Info) { return std::string(Info.param.What); });

} // namespace
} // namespace kvirlan::tests
