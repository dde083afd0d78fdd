// The rules that every subcommand of kvirlan-arena keeps (docs/arena.md,
// "Common to every subcommand"): how options are written, how file names
// stand in messages and are used as the bytes they are, how standard output
// and files are written, that no command writes over its own program files,
// Ctrl-C in a long tournament or hill, and no more game states than threads
// that can run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/records.h"
#include "tests/arena/arena_runner.h"

namespace kvirlan::tests {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const std::string Hunter = Fixture("randomhunter.prg");
const std::string Guard = Fixture("guard.prg");
const std::string Spinner = Fixture("idlespinner.prg");

// The sanitizers reserve terabytes of address space for their own books,
// so there no address space limit is set.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif
constexpr rlim_t AddressSpace = Sanitized ? 0 : 192 * 1024 * 1024;

// A command line for a test's name: the arguments, fixture paths by their
// file name, bytes outside printable ASCII as <hh>.
std::string Described(const std::vector<std::string>& Args) {
    std::string Out;
    for (const std::string& Arg : Args) {
        Out += Out.empty() ? "" : " ";
        const std::size_t Slash = Arg.rfind('/');
        for (char Ch : Slash == std::string::npos ? Arg : Arg.substr(Slash + 1)) {
            const auto Byte = static_cast<unsigned char>(Ch);
            char Hex[8];
            std::snprintf(Hex, sizeof Hex, "<%02x>", Byte);
            Out += Byte >= 0x20 && Byte < 0x7F ? std::string(1, Ch) : std::string(Hex);
        }
    }
    return Out.empty() ? "(no arguments)" : Out;
}

class ArenaFolderTest : public TFolderTest {};

// --- how options are written ------------------------------------------

struct TUsageCase {
    std::vector<std::string> Args;
    std::string Message; // the first line on stderr
};

void PrintTo(const TUsageCase& Case, std::ostream* Out) {
    *Out << Described(Case.Args);
}

class ArenaOptionWriting : public ::testing::TestWithParam<TUsageCase> {};

TEST_P(ArenaOptionWriting, IsAUsageErrorBeforeAnyFileIsRead) {
    const TArenaRun Run = RunArena(GetParam().Args);
    EXPECT_EQ(Run.Status, 2);
    EXPECT_EQ(Run.Out, "");
    EXPECT_EQ(SplitLines(Run.Err).at(0), GetParam().Message) << Run.Err;
    EXPECT_NE(Run.Err.find("\nUsage: kvirlan-arena "), std::string::npos) << Run.Err;
}

// The files do not exist: a rule that let the command go on would report
// them instead.
INSTANTIATE_TEST_SUITE_P(
    Table, ArenaOptionWriting,
    ::testing::Values(
        TUsageCase{{"run", "--small", "--small", "a.prg"}, "kvirlan-arena: --small is given twice"},
        TUsageCase{{"show", "--small", "b.prg", "--small"},
                   "kvirlan-arena: --small is given twice"},
        TUsageCase{{"tournament", "--json", "--json", "a.prg", "b.prg"},
                   "kvirlan-arena: --json is given twice"},
        TUsageCase{{"hill", "--json", "--small", "a.prg", "b.prg", "--json"},
                   "kvirlan-arena: --json is given twice"},
        TUsageCase{{"render", "--idle", "--idle", "--out", "x.png"},
                   "kvirlan-arena: --idle is given twice"},
        TUsageCase{{"render", "--tournament", "--tournament", "--out", "x.png", "a.prg", "b.prg"},
                   "kvirlan-arena: --tournament is given twice"},
        TUsageCase{{"render", "--out", "x.png", "--out=y.png", "a.prg"},
                   "kvirlan-arena: --out is given twice"},
        TUsageCase{{"render", "--frames", "d", "--frames", "d", "a.prg"},
                   "kvirlan-arena: --frames is given twice"},
        TUsageCase{{"run", "--seed=1", "--seed", "1", "a.prg"},
                   "kvirlan-arena: --seed is given twice"},
        TUsageCase{{"tournament", "--jobs", "2", "--rounds", "3", "--jobs", "2", "a.prg", "b.prg"},
                   "kvirlan-arena: --jobs is given twice"},
        TUsageCase{{"show", "--every", "1", "--cycles", "5", "--every", "1", "a.prg"},
                   "kvirlan-arena: --every is given twice"},
        TUsageCase{{"render", "--out", "", "a.prg"}, "kvirlan-arena: --out needs a value"},
        TUsageCase{{"render", "--idle", "--out", ""}, "kvirlan-arena: --out needs a value"},
        TUsageCase{{"render", "--frames", "", "a.prg"}, "kvirlan-arena: --frames needs a value"},
        TUsageCase{{"run", "--seed", "", "a.prg"}, "kvirlan-arena: --seed needs a value"},
        TUsageCase{{"hill", "--rounds=", "a.prg", "b.prg"},
                   "kvirlan-arena: --rounds needs a value after \"=\""},
        TUsageCase{{"render", "--idle=yes", "--out", "x.png"},
                   "kvirlan-arena: --idle takes no value"},
        TUsageCase{{"render", "--tournament=", "--out", "x.png", "a.prg", "b.prg"},
                   "kvirlan-arena: --tournament takes no value"}));

TEST(ArenaOptionWritingAfterDashes, EveryArgumentIsAFile) {
    const TArenaRun Run = RunArena({"run", "--seed", "1", "--", "--small", "--small"});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Err, "kvirlan-arena: --small: File not found\n");
}

