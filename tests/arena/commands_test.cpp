// kvirlan-arena end to end: the built tool run on the fixture programs, its
// output and exit statuses held to docs/arena.md.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/arena/arena_runner.h"

namespace kvirlan::testing {
namespace {

using Json = nlohmann::ordered_json;

const std::string Hunter = Fixture("randomhunter.prg");
const std::string Breeder = Fixture("spiralbreeder.prg");
const std::string Guard = Fixture("guard.prg");
const std::string Spinner = Fixture("idlespinner.prg");

// A command line for a test's name: the arguments, fixture paths by their
// file name.
std::string Described(const std::vector<std::string>& Args) {
    std::string Out = Args.empty() ? "(no arguments)" : "";
    for (const std::string& Arg : Args) {
        if (!Out.empty())
            Out += ' ';
        const std::size_t Slash = Arg.rfind('/');
        Out += Slash == std::string::npos ? Arg : Arg.substr(Slash + 1);
    }
    return Out.size() > 60 ? Out.substr(0, 57) + "..." : Out;
}

std::vector<std::string> KeysOf(const Json& Object) {
    std::vector<std::string> Keys;
    for (const auto& [Key, Value] : Object.items())
        Keys.push_back(Key);
    return Keys;
}

// The contract's invariants of one state object: keys in order, processes
// counted per owner, cells in rows from the top.
void ExpectWellFormedState(const std::string& Line) {
    const Json State = Json::parse(Line);
    EXPECT_EQ(KeysOf(State),
              (std::vector<std::string>{"cycle", "winner", "result_shown", "draw", "running",
                                        "field_size", "programs", "cells"}));
    std::vector<int> Counted(State["programs"].size() + 1, 0);
    int LastPlace = 0;
    for (const Json& Cell : State["cells"]) {
        EXPECT_EQ(KeysOf(Cell),
                  (std::vector<std::string>{"x", "y", "owner", "dir", "ip", "generation", "regs"}));
        const int Place = Cell["y"].get<int>() * 100 + Cell["x"].get<int>();
        EXPECT_LT(LastPlace, Place);
        LastPlace = Place;
        EXPECT_EQ(Cell["regs"].size(), 12u);
        ++Counted.at(Cell["owner"].get<std::size_t>());
    }
    for (const Json& Program : State["programs"]) {
        EXPECT_EQ(KeysOf(Program), (std::vector<std::string>{"slot", "name", "color", "processes",
                                                             "max_generation"}));
        EXPECT_EQ(Program["processes"].get<int>(), Counted.at(Program["slot"].get<std::size_t>()));
    }
}

// --- run ---------------------------------------------------------------

TEST(ArenaRun, PrintsTheFinalStateAsOneLine) {
    const TArenaRun Run = RunArena({"run", "--seed", "7", "--cycles", "25", Hunter, Guard});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Err, "");
    const std::vector<std::string> Lines = SplitLines(Run.Out);
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Run.Out.back(), '\n');
    ExpectWellFormedState(Lines[0]);
    const Json State = Json::parse(Lines[0]);
    EXPECT_EQ(State["cycle"], 25);
    EXPECT_EQ(State["running"], true);
    EXPECT_EQ(State["field_size"], 40);
    EXPECT_EQ(State["programs"][0]["name"], "Hunter");
    EXPECT_EQ(State["programs"][1]["name"], "Страж");
    EXPECT_EQ(State["programs"][0]["color"], "#c28573");
    EXPECT_EQ(State["programs"][1]["color"], "#a0c729");
}

TEST(ArenaRun, StopsWhenTheWinnerTestSwitchesTheCycleTimerOff) {
    const TArenaRun Run = RunArena({"run", "--seed", "1", Spinner});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    const Json State = Json::parse(Run.Out);
    EXPECT_EQ(State["cycle"], 1);
    EXPECT_EQ(State["winner"], 1);
    EXPECT_EQ(State["result_shown"], true);
    EXPECT_EQ(State["running"], true);
}

TEST(ArenaRun, RunsNoCycleWithCyclesZero) {
    const TArenaRun Run =
        RunArena({"run", "--seed", "3", "--cycles", "0", "--small", Spinner, Guard});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    const Json State = Json::parse(Run.Out);
    EXPECT_EQ(State["cycle"], 0);
    EXPECT_EQ(State["field_size"], 20);
    ASSERT_EQ(State["cells"].size(), 2u);
    for (const Json& Cell : State["cells"]) {
        EXPECT_EQ(Cell["ip"], 1);
        EXPECT_EQ(Cell["generation"], 1);
    }
}

struct TEveryCase {
    const char* Cycles;
    const char* Every;
    std::vector<int> PrintedCycles;
};

void PrintTo(const TEveryCase& Case, std::ostream* Out) {
    *Out << "cycles " << Case.Cycles << " every " << Case.Every;
}

class ArenaRunEvery : public ::testing::TestWithParam<TEveryCase> {};

TEST_P(ArenaRunEvery, PrintsEveryKthCycleThenTheFinalState) {
    const TEveryCase& Case = GetParam();
    const TArenaRun Run = RunArena(
        {"run", "--seed", "11", "--cycles", Case.Cycles, "--every", Case.Every, Hunter, Breeder});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    std::vector<int> Printed;
    for (const std::string& Line : SplitLines(Run.Out)) {
        ExpectWellFormedState(Line);
        Printed.push_back(Json::parse(Line)["cycle"].get<int>());
    }
    EXPECT_EQ(Printed, Case.PrintedCycles);
}

INSTANTIATE_TEST_SUITE_P(Table, ArenaRunEvery,
                         ::testing::Values(TEveryCase{"35", "10", {10, 20, 30, 35}},
                                           TEveryCase{"30", "10", {10, 20, 30}},
                                           TEveryCase{"3", "1", {1, 2, 3}},
                                           TEveryCase{"5", "9", {5}}, TEveryCase{"0", "1", {0}}));

TEST(ArenaRun, EveryLinesAreTheStatesOfShorterRuns) {
    const TArenaRun Every =
        RunArena({"run", "--seed", "5", "--cycles", "40", "--every", "20", Hunter, Guard});
    const TArenaRun Twenty = RunArena({"run", "--seed", "5", "--cycles", "20", Hunter, Guard});
    const TArenaRun Forty = RunArena({"run", "--seed", "5", "--cycles", "40", Hunter, Guard});
    EXPECT_EQ(Every.Out, Twenty.Out + Forty.Out);
}

TEST(ArenaRun, OptionsMayStandBetweenAndAfterTheFiles) {
    const TArenaRun Before =
        RunArena({"run", "--seed", "9", "--cycles", "50", "--small", Hunter, Guard});
    const TArenaRun Between =
        RunArena({"run", Hunter, "--seed", "9", Guard, "--small", "--cycles", "50"});
    ASSERT_EQ(Before.Status, 0);
    EXPECT_EQ(Before.Out, Between.Out);
}

TEST(ArenaRun, ConvertsNamesFromCodePage1251AndEscapesThem) {
    const TArenaRun Run = RunArena({"run", "--seed", "1", "--cycles", "0", Fixture("oddname.prg")});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_NE(Run.Out.find(R"("name":"Q\"\\\u0001)"
                           "\xEF\xBF\xBD"
                           R"(Жend")"),
              std::string::npos)
        << Run.Out;
}

// --- files from editors that write UTF-8 ------------------------------

// What check says about a file, and the name a game shows for it.
struct TEditorFileCase {
    const char* Name;
    std::string Bytes;
    std::vector<std::string> Check; // each after "FILE:"
    int CheckStatus;
    std::string ProgramName; // UTF-8, as the state object gives it
};