// --- outside text in messages --------------------------------------------

struct TMessageCase {
    std::vector<std::string> Args;
    int Status;
    std::string Message; // the first line on stderr
};

void PrintTo(const TMessageCase& Case, std::ostream* Out) {
    *Out << Described(Case.Args);
}

class ArenaMessage : public ::testing::TestWithParam<TMessageCase> {};

// A terminal shows the message as it is meant: no byte of it is a control
// character, and it is valid UTF-8.
TEST_P(ArenaMessage, ShowsOutsideTextPrintable) {
    const TArenaRun Run = RunArena(GetParam().Args);
    EXPECT_EQ(Run.Status, GetParam().Status);
    EXPECT_EQ(SplitLines(Run.Err).at(0), GetParam().Message) << Run.Err;
    for (char Ch : Run.Err)
        EXPECT_TRUE(Ch == '\n' || static_cast<unsigned char>(Ch) >= 0x20) << Run.Err;
}

const std::string Red = "\x1B[31mred.prg";
const std::string RedShown = "\\x1b[31mred.prg";

std::vector<TMessageCase> MessageCases() {
    std::vector<TMessageCase> Cases = {
        TMessageCase{{"run", Red}, 1, "kvirlan-arena: " + RedShown + ": File not found"},
        TMessageCase{{"show", Hunter, Red}, 1, "kvirlan-arena: " + RedShown + ": File not found"},
        TMessageCase{
            {"tournament", Red, Hunter}, 1, "kvirlan-arena: " + RedShown + ": File not found"},
        TMessageCase{{"hill", Hunter, Red}, 1, "kvirlan-arena: " + RedShown + ": File not found"},
        TMessageCase{{"check", Red}, 1, "kvirlan-arena: " + RedShown + ": File not found"},
        TMessageCase{{"run", "g\xFF\x0D.prg"}, 1, "kvirlan-arena: g\\xff\\x0d.prg: File not found"},
        TMessageCase{{"run", std::string("\xC2\x9B") + "1m.prg"},
                     1,
                     "kvirlan-arena: \\xc2\\x9b1m.prg: File not found"},
        TMessageCase{
            {"run", "Охотник\x07.prg"}, 1, "kvirlan-arena: Охотник\\x07.prg: File not found"},
        TMessageCase{{"pl\x1B[2Jay"}, 2, "kvirlan-arena: unknown command \"pl\\x1b[2Jay\""},
        TMessageCase{{"run", "--seed", "1\x1B[2J", Hunter},
                     2,
                     "kvirlan-arena: --seed: \"1\\x1b[2J\" is not a number in 0..4294967295"},
        TMessageCase{
            {"run", "--\x1B[2J", Hunter}, 2, "kvirlan-arena: unknown option --\\x1b[2J for run"}};
#ifdef KVIRLAN_ARENA_RENDER
    // Without the drawing, render says so before it reads a file.
    Cases.push_back(TMessageCase{{"render", "--idle", "--out", "/dev/null", Red},
                                 1,
                                 "kvirlan-arena: " + RedShown + ": File not found"});
#endif
    return Cases;
}