void PrintTo(const TEditorFileCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ArenaEditorFile : public ::testing::TestWithParam<TEditorFileCase> {};

TEST_P(ArenaEditorFile, CheckSaysHowItWasReadAndTheGameShowsTheName) {
    const TEditorFileCase& Case = GetParam();
    const std::string Path = TemporaryPath(".prg");
    { std::ofstream(Path, std::ios::binary) << Case.Bytes; }
    const TArenaRun Checked = RunArena({"check", Path});
    const TArenaRun Played = RunArena({"run", "--seed", "1", "--cycles", "0", Path});
    std::remove(Path.c_str());

    std::string Expected;
    for (const std::string& Line : Case.Check)
        Expected += Path + ":" + Line + "\n";
    EXPECT_EQ(Checked.Out, Expected);
    EXPECT_EQ(Checked.Status, Case.CheckStatus);
    ASSERT_EQ(Played.Status, 0) << Played.Err;
    EXPECT_EQ(Json::parse(Played.Out)["programs"][0]["name"], Case.ProgramName);
}

const std::string ByteOrderMarkNote =
    "1: note: the file begins with a UTF-8 byte order mark, which is skipped";

INSTANTIATE_TEST_SUITE_P(
    Table, ArenaEditorFile,
    ::testing::Values(
        TEditorFileCase{"Utf8Name",
                        "Размножите\r\njmp 0\r\n",
                        {"1: note: name read as UTF-8: \"Размножите\""},
                        0,
                        "Размножите"},
        TEditorFileCase{"ByteOrderMarkThenCp1251Name",
                        "\xEF\xBB\xBF\xCE\xF5\xEE\xF2\xED\xE8\xEA\r\njmp 0\r\n",
                        {ByteOrderMarkNote},
                        0,
                        "Охотник"},
        TEditorFileCase{"ByteOrderMarkThenLongUtf8Name",
                        "\xEF\xBB\xBFРазмножитель\njmp 0\n",
                        {ByteOrderMarkNote, "1: note: name read as UTF-8: \"Размножите\"",
                         "1: warning: the name line has 12 characters; only the first 10 are "
                         "kept: \"Размножите\""},
                        1,
                        "Размножите"},
        TEditorFileCase{"ByteOrderMarkAlone",
                        "\xEF\xBB\xBF",
                        {ByteOrderMarkNote, "1: warning: the file has no instruction lines: its "
                                            "process stalls at once"},
                        1,
                        ""},
        TEditorFileCase{"Utf8NameOutsideTheCodePage",
                        "Étude é\njmp 0\n",
                        {"1: warning: the name line is valid UTF-8 but holds U+00C9 \"É\", which "
                         "code page 1251 lacks, so it is read byte for byte as code page 1251: "
                         "the name shows as \"Г‰tude Г©\"; save the file in code page 1251 to "
                         "show the letters you wrote"},
                        1,
                        "Г‰tude Г©"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- determinism -------------------------------------------------------

TEST(ArenaDeterminism, SameSeedSameGame) {
    const std::vector<std::string> Args = {"run", "--seed", "123",   "--cycles",
                                           "200", Hunter,   Breeder, Guard};
    const TArenaRun First = RunArena(Args);
    const TArenaRun Second = RunArena(Args);
    ASSERT_EQ(First.Status, 0);
    EXPECT_EQ(First.Out, Second.Out);
    const TArenaRun Other =
        RunArena({"run", "--seed", "124", "--cycles", "200", Hunter, Breeder, Guard});
    EXPECT_NE(First.Out, Other.Out);
}

TEST(ArenaDeterminism, TournamentDoesNotDependOnTheNumberOfJobs) {
    const std::vector<std::string> Files = {"--small", Hunter, Guard, Spinner};
    auto Tournament = [&](const char* Jobs, bool AsJson) {
        std::vector<std::string> Args = {"tournament", "--seed", "1", "--rounds",
                                         "24",         "--jobs", Jobs};
        if (AsJson)
            Args.push_back("--json");
        Args.insert(Args.end(), Files.begin(), Files.end());
        return RunArena(Args);
    };
    const TArenaRun One = Tournament("1", true);
    ASSERT_EQ(One.Status, 0) << One.Err;
    EXPECT_EQ(One.Out, Tournament("8", true).Out);
    EXPECT_EQ(One.Out, Tournament("3", true).Out);
    EXPECT_EQ(Tournament("1", false).Out, Tournament("8", false).Out);
}

// --- tournament --------------------------------------------------------

TEST(ArenaTournament, JsonListsEveryRoundWithItsSeed) {
    const TArenaRun Run = RunArena({"tournament", "--seed", "4294967294", "--rounds", "4", "--json",
                                    "--small", Hunter, Spinner});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    ASSERT_EQ(SplitLines(Run.Out).size(), 1u);
    const Json Result = Json::parse(Run.Out);
    EXPECT_EQ(KeysOf(Result), (std::vector<std::string>{"rounds", "draws", "programs", "games"}));
    EXPECT_EQ(Result["rounds"], 4);
    ASSERT_EQ(Result["games"].size(), 4u);
    const std::vector<std::uint32_t> Seeds = {4294967294u, 4294967295u, 0u, 1u};
    int Wins[3] = {0, 0, 0};
    for (std::size_t r = 0; r < 4; ++r) {
        const Json& Game = Result["games"][r];
        EXPECT_EQ(KeysOf(Game), (std::vector<std::string>{"round", "seed", "winner", "cycles"}));
        EXPECT_EQ(Game["round"], r);
        EXPECT_EQ(Game["seed"], Seeds[r]);
        ++Wins[Game["winner"].get<int>()];
    }
    EXPECT_EQ(Result["draws"], Wins[0]);
    EXPECT_EQ(Result["programs"][0]["wins"], Wins[1]);
    EXPECT_EQ(Result["programs"][1]["wins"], Wins[2]);
    EXPECT_EQ(Result["programs"][1]["name"], "Spinner");
}

TEST(ArenaTournament, RoundIsTheTimedGameWithTheSameSeed) {
    // A round and a timer-driven game with the same seed play the same game;
    // the round's final picture shows k - 1 cycles for a win found in cycle k.
    for (const char* Seed : {"2", "4", "7"}) {
        const TArenaRun Game = RunArena({"run", "--seed", Seed, "--small", Hunter, Guard, Spinner});
        const TArenaRun Round =
            RunArena({"tournament", "--seed", Seed, "--json", "--small", Hunter, Guard, Spinner});
        ASSERT_EQ(Game.Status, 0) << Game.Err;
        ASSERT_EQ(Round.Status, 0) << Round.Err;
        const Json State = Json::parse(Game.Out);
        const Json Result = Json::parse(Round.Out)["games"][0];
        ASSERT_NE(State["winner"], 0) << "seed " << Seed << " should give a win";
        EXPECT_EQ(Result["winner"], State["winner"]);
        EXPECT_EQ(Result["cycles"].get<int>(), State["cycle"].get<int>() - 1);
    }
}

TEST(ArenaTournament, DrawAfter50000Cycles) {
    // Two spinners never touch each other.
    const TArenaRun Run = RunArena(
        {"tournament", "--seed", "5", "--rounds", "2", "--json", "--small", Spinner, Spinner});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Out, R"({"rounds":2,"draws":2,"programs":[{"slot":1,"name":"Spinner","wins":0},)"
                       R"({"slot":2,"name":"Spinner","wins":0}],"games":[)"
                       R"({"round":0,"seed":5,"winner":0,"cycles":50000},)"
                       R"({"round":1,"seed":6,"winner":0,"cycles":50000}]})"
                       "\n");
}

TEST(ArenaTournament, TextIsATableOfWinsSharesDrawsAndMeanCycles) {
    const TArenaRun Run =
        RunArena({"tournament", "--seed", "5", "--rounds", "2", "--small", Spinner, Spinner});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Err, ""); // no progress bar when stderr is no terminal
    EXPECT_EQ(Run.Out, "Tournament: 2 rounds, base seed 5, small field\n"
                       "\n"
                       "slot  program          wins   share\n"
                       "   1  Spinner             0    0.0%\n"
                       "   2  Spinner             0    0.0%\n"
                       "      draws               2  100.0%\n"
                       "\n"
                       "mean cycles per round: 50000.0\n");
}

// --- bad input ---------------------------------------------------------

struct TBadInputCase {
    std::vector<std::string> Args;
    int Status;
    std::string ErrStart; // what stderr begins with
};

void PrintTo(const TBadInputCase& Case, std::ostream* Out) {
    *Out << Described(Case.Args);
}

class ArenaBadInput : public ::testing::TestWithParam<TBadInputCase> {};

TEST_P(ArenaBadInput, SaysWhyOnStderrAndExitsWithTheContractsStatus) {
    const TBadInputCase& Case = GetParam();
    const TArenaRun Run = RunArena(Case.Args);
    EXPECT_EQ(Run.Status, Case.Status) << Run.Err;
    EXPECT_EQ(Run.Out, "");
    EXPECT_EQ(Run.Err.substr(0, Case.ErrStart.size()), Case.ErrStart) << Run.Err;
    if (Case.Status == 2) {
        EXPECT_NE(Run.Err.find("Usage: kvirlan-arena"), std::string::npos) << Run.Err;
    }
}

std::vector<std::string> SixteenMissingFiles() {
    std::vector<std::string> Args = {"run"};
    for (int i = 0; i < 16; ++i)
        Args.push_back("missing" + std::to_string(i) + ".prg");
    return Args;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArenaBadInput,
    ::testing::Values(
        TBadInputCase{{}, 2, "kvirlan-arena: "},
        TBadInputCase{{"play", Hunter}, 2, "kvirlan-arena: unknown command \"play\""},
        TBadInputCase{{"run"}, 2, "kvirlan-arena: run needs at least one program file"},
        TBadInputCase{{"run", "--fast", Hunter}, 2, "kvirlan-arena: "},
        TBadInputCase{{"run", "--rounds", "5", Hunter}, 2, "kvirlan-arena: "},
        TBadInputCase{{"run", "--json", Hunter}, 2, "kvirlan-arena: "},
        TBadInputCase{{"tournament", "--every", "5", Hunter, Guard}, 2, "kvirlan-arena: "},
        TBadInputCase{{"check", "--seed", "1", Hunter}, 2, "kvirlan-arena: "},
        TBadInputCase{{"run", "--seed", Hunter}, 2, "kvirlan-arena: "},
        TBadInputCase{{"run", "--seed", "abc", Hunter}, 2, "kvirlan-arena: --seed: \"abc\""},
        TBadInputCase{{"run", "--seed", "-1", Hunter}, 2, "kvirlan-arena: "},
        TBadInputCase{{"run", "--seed", "+1", Hunter}, 2, "kvirlan-arena: --seed: \"+1\""},
        TBadInputCase{{"run", "--seed", "0x10", Hunter}, 2, "kvirlan-arena: --seed: \"0x10\""},
        TBadInputCase{
            {"run", "--seed", "4294967296", Hunter}, 2, "kvirlan-arena: --seed: \"4294967296\""},
        TBadInputCase{
            {"run", "--seed", "99999999999999999999999", Hunter}, 2, "kvirlan-arena: --seed: "},
        TBadInputCase{{"run", "--seed", "", Hunter}, 2, "kvirlan-arena: "},
        TBadInputCase{{"run", "--cycles", "1.5", Hunter}, 2, "kvirlan-arena: --cycles: \"1.5\""},
        TBadInputCase{{"run", "--cycles", "2147483648", Hunter}, 2, "kvirlan-arena: --cycles: "},
        TBadInputCase{{"run", "--every", "0", Hunter}, 2, "kvirlan-arena: --every: \"0\""},
        TBadInputCase{
            {"tournament", "--rounds", "0", Hunter, Guard}, 2, "kvirlan-arena: --rounds: \"0\""},
        TBadInputCase{
            {"tournament", "--jobs", "0", Hunter, Guard}, 2, "kvirlan-arena: --jobs: \"0\""},
        TBadInputCase{
            {"tournament", "--jobs", " 4", Hunter, Guard}, 2, "kvirlan-arena: --jobs: \" 4\""},
        TBadInputCase{{"tournament", Hunter},
                      2,
                      "kvirlan-arena: tournament needs at least two program files"},
        TBadInputCase{{"run", "--seed", "1", "--seed", "2", Hunter}, 2, "kvirlan-arena: "},
        // An empty value after "=" must not take the next argument instead,
        // and a switch does not take a value.
        TBadInputCase{{"run", "--seed=", "5", Hunter}, 2, "kvirlan-arena: --seed needs a value"},
        TBadInputCase{
            {"render", "--idle", "--out=", Hunter}, 2, "kvirlan-arena: --out needs a value"},
        TBadInputCase{{"run", "--small=0", Hunter}, 2, "kvirlan-arena: --small takes no value"},
        TBadInputCase{{"tournament", "--json=false", Hunter, Guard},
                      2,
                      "kvirlan-arena: --json takes no value"},
        TBadInputCase{SixteenMissingFiles(), 2, "kvirlan-arena: at most 15 program files, not 16"},
        TBadInputCase{{"check"}, 2, "kvirlan-arena: check needs at least one program file"},
        TBadInputCase{{"render", Hunter}, 2, "kvirlan-arena: --out is required"},
        TBadInputCase{{"render", "--tournament", "--out", "x.png", Hunter},
                      2,
                      "kvirlan-arena: render needs at least two program files"},
        TBadInputCase{{"render", "--idle", "--cycles", "5", "--out", "x.png"},
                      2,
                      "kvirlan-arena: --cycles applies only"},
        TBadInputCase{{"render", "--idle", "--tournament", "--out", "x.png", Hunter, Guard},
                      2,
                      "kvirlan-arena: "},
        TBadInputCase{{"run", "missing.prg"}, 1, "kvirlan-arena: missing.prg: File not found\n"},
        TBadInputCase{
            {"run", Hunter, "missing.prg"}, 1, "kvirlan-arena: missing.prg: File not found\n"},
        TBadInputCase{{"tournament", Hunter, "missing.prg"},
                      1,
                      "kvirlan-arena: missing.prg: File not found\n"},
        TBadInputCase{
            {"run", KVIRLAN_ARENA_FIXTURES}, 1, "kvirlan-arena: " KVIRLAN_ARENA_FIXTURES ": "},
        TBadInputCase{
            {"check", "missing.prg"}, 1, "kvirlan-arena: missing.prg: File not found\n"}));

TEST(ArenaBadInput, UnreadableFileIsReported) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const std::string Path = TemporaryPath(".prg");
    { std::ofstream(Path) << "Locked\njmp 0\n"; }
    chmod(Path.c_str(), 0);
    const TArenaRun Run = RunArena({"run", Path});
    std::remove(Path.c_str());
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Err.substr(0, 15 + Path.size() + 2), "kvirlan-arena: " + Path + ": ");
}

TEST(ArenaHelp, HelpAndVersionExitZero) {
    for (const std::vector<std::string>& Args :
         {std::vector<std::string>{"--help"}, {"run", "--help"}, {"--version"}}) {
        const TArenaRun Run = RunArena(Args);
        EXPECT_EQ(Run.Status, 0);
        EXPECT_NE(Run.Out, "");
    }
}

// --- check -------------------------------------------------------------

TEST(ArenaCheck, CleanProgramsGiveNoWarningAndStatusZero) {
    const TArenaRun Run =
        RunArena({"check", Hunter, Breeder, Guard, Spinner, Fixture("oddname.prg")});
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(Run.Out, "");
    EXPECT_EQ(Run.Err, "");
}

TEST(ArenaCheck, ListsEveryMistakeByFileAndLine) {
    const TArenaRun Run = RunArena(
        {"check", Fixture("mistakes.prg"), Fixture("long.prg"), Fixture("empty.prg"), Hunter});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Err, "");
    std::string Expected = ReadWholeFile(Fixture("check.expected"));
    // The expected output names the files as fixtures/NAME.
    const std::string Folder = std::string(KVIRLAN_ARENA_FIXTURES) + "/";
    for (std::size_t At = 0; (At = Expected.find("fixtures/", At)) != std::string::npos;
         At += Folder.size())
        Expected.replace(At, 9, Folder);
    EXPECT_EQ(Run.Out, Expected);
}