INSTANTIATE_TEST_SUITE_P(Table, ArenaMessage, ::testing::ValuesIn(MessageCases()));

TEST_F(ArenaFolderTest, CheckShowsTheFileNamePrintableOnItsLines) {
    std::ofstream(In("\x1B[31m\xFF.prg"), std::ios::binary) << "";
    const TArenaRun Run = RunArena({"check", In("\x1B[31m\xFF.prg")});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Out, In("\\x1b[31m\\xff.prg") +
                           ":1: warning: the file is empty: the program has no lines and its "
                           "process stalls at once\n");
}

// --- file names are bytes ------------------------------------------------

TEST_F(ArenaFolderTest, ProgramFileNameThatIsNotUtf8IsReadAsItIs) {
    const std::string Path = In("\xFF\xFE.prg");
    fs::copy_file(Hunter, Path);
    const TArenaRun Run = RunArena({"run", "--seed", "1", "--cycles", "0", Path});
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Json::parse(Run.Out)["programs"][0]["name"], "Hunter");
}

#ifdef KVIRLAN_ARENA_RENDER
TEST_F(ArenaFolderTest, PicturePathsThatAreNotUtf8AreWrittenAsTheyAre) {
    const std::string Picture = "\xFF picture \xE9.png", Frames = "frames \xFE";
    const TArenaRun Run = RunArena({"render", "--seed", "1", "--cycles", "2", "--out", In(Picture),
                                    "--frames", In(Frames), Hunter, Guard});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Names(), (std::vector<std::string>{Frames, Picture}));
    EXPECT_EQ(Names(Frames), (std::vector<std::string>{"frame-000000.png", "frame-000001.png",
                                                       "frame-000002.png"}));
    EXPECT_EQ(ReadWholeFile(In(Picture)).substr(0, 4), "\x89PNG");
}

// --- files written whole or not at all -----------------------------------

TEST_F(ArenaFolderTest, PictureOntoAFullDeviceFailsWithTheReason) {
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "this system has no /dev/full";
    const TArenaRun Run = RunArena({"render", "--idle", "--out", "/dev/full", Hunter});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Err,
              "kvirlan-arena: /dev/full: cannot write the PNG file: No space left on device\n");
    EXPECT_EQ(RunArena({"render", "--idle", "--out", "/dev/null", Hunter}).Status, 0);
}

// A picture onto a loop of links fails as the shell's ">" does, and the
// links stay links; so does a frame onto one.
TEST_F(ArenaFolderTest, PictureOntoALoopOfLinksFailsAndTheLinksStay) {
    fs::create_symlink("b.png", Dir / "a.png");
    fs::create_symlink("a.png", Dir / "b.png");
    fs::create_directory(Dir / "frames");
    fs::create_symlink("frame-000001.png", Dir / "frames" / "frame-000001.png");
    for (const std::vector<std::string>& Args :
         {std::vector<std::string>{"render", "--idle", "--out", In("a.png"), Hunter},
          std::vector<std::string>{"render", "--seed", "1", "--cycles", "3", "--frames",
                                   In("frames"), Hunter, Guard}}) {
        const TArenaRun Run = RunArena(Args);
        EXPECT_EQ(Run.Status, 1);
        const std::string Target =
            Args[1] == "--idle" ? In("a.png") : In("frames") + "/frame-000001.png";
        EXPECT_EQ(Run.Err, "kvirlan-arena: " + Target +
                               ": cannot write the PNG file: Too many levels of symbolic links\n");
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.png", "b.png", "frames"}));
    EXPECT_EQ(fs::read_symlink(Dir / "a.png"), "b.png");
    EXPECT_EQ(fs::read_symlink(Dir / "b.png"), "a.png");
    EXPECT_EQ(Names("frames"), (std::vector<std::string>{"frame-000000.png", "frame-000001.png"}));
    EXPECT_TRUE(fs::is_symlink(Dir / "frames" / "frame-000001.png"));
}

// A disk that takes no more than a few bytes: the old picture stays as it
// was, and nothing else is left beside it.
TEST_F(ArenaFolderTest, PictureThatTheDiskRefusesLeavesTheOldFileAndNoOther) {
    const std::string Target = In("game.png");
    std::ofstream(Target, std::ios::binary) << "the old picture";
    TRunLimits Limits;
    Limits.FileSize = 1000;
    for (const std::vector<std::string>& Args :
         {std::vector<std::string>{"render", "--idle", "--out", Target, Hunter},
          std::vector<std::string>{"render", "--seed", "1", "--cycles", "3", "--frames",
                                   In("frames"), "--out", Target, Hunter, Guard}}) {
        const TArenaRun Run = RunArenaLimited(Args, Limits);
        EXPECT_EQ(Run.Status, 1);
        EXPECT_EQ(SplitLines(Run.Err).at(0).substr(0, 15), "kvirlan-arena: ");
        EXPECT_NE(Run.Err.find(": cannot write the PNG file: File too large\n"), std::string::npos)
            << Run.Err;
        EXPECT_EQ(ReadWholeFile(Target), "the old picture");
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"frames", "game.png"}));
    EXPECT_EQ(Names("frames"), std::vector<std::string>{});
}
#endif

// Standard output that cannot be written: the reason, once, and status 1.
TEST(ArenaOutputFailure, EveryCommandSaysWhyOnceAndFails) {
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "this system has no /dev/full";
    TRunLimits Limits;
    Limits.Stdout = "/dev/full";
    for (const std::vector<std::string>& Args :
         {std::vector<std::string>{"run", "--seed", "1", "--cycles", "5", Hunter},
          {"show", "--seed", "1", "--cycles", "5", Hunter},
          {"trace", "--seed", "1", "--cycles", "5", Hunter},
          {"tournament", "--seed", "1", "--json", "--small", Hunter, Guard},
          {"hill", "--seed", "1", "--rounds", "1", "--small", Hunter, Guard},
          {"check", Fixture("mistakes.prg"), "missing.prg", Fixture("long.prg")}}) {
        const TArenaRun Run = RunArenaLimited(Args, Limits);
        EXPECT_EQ(Run.Status, 1) << Args[0];
        std::string Expected = "kvirlan-arena: cannot write the output: No space left on device\n";
        if (Args[0] == "check")
            Expected += "kvirlan-arena: missing.prg: File not found\n";
        EXPECT_EQ(Run.Err, Expected) << Args[0];
    }
}

// A game whose output can no longer be written stops there rather than
// playing on to --cycles: two spinners never end a game, and with 2^31 - 1
// cycles the tool would go on for over half an hour (the processor limit
// turns that into a failure).
TEST(ArenaOutputFailure, GameStopsAtTheFirstFailedWrite) {
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "this system has no /dev/full";
    TRunLimits Limits;
    Limits.Stdout = "/dev/full";
    Limits.CpuSeconds = 60;
    for (const char* Command : {"run", "trace", "show"}) {
        std::vector<std::string> Args = {Command,      "--seed", "1",    "--cycles",
                                         "2147483647", Spinner,  Spinner};
        if (std::string(Command) != "trace")
            Args.insert(Args.begin() + 1, {"--every", "1"});
        const TArenaRun Run = RunArenaLimited(Args, Limits);
        EXPECT_EQ(Run.Status, 1) << Command;
        EXPECT_EQ(Run.Err, "kvirlan-arena: cannot write the output: No space left on device\n")
            << Command;
    }
}