TEST(ArenaCheck, GoesOnAfterAFileThatCannotBeRead) {
    const TArenaRun Run = RunArena({"check", "missing.prg", Hunter, Fixture("empty.prg")});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Err, "kvirlan-arena: missing.prg: File not found\n");
    EXPECT_EQ(Run.Out,
              Fixture("empty.prg") +
                  ":1: warning: the file has no instruction lines: its process stalls at once\n");
}

TEST(ArenaCheck, TakesMoreThanFifteenFiles) {
    std::vector<std::string> Args = {"check"};
    for (int i = 0; i < 20; ++i)
        Args.push_back(Hunter);
    EXPECT_EQ(RunArena(Args).Status, 0);
}

// --- render ------------------------------------------------------------

#ifdef KVIRLAN_ARENA_RENDER
// Width and height from a PNG file's header.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& Bytes) {
    auto Word = [&](std::size_t At) {
        std::uint32_t Value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            Value = Value << 8 | static_cast<unsigned char>(Bytes.at(At + i));
        return Value;
    };
    return {Word(16), Word(20)};
}

struct TRenderCase {
    std::vector<std::string> Args;
};

void PrintTo(const TRenderCase& Case, std::ostream* Out) {
    *Out << Described(Case.Args);
}

class ArenaRender : public ::testing::TestWithParam<TRenderCase> {};