#ifdef KVIRLAN_ARENA_RENDER
TEST_F(ArenaFolderTest, FramesStopAtTheFirstFailedPicture) {
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "this system has no /dev/full";
    fs::create_directory(Dir / "frames");
    fs::create_symlink("/dev/full", Dir / "frames" / "frame-000001.png");
    TRunLimits Limits;
    Limits.CpuSeconds = 60;
    const TArenaRun Run = RunArenaLimited({"render", "--seed", "1", "--cycles", "2147483647",
                                           "--frames", In("frames"), Spinner, Spinner},
                                          Limits);
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Err, "kvirlan-arena: " + In("frames") +
                           "/frame-000001.png: cannot write the PNG file: No space left on "
                           "device\n");
    EXPECT_EQ(Names("frames"), (std::vector<std::string>{"frame-000000.png", "frame-000001.png"}));
}
#endif

// --- no command writes over its own program files ------------------------

struct TOverwriteCase {
    const char* What;
    // The arguments after "render --seed 1 --cycles 1"; PROGRAM stands for
    // the program file, DIR for the test's folder.
    std::vector<std::string> Args;
    std::string Option; // the option named in the message
};

void PrintTo(const TOverwriteCase& Case, std::ostream* Out) {
    *Out << Case.What;
}

class ArenaOverwrite : public ArenaFolderTest,
                       public ::testing::WithParamInterface<TOverwriteCase> {};

TEST_P(ArenaOverwrite, OntoAProgramFileIsRefusedAndTheProgramStays) {
    const std::string Program = In("frame-000002.png");
    fs::copy_file(Hunter, Program);
    fs::create_symlink("frame-000002.png", Dir / "link.png");
    fs::create_hard_link(Program, Dir / "hard.png");
    std::vector<std::string> Args = {"render", "--seed", "1", "--cycles", "1"};
    std::string Target;
    for (std::string Arg : GetParam().Args) {
        for (const auto& [Word, Value] :
             {std::pair<std::string, std::string>{"PROGRAM", Program}, {"DIR", Dir.string()}})
            if (const std::size_t At = Arg.find(Word); At != std::string::npos)
                Arg.replace(At, Word.size(), Value);
        if (Args.back() == GetParam().Option)
            Target = Arg;
        Args.push_back(Arg);
    }
    const TArenaRun Run = RunArena(Args);
    EXPECT_EQ(Run.Status, 2);
    if (GetParam().Option == "--frames")
        Target += "/frame-000002.png";
    EXPECT_EQ(SplitLines(Run.Err).at(0), "kvirlan-arena: " + GetParam().Option + " " + Target +
                                             " is the program file " + Program +
                                             ", which it would overwrite");
    EXPECT_EQ(ReadWholeFile(Program), ReadWholeFile(Hunter));
    EXPECT_EQ(Names(), (std::vector<std::string>{"frame-000002.png", "hard.png", "link.png"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArenaOverwrite,
    ::testing::Values(
        TOverwriteCase{"SamePath", {"--out", "PROGRAM", Guard, "PROGRAM"}, "--out"},
        TOverwriteCase{"OtherPath", {"--out", "DIR/./frame-000002.png", "PROGRAM"}, "--out"},
        TOverwriteCase{"SymbolicLink", {"--out", "DIR/link.png", "PROGRAM", Guard}, "--out"},
        TOverwriteCase{"HardLink", {"--out", "DIR/hard.png", "PROGRAM"}, "--out"},
        TOverwriteCase{"IdleOut", {"--out", "PROGRAM", "PROGRAM"}, "--out"},
        TOverwriteCase{"FrameOfTheFolder", {"--frames", "DIR", "PROGRAM"}, "--frames"}),
    [](const auto& Info) { return std::string(Info.param.What); });

// --- Ctrl-C in a long tournament or hill ----------------------------------

// The tool stopped by Ctrl-C once it has told its seed (it watches Ctrl-C
// from before) and has been playing for a while, with more rounds than it
// could ever play: it has spent CPU time on them, so its first rounds have
// started, and the rounds under way are finished after a Ctrl-C.
TArenaRun Interrupted(std::vector<std::string> Args) {
    TRunLimits Limits;
    Limits.AddressSpace = AddressSpace;
    Limits.InterruptAfter = "seed: ";
    Limits.InterruptAfterCpu = 100;
    return RunArenaLimited(Args, Limits);
}

// The seed told, and the number T of rounds played from the stderr line.
std::pair<std::string, std::uint64_t> SeedAndRounds(const TArenaRun& Run,
                                                    const std::string& Planned) {
    std::smatch Match;
    EXPECT_TRUE(std::regex_match(Run.Err, Match,
                                 std::regex("seed: ([0-9]+)\nkvirlan-arena: interrupted: ([0-9]+) "
                                            "of " +
                                            Planned + " rounds played\n")))
        << Run.Err;
    if (Match.empty())
        return {"0", 0};
    return {Match[1].str(), std::stoull(Match[2].str())};
}

std::string Without(std::string Text, const std::string& Part) {
    const std::size_t At = Text.find(Part);
    EXPECT_NE(At, std::string::npos) << Part << " in " << Text.substr(0, 200);
    return At == std::string::npos ? Text : Text.erase(At, Part.size());
}

// The result is exactly that of the rounds played, with the mark added;
// memory does not grow with the rounds planned.
TEST(ArenaInterrupt, TournamentPrintsTheRoundsPlayedMarkedAsInterrupted) {
    for (const bool AsJson : {true, false}) {
        std::vector<std::string> Args = {"tournament", "--rounds", "4294967295", "--jobs",
                                         "3",          "--small",  Hunter,       Guard};
        if (AsJson)
            Args.push_back("--json");
        const TArenaRun Run = Interrupted(Args);
        EXPECT_EQ(Run.Status, 130) << Run.Err;
        const auto [Seed, Played] = SeedAndRounds(Run, "4294967295");
        ASSERT_GE(Played, 1u);
        Args.insert(Args.end(), {"--seed", Seed});
        Args[2] = std::to_string(Played);
        const TArenaRun Replay = RunArena(Args);
        if (AsJson) {
            EXPECT_EQ(Without(Run.Out,
                              ",\"interrupted\":true,\"rounds_played\":" + std::to_string(Played) +
                                  ",\"rounds_planned\":4294967295"),
                      Replay.Out);
            EXPECT_EQ(Json::parse(Run.Out)["games"].size(), Played);
        } else {
            const std::string Heading = "Tournament: " + std::to_string(Played) +
                                        " of 4294967295 "
                                        "rounds (interrupted), base seed " +
                                        Seed + ", small field\n";
            ASSERT_EQ(Run.Out.substr(0, Heading.size()), Heading);
            EXPECT_EQ(Run.Out.substr(Run.Out.find('\n')), Replay.Out.substr(Replay.Out.find('\n')));
        }
    }
}

TEST(ArenaInterrupt, HillPrintsTheRoundsPlayedWithThePairsTakingTurns) {
    const TArenaRun Run = Interrupted({"hill", "--rounds", "100000000", "--jobs", "2", "--json",
                                       "--small", Hunter, Guard, Hunter});
    EXPECT_EQ(Run.Status, 130) << Run.Err;
    const auto [Seed, Played] = SeedAndRounds(Run, "300000000");
    ASSERT_GE(Played, 1u);
    const Json Hill = Json::parse(Run.Out);
    EXPECT_EQ(Hill["interrupted"], true);
    EXPECT_EQ(Hill["rounds_played"], Played);
    EXPECT_EQ(Hill["rounds_planned"], 300000000u);
    // Pair p has played its first Played / 3 rounds, one more for the
    // first Played % 3 pairs; a tournament with the pair's seed replays them.
    for (std::size_t p = 0; p < 3; ++p) {
        const Json& Pair = Hill["pairs"][p];
        const std::uint64_t Rounds = Played / 3 + (p < Played % 3 ? 1 : 0);
        EXPECT_EQ(Pair["first_wins"].get<std::uint64_t>() + Pair["draws"].get<std::uint64_t>() +
                      Pair["second_wins"].get<std::uint64_t>(),
                  Rounds)
            << Pair;
        if (Rounds == 0)
            continue;
        const std::vector<std::string> Files = {Hunter, Guard, Hunter};
        const TArenaRun Replay =
            RunArena({"tournament", "--seed", std::to_string(Pair["seed"].get<std::uint32_t>()),
                      "--rounds", std::to_string(Rounds), "--json", "--small",
                      Files[Pair["first"].get<std::size_t>() - 1],
                      Files[Pair["second"].get<std::size_t>() - 1]});
        const Json Tournament = Json::parse(Replay.Out);
        EXPECT_EQ(Tournament["programs"][0]["wins"], Pair["first_wins"]) << Pair;
        EXPECT_EQ(Tournament["draws"], Pair["draws"]) << Pair;
    }
    const TArenaRun Text = Interrupted(
        {"hill", "--rounds", "100000000", "--jobs", "2", "--small", Hunter, Guard, Hunter});
    EXPECT_EQ(Text.Status, 130) << Text.Err;
    EXPECT_TRUE(std::regex_search(
        Text.Out, std::regex("^Hill: 3 programs, 100000000 rounds per pair \\(interrupted: "
                             "[1-9][0-9]* of 300000000 rounds played\\), base seed [0-9]+, small "
                             "field\n\nplace ")))
        << Text.Out.substr(0, 300);
}

// On a terminal the progress bar is erased before the tool says it was
// interrupted.
TEST(ArenaInterrupt, ProgressBarIsErasedOnTheTerminal) {
    const int Master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(Master, 0);
    ASSERT_EQ(grantpt(Master), 0);
    ASSERT_EQ(unlockpt(Master), 0);
    const std::string Terminal = ptsname(Master);
    const std::string OutPath = TemporaryPath(".out");
    std::string Program = KVIRLAN_ARENA;
    std::vector<std::string> Args = {Program, "tournament", "--rounds", "4294967295", "--jobs",
                                     "2",     "--small",    Hunter,     Guard};
    std::vector<char*> Argv;
    for (std::string& Arg : Args)
        Argv.push_back(Arg.data());
    Argv.push_back(nullptr);
    const pid_t Child = fork();
    if (Child == 0) {
        const int Slave = open(Terminal.c_str(), O_RDWR | O_NOCTTY);
        const int Out = open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(Out, 1);
        dup2(Slave, 2);
        signal(SIGINT, SIG_DFL);
        execv(Argv[0], Argv.data());
        _exit(127);
    }
    // Read the terminal until the tool's end; Ctrl-C once a bar is shown.
    std::string Screen;
    bool Sent = false;
    for (;;) {
        pollfd Wait{Master, POLLIN, 0};
        if (poll(&Wait, 1, 100) > 0) {
            char Piece[4096];
            const ssize_t Read = read(Master, Piece, sizeof Piece);
            if (Read <= 0)
                break;
            Screen.append(Piece, static_cast<std::size_t>(Read));
        }
        if (!Sent && Screen.find("rounds/s") != std::string::npos) {
            kill(Child, SIGINT);
            Sent = true;
        }
        int WaitStatus = 0;
        if (Sent && waitpid(Child, &WaitStatus, WNOHANG) == Child) {
            EXPECT_TRUE(WIFEXITED(WaitStatus) && WEXITSTATUS(WaitStatus) == 130);
            // What is still on its way to the terminal.
            char Piece[4096];
            ssize_t Read;
            while (poll(&Wait, 1, 100) > 0 && (Read = read(Master, Piece, sizeof Piece)) > 0)
                Screen.append(Piece, static_cast<std::size_t>(Read));
            break;
        }
    }
    close(Master);
    const std::string Out = ReadWholeFile(OutPath);
    std::remove(OutPath.c_str());
    const std::size_t LastBar = Screen.rfind("rounds/s");
    ASSERT_NE(LastBar, std::string::npos) << Screen;
    // The terminal turns each line end into CR LF.
    EXPECT_TRUE(std::regex_search(Screen.substr(LastBar),
                                  std::regex("^rounds/s, [^\r\n]* left\x1B\\[K\r\x1B\\[Kkvirlan-"
                                             "arena: interrupted: [0-9]+ of 4294967295 rounds "
                                             "played\r\n$")))
        << Screen.substr(LastBar);
    EXPECT_NE(Out.find("(interrupted)"), std::string::npos) << Out;
}

// --- no more game states than threads that can run ------------------------

TEST(ArenaJobs, ManyMoreThanTheCoresHoldNoMoreStates) {
    const unsigned Cores = std::thread::hardware_concurrency();
    if (Cores == 0 || Cores > 256)
        GTEST_SKIP() << "the states of all cores would be as many as those asked for";
    auto Peak = [&](const char* Command, const char* Jobs) {
        std::vector<std::string> Args = {Command,  "--seed", "1",       "--rounds", "1100",
                                         "--jobs", Jobs,     "--small", Hunter,     Guard};
        if (std::string(Command) == "hill")
            Args[4] = "550";
        const TArenaRunWithPeak Run = RunArenaLimited(Args, TRunLimits{});
        EXPECT_EQ(Run.Status, 0) << Run.Err;
        return Run.PeakKilobytes;
    };
    // Every thread beyond the first may hold a state and a little more; 1024
    // of them would hold a gigabyte.
    const long PerThread = 2 * static_cast<long>(sizeof(TGameState) / 1024) + 256;
    for (const char* Command : {"tournament", "hill"})
        EXPECT_LT(Peak(Command, "1024"), Peak(Command, "2") + PerThread * Cores + 16 * 1024)
            << Command;
}

// Under taskset the tool holds the states of the CPUs it may use, not of
// the machine's cores: --jobs 1024 on one CPU, and the default on two, hold
// no more than --jobs 1 and --jobs 2 do without the mask.
TEST(ArenaJobs, FollowTheCpusTheToolMayUse) {
    cpu_set_t Allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof Allowed, &Allowed), 0);
    if (CPU_COUNT(&Allowed) < 2)
        GTEST_SKIP() << "the test may use only one CPU";
    auto Peak = [&](const std::vector<std::string>& Jobs, int Cpus) {
        std::vector<std::string> Args = {"tournament", "--seed",  "1",    "--rounds",
                                         "1100",       "--small", Hunter, Guard};
        Args.insert(Args.end(), Jobs.begin(), Jobs.end());
        TRunLimits Limits;
        Limits.Cpus = Cpus;
        const TArenaRunWithPeak Run = RunArenaLimited(Args, Limits);
        EXPECT_EQ(Run.Status, 0) << Run.Err;
        return Run.PeakKilobytes;
    };
    // A thread too many holds a whole state and its repeat memory besides;
    // the peaks of two runs with the same threads differ by up to some
    // hundred kilobytes (the address sanitizer's allocator, the order in
    // which the threads free their rounds), so one state, and at least a
    // megabyte and a half, is the margin.
    const long AState = std::max(static_cast<long>(sizeof(TGameState) / 1024), 1536L);
    EXPECT_LT(Peak({"--jobs", "1024"}, 1), Peak({"--jobs", "1"}, 0) + AState);
    EXPECT_LT(Peak({}, 2), Peak({"--jobs", "2"}, 0) + AState);
}

} // namespace
} // namespace kvirlan::tests