TEST_P(ArenaRender, WritesAPngOfTheWindowPicture) {
    const std::string Out = TemporaryPath(".png");
    std::vector<std::string> Args = {"render", "--out", Out};
    Args.insert(Args.end(), GetParam().Args.begin(), GetParam().Args.end());
    const TArenaRun Run = RunArena(Args);
    const std::string Bytes = ReadWholeFile(Out);
    std::remove(Out.c_str());
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Err, "");
    ASSERT_GE(Bytes.size(), 24u);
    EXPECT_EQ(Bytes.substr(0, 8), "\x89PNG\r\n\x1A\n");
    EXPECT_EQ(PngSize(Bytes), (std::pair<std::uint32_t, std::uint32_t>{718, 534}));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ArenaRender,
    ::testing::Values(TRenderCase{{"--seed", "3", "--cycles", "40", Hunter, Breeder}},
                      TRenderCase{{"--idle"}}, TRenderCase{{"--idle", "--small", Hunter}},
                      TRenderCase{{"--tournament", "--seed", "2", "--small", Hunter, Guard}}));

TEST(ArenaRenderFailure, UnwritablePngIsReported) {
    const TArenaRun Run = RunArena({"render", "--idle", "--out", "/nonexistent-folder/x.png"});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Err.substr(0, 42), "kvirlan-arena: /nonexistent-folder/x.png: ");
}
#endif

// --- the golden games --------------------------------------------------

// Fixed programs, seed and cycle bound; the signature is the FNV-1a hash of
// the run's output. A change in the engine's behaviour shows as a changed
// number: if the change is meant, read the new output, convince yourself it
// is right, and put the new number here.
struct TGoldenCase {
    std::vector<std::string> Args;
    std::string Signature;
};

void PrintTo(const TGoldenCase& Case, std::ostream* Out) {
    *Out << Described(Case.Args);
}

class ArenaGoldenGame : public ::testing::TestWithParam<TGoldenCase> {};

TEST_P(ArenaGoldenGame, FinalStateKeepsItsSignature) {
    const TArenaRun Run = RunArena(GetParam().Args);
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Signature(Run.Out), GetParam().Signature) << Run.Out.substr(0, 400);
}

INSTANTIATE_TEST_SUITE_P(Signatures, ArenaGoldenGame,
                         ::testing::Values(
                             // The hunter wins in cycle 1918.
                             TGoldenCase{{"run", "--seed", "2", "--small", Hunter, Guard, Spinner},
                                         "0x1c36be14e6416658"},
                             // The breeder fills the large field around the others.
                             TGoldenCase{
                                 {"run", "--seed", "7", "--cycles", "300", Hunter, Breeder, Guard},
                                 "0x8a5c4127bcfbc0f1"},
                             TGoldenCase{{"tournament", "--seed", "1", "--rounds", "40", "--json",
                                          "--small", Hunter, Guard, Spinner},
                                         "0x48a12848aeb7ddee"}));

} // namespace
} // namespace kvirlan::testing
