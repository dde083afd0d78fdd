// kvirlan-arena end to end: the built tool run on the fixture programs, its
// output and exit statuses held to docs/arena.md.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#ifdef KVIRLAN_ARENA_RENDER
#include <QImage>
#include <QString>
#endif

#include "tests/arena/arena_runner.h"

namespace kvirlan::tests {
namespace {

using Json = nlohmann::ordered_json;

// These strings are initialised before main, so Fixture runs during static initialisation here and
// must not rely on anything that main sets up. The parameter tables further down use them as
// ordinary arguments.
const std::string Hunter = Fixture("randomhunter.prg");
const std::string Breeder = Fixture("spiralbreeder.prg");
const std::string Guard = Fixture("guard.prg");
const std::string Spinner = Fixture("idlespinner.prg");

// A command line for a test's name: the arguments, fixture paths by their
// file name.
std::string Described(const std::vector<std::string>& Args) {
    // With no arguments the placeholder is the whole result, because the loop below then has
    // nothing to add.
    std::string Out = Args.empty() ? "(no arguments)" : "";
    for (const std::string& Arg : Args) {
        // The space goes in front of an argument, and only once there is some text, so the result
        // has no leading or trailing blank in the usual case. An empty argument in the middle
        // shows as two spaces: "run --seed  randomhunter.prg".
        if (!Out.empty())
            Out += ' ';
        // An argument without a slash is kept whole; otherwise what follows the last slash is
        // kept. That makes test names the same in every checkout, whatever folder the fixtures lie
        // in.
        const std::size_t Slash = Arg.rfind('/');
        Out += Slash == std::string::npos ? Arg : Arg.substr(Slash + 1);
    }
    // The limit is 60 bytes with the dots included: 57 are kept and "..." makes 60. A line of
    // exactly 60 stays as it is.
    return Out.size() > 60 ? Out.substr(0, 57) + "..." : Out;
}

// Returns the keys in the order in which they stood in the text. This works because Json is
// nlohmann's ordered_json; the library's default json type sorts its keys, and a comparison with
// the contract's order would then prove nothing.
std::vector<std::string> KeysOf(const Json& Object) {
    std::vector<std::string> Keys;
    for (const auto& [Key, Value] : Object.items())
        Keys.push_back(Key);
    return Keys;
}

// The contract's invariants of one state object: keys in order, processes
// counted per owner, cells in rows from the top.
void ExpectWellFormedState(const std::string& Line) {
    // Text that is not JSON makes parse throw, which GoogleTest reports as a failure of the
    // calling test. The function itself uses EXPECT checks, so one run lists every broken
    // invariant it meets.
    const Json State = Json::parse(Line);
    // Comparing the whole list catches a missing key, an additional key and a changed order at
    // once.
    EXPECT_EQ(KeysOf(State),
              (std::vector<std::string>{"cycle", "winner", "result_shown", "draw", "running",
                                        "field_size", "programs", "cells"}));
    // Slots and owners count from 1, so the table has one element more than there are programs and
    // can be indexed by the slot directly. Three programs give indexes 0 to 3.
    std::vector<int> Counted(State["programs"].size() + 1, 0);
    int LastPlace = 0;
    for (const Json& Cell : State["cells"]) {
        EXPECT_EQ(KeysOf(Cell),
                  (std::vector<std::string>{"x", "y", "owner", "dir", "ip", "generation", "regs"}));
        // Folds row and column into one number that grows from left to right and then downwards,
        // as long as x stays below 100. On a field of 40, the last cell of row 1 gives 140 and the
        // first cell of row 2 gives 201.
        const int Place = Cell["y"].get<int>() * 100 + Cell["x"].get<int>();
        // The comparison is strict, so two cells reported for the same place fail as well as cells
        // out of order. Starting from 0 lets any first cell pass, as the smallest place is 101.
        EXPECT_LT(LastPlace, Place);
        LastPlace = Place;
        EXPECT_EQ(Cell["regs"].size(), 12u);
        // The bounds-checked at() turns an owner beyond the listed programs into an exception, and
        // so a failed test, instead of a write past the end of the table.
        ++Counted.at(Cell["owner"].get<std::size_t>());
    }
    for (const Json& Program : State["programs"]) {
        EXPECT_EQ(KeysOf(Program), (std::vector<std::string>{"slot", "name", "color", "processes",
                                                             "max_generation"}));
        // A program that has lost all its processes is still held to this: nothing was counted for
        // it, so it must report 0.
        EXPECT_EQ(Program["processes"].get<int>(), Counted.at(Program["slot"].get<std::size_t>()));
    }
}

// --- run ---------------------------------------------------------------

TEST(ArenaRun, PrintsTheFinalStateAsOneLine) {
    const TArenaRun Run = RunArena({"run", "--seed", "7", "--cycles", "25", Hunter, Guard});
    // An ASSERT and not an EXPECT, because parsing the output of a failed run would only bury the
    // reason. The tool's stderr is printed with the failure.
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Err, "");
    const std::vector<std::string> Lines = SplitLines(Run.Out);
    ASSERT_EQ(Lines.size(), 1u);
    // Looked at on the raw output, since the split lines no longer tell how the last one ended.
    // The line count asserted above ensures that there is a last character to look at.
    EXPECT_EQ(Run.Out.back(), '\n');
    ExpectWellFormedState(Lines[0]);
    const Json State = Json::parse(Lines[0]);
    EXPECT_EQ(State["cycle"], 25);
    // The limit of 25 cycles ends the run and not the game, so the state still says that the game
    // is running.
    EXPECT_EQ(State["running"], true);
    EXPECT_EQ(State["field_size"], 40);
    EXPECT_EQ(State["programs"][0]["name"], "Hunter");
    // The name is compared after parsing, so it is the UTF-8 text that counts and not how the tool
    // may have escaped it.
    EXPECT_EQ(State["programs"][1]["name"], "Страж");
    EXPECT_EQ(State["programs"][0]["color"], "#c28573");
    EXPECT_EQ(State["programs"][1]["color"], "#a0c729");
}

TEST(ArenaRun, StopsWhenTheWinnerTestSwitchesTheCycleTimerOff) {
    // No --cycles is given: the run has to end by itself. A lone program has no rivals, so it is
    // the winner as soon as the first cycle is tested.
    const TArenaRun Run = RunArena({"run", "--seed", "1", Spinner});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    const Json State = Json::parse(Run.Out);
    EXPECT_EQ(State["cycle"], 1);
    EXPECT_EQ(State["winner"], 1);
    EXPECT_EQ(State["result_shown"], true);
    // A decided game still reports running as true, so a caller has to look at winner or
    // result_shown to learn that it is over.
    EXPECT_EQ(State["running"], true);
}

TEST(ArenaRun, RunsNoCycleWithCyclesZero) {
    // Zero is a valid number of cycles and means the starting position, not "no limit". Each
    // program then has a single process at its first instruction, in generation 1.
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
    // Both numbers are kept as text because they go straight onto the command line.
    const char* Cycles;
    const char* Every;
    std::vector<int> PrintedCycles;
};

// GoogleTest finds this overload through the parameter's type, so it has to stay in the same
// namespace as the struct. Without it a failing case would be shown as a dump of bytes.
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
    // Intermediate lines are held to the same invariants as the final one, and each must parse by
    // itself.
    for (const std::string& Line : SplitLines(Run.Out)) {
        ExpectWellFormedState(Line);
        Printed.push_back(Json::parse(Line)["cycle"].get<int>());
    }
    // Comparing the complete list also fails when the final state is printed twice, which could
    // happen when the last cycle is a multiple of the interval.
    EXPECT_EQ(Printed, Case.PrintedCycles);
}

// With 35 cycles and an interval of 10, the states of 10, 20 and 30 are followed by the final one
// of 35. With 30 cycles the last multiple is itself the final state and appears once. An interval
// longer than the game (5 and 9) leaves the final state alone, and a game of no cycles prints its
// start, cycle 0.
INSTANTIATE_TEST_SUITE_P(Table, ArenaRunEvery,
                         ::testing::Values(TEveryCase{"35", "10", {10, 20, 30, 35}},
                                           TEveryCase{"30", "10", {10, 20, 30}},
                                           TEveryCase{"3", "1", {1, 2, 3}},
                                           TEveryCase{"5", "9", {5}}, TEveryCase{"0", "1", {0}}));

TEST(ArenaRun, EveryLinesAreTheStatesOfShorterRuns) {
    // The output of the --every run must be, byte for byte, the two shorter runs joined together.
    // That shows that printing a state on the way changes nothing in the game, for instance by
    // drawing a random number.
    const TArenaRun Every =
        RunArena({"run", "--seed", "5", "--cycles", "40", "--every", "20", Hunter, Guard});
    const TArenaRun Twenty = RunArena({"run", "--seed", "5", "--cycles", "20", Hunter, Guard});
    const TArenaRun Forty = RunArena({"run", "--seed", "5", "--cycles", "40", Hunter, Guard});
    EXPECT_EQ(Every.Out, Twenty.Out + Forty.Out);
}

TEST(ArenaRun, OptionsMayStandBetweenAndAfterTheFiles) {
    const TArenaRun Before =
        RunArena({"run", "--seed", "9", "--cycles", "50", "--small", Hunter, Guard});
    // The two files keep their order while the options move around them. The order matters because
    // it decides the slots, and with them the owners, in the output.
    const TArenaRun Between =
        RunArena({"run", Hunter, "--seed", "9", Guard, "--small", "--cycles", "50"});
    ASSERT_EQ(Before.Status, 0);
    EXPECT_EQ(Before.Out, Between.Out);
}

TEST(ArenaRun, ConvertsNamesFromCodePage1251AndEscapesThem) {
    const TArenaRun Run = RunArena({"run", "--seed", "1", "--cycles", "0", Fixture("oddname.prg")});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    // Searches the raw output, because parsing would undo the very escapes being tested. The raw
    // string literals stand for the text as printed, with its backslashes; the ordinary literal
    // between them gives the UTF-8 bytes of U+FFFD, the replacement character.
    EXPECT_NE(Run.Out.find(R"("name":"Q\"\\\u0001)"
                           "\xEF\xBF\xBD"
                           R"(Жend")"),
              std::string::npos)
        << Run.Out;
}

// --- files from editors that write UTF-8 ------------------------------

// What check says about a file, and the name a game shows for it.
struct TEditorFileCase {
    // Also becomes the last part of the test's name through the lambda at the end of the table, so
    // it must be unique and made of letters, digits and underscores.
    const char* Name;
    // Written to the file unchanged. Escapes such as \xCE stand for single bytes of code page
    // 1251, while letters typed directly are UTF-8.
    std::string Bytes;
    std::vector<std::string> Check; // each after "FILE:"
    // A note alone leaves the status at 0; a warning raises it to 1.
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
    // The file is complete by now, since the temporary stream was closed at the end of its
    // statement. Binary mode kept the line ends and the odd bytes just as the case gives them.
    const TArenaRun Checked = RunArena({"check", Path});
    const TArenaRun Played = RunArena({"run", "--seed", "1", "--cycles", "0", Path});
    // Removed after both runs have read it and before any check, so that a failing ASSERT leaves
    // no file behind.
    std::remove(Path.c_str());

    std::string Expected;
    for (const std::string& Line : Case.Check)
        Expected += Path + ":" + Line + "\n";
    EXPECT_EQ(Checked.Out, Expected);
    EXPECT_EQ(Checked.Status, Case.CheckStatus);
    // The game has to load the file with status 0 even in the cases where check gives a warning
    // and status 1.
    ASSERT_EQ(Played.Status, 0) << Played.Err;
    EXPECT_EQ(Json::parse(Played.Out)["programs"][0]["name"], Case.ProgramName);
}

// Begins at the line number, because the test puts the path and a colon in front of each expected
// line.
const std::string ByteOrderMarkNote =
    "1: note: the file begins with a UTF-8 byte order mark, which is skipped";

// Ten characters of a name are kept, so the 12 letters of the long UTF-8 name lose two. "Étude é"
// is read byte for byte: É is C3 89 and é is C3 A9, which gives 9 characters and no cut. The Bot
// line has 18 characters; its two ideographs take 3 bytes each and the emoji 4, so it is 25 bytes
// long, and the ten kept are "Bot " and the six bytes of the ideographs.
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
        // Code page 1251 has no accented Latin letters: saving the file in
        // it would not help.
        TEditorFileCase{"Utf8NameOutsideTheCodePage",
                        "Étude é\njmp 0\n",
                        {"1: warning: the name line is valid UTF-8 but holds U+00C9 \"É\" and "
                         "U+00E9 \"é\", which code page 1251 lacks, so it is read byte for byte "
                         "as code page 1251: the name shows as \"Г‰tude Г©\"; no code page 1251 "
                         "font can show them: leave them out, and the rest of the name shows as "
                         "you wrote it"},
                        1,
                        "Г‰tude Г©"},
        // The characters typed are counted, and every one the code page
        // lacks is named, also past the ten bytes that are kept.
        TEditorFileCase{"LongUtf8NameOutsideTheCodePage",
                        "Bot 漢字 long name 😀\njmp 0\n",
                        {"1: warning: the name line is valid UTF-8 but holds U+6F22 \"漢\", "
                         "U+5B57 \"字\" and U+1F600 \"😀\", which code page 1251 lacks, so it "
                         "is read byte for byte as code page 1251: the name shows as \"Bot "
                         "жјўе\xC2\xAD—\"; no code page 1251 font can show them: leave them "
                         "out, and the rest of the name shows as you wrote it",
                         "1: warning: the name line has 18 characters, read byte for byte as 25; "
                         "only the first 10 are kept: \"Bot жјўе\xC2\xAD—\""},
                        1,
                        "Bot жјўе\xC2\xAD—"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Files that are no program text: check says once what they are, with the
// exit status of a warning, and the game loads them as ever; a file saved
// as UTF-16 loads in neither, with the one message that says what to do.
TEST(ArenaCheck, SaysWhatAFileThatIsNoProgramTextIs) {
    using namespace std::string_literals;
    struct TCase {
        std::string Bytes;
        // Both are given without the path, which the loop puts in front; an empty string means
        // that the stream must be empty.
        std::string Out, Err;
        // The status expected from run. The one from check is 1 in all three cases and is tested
        // directly.
        int RunStatus;
    };
    // FF FE is the byte order mark of little-endian UTF-16, so each character appended below is
    // its ASCII byte followed by a zero byte.
    std::string Utf16 = "\xFF\xFE";
    // The s suffix makes this a std::string. Looping over the plain literal would also visit its
    // terminating null and add one more character to the file.
    for (const char Ch : "Bot\r\nkll\r\n"s)
        Utf16 += std::string{Ch, '\0'};
    const std::string Path = TemporaryPath(".prg");
    // One path serves all cases, as opening the stream for writing empties the file again. The s
    // suffix on the binary sample is needed to keep its zero bytes: without it the string would
    // end at the first one.
    for (const auto& [Bytes, Out, Err, RunStatus] : std::vector<TCase>{
             {"",
              ":1: warning: the file is empty: the program has no lines and its process "
              "stalls at once\n",
              "", 0},
             {"\x7F"
              "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0"s,
              ":1: warning: this looks like a binary file, not a program\n", "", 0},
             {Utf16, "", ": Saved as UTF-16: save it as UTF-8 or Windows-1251\n", 1},
         }) {
        { std::ofstream(Path, std::ios::binary) << Bytes; }
        const TArenaRun Checked = RunArena({"check", Path});
        EXPECT_EQ(Checked.Status, 1);
        // When nothing is expected the path must not be added either, or an empty output would be
        // compared with a bare path.
        EXPECT_EQ(Checked.Out, Out.empty() ? "" : Path + Out);
        EXPECT_EQ(Checked.Err, Err.empty() ? "" : "kvirlan-arena: " + Path + Err);
        EXPECT_EQ(RunArena({"run", "--seed", "1", "--cycles", "0", Path}).Status, RunStatus);
    }
    std::remove(Path.c_str());
}

// --- determinism -------------------------------------------------------

TEST(ArenaDeterminism, SameSeedSameGame) {
    const std::vector<std::string> Args = {"run", "--seed", "123",   "--cycles",
                                           "200", Hunter,   Breeder, Guard};
    const TArenaRun First = RunArena(Args);
    const TArenaRun Second = RunArena(Args);
    ASSERT_EQ(First.Status, 0);
    EXPECT_EQ(First.Out, Second.Out);
    // The neighbouring seed must give a different game. Without this check a tool that ignored
    // --seed would pass the comparison above.
    const TArenaRun Other =
        RunArena({"run", "--seed", "124", "--cycles", "200", Hunter, Breeder, Guard});
    EXPECT_NE(First.Out, Other.Out);
}

TEST(ArenaDeterminism, TournamentDoesNotDependOnTheNumberOfJobs) {
    const std::vector<std::string> Files = {"--small", Hunter, Guard, Spinner};
    // Only the number of jobs and the output format vary between calls; the seed, the 24 rounds
    // and the files are the same, so any difference in the output comes from how the rounds were
    // shared out.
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
    // A single job serves as the reference, since its rounds cannot finish out of order.
    EXPECT_EQ(One.Out, Tournament("8", true).Out);
    EXPECT_EQ(One.Out, Tournament("3", true).Out);
    // The text table is compared as well, because it is built from totals and a mean that the JSON
    // does not print.
    EXPECT_EQ(Tournament("1", false).Out, Tournament("8", false).Out);
}

// --- tournament --------------------------------------------------------

TEST(ArenaTournament, JsonListsEveryRoundWithItsSeed) {
    // The base seed is two below 2^32, so the seeds of the four rounds run over the end of the
    // 32-bit range.
    const TArenaRun Run = RunArena({"tournament", "--seed", "4294967294", "--rounds", "4", "--json",
                                    "--small", Hunter, Spinner});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    ASSERT_EQ(SplitLines(Run.Out).size(), 1u);
    const Json Result = Json::parse(Run.Out);
    EXPECT_EQ(KeysOf(Result),
              (std::vector<std::string>{"rounds", "seed", "draws", "programs", "games"}));
    EXPECT_EQ(Result["rounds"], 4);
    EXPECT_EQ(Result["seed"], 4294967294u);
    ASSERT_EQ(Result["games"].size(), 4u);
    // Round r plays with the base seed plus r, modulo 2^32. For round 2 that is 4294967294 + 2 =
    // 4294967296, which wraps to 0, and round 3 gets 1.
    const std::vector<std::uint32_t> Seeds = {4294967294u, 4294967295u, 0u, 1u};
    // Indexed by the winner's slot. Slot 0 stands for a draw, so the first counter has to match
    // the draws and the other two the programs' wins.
    int Wins[3] = {0, 0, 0};
    for (std::size_t r = 0; r < 4; ++r) {
        const Json& Game = Result["games"][r];
        EXPECT_EQ(KeysOf(Game), (std::vector<std::string>{"round", "seed", "winner", "cycles"}));
        // Rounds are numbered from 0, unlike the slots of the programs.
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
        // Without --cycles the game runs until somebody has won, which is what makes it comparable
        // to a round.
        const TArenaRun Game = RunArena({"run", "--seed", Seed, "--small", Hunter, Guard, Spinner});
        const TArenaRun Round =
            RunArena({"tournament", "--seed", Seed, "--json", "--small", Hunter, Guard, Spinner});
        ASSERT_EQ(Game.Status, 0) << Game.Err;
        ASSERT_EQ(Round.Status, 0) << Round.Err;
        const Json State = Json::parse(Game.Out);
        // The first round takes the base seed itself, so it is the one that matches the game
        // started with --seed.
        const Json Result = Json::parse(Round.Out)["games"][0];
        // The relation between the two cycle counts holds for a win. A seed that gave none would
        // make the comparisons below meaningless, hence the ASSERT.
        ASSERT_NE(State["winner"], 0) << "seed " << Seed << " should give a win";
        EXPECT_EQ(Result["winner"], State["winner"]);
        // With seed 2, for example, this game is won in cycle 1918, so the round must report 1917.
        EXPECT_EQ(Result["cycles"].get<int>(), State["cycle"].get<int>() - 1);
    }
}

TEST(ArenaTournament, DrawAfter50000Cycles) {
    // Two spinners never touch each other.
    const TArenaRun Run = RunArena(
        {"tournament", "--seed", "5", "--rounds", "2", "--json", "--small", Spinner, Spinner});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    // Compared as exact text, which fixes the order of the keys and the absence of blanks. The
    // fixture's path is inserted as it is, so it must contain no character that JSON would escape,
    // such as a quote or a backslash.
    EXPECT_EQ(Run.Out, R"({"rounds":2,"seed":5,"draws":2,"programs":[)"
                       R"({"slot":1,"name":"Spinner","file":")" +
                           Spinner +
                           R"(","wins":0},)"
                           R"({"slot":2,"name":"Spinner","file":")" +
                           Spinner +
                           R"(","wins":0}],"games":[)"
                           R"({"round":0,"seed":5,"winner":0,"cycles":50000},)"
                           R"({"round":1,"seed":6,"winner":0,"cycles":50000}]})"
                           "\n");
}

TEST(ArenaTournament, TextIsATableOfWinsSharesDrawsAndMeanCycles) {
    const TArenaRun Run =
        RunArena({"tournament", "--seed", "5", "--rounds", "2", "--small", Spinner, Guard});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Err, ""); // no progress bar when stderr is no terminal
    // The columns line up by characters and not by bytes. "Страж" has 5 letters but 10 bytes in
    // UTF-8; it gets 15 blanks before its 0, where "Spinner" with 7 letters gets 13, so both fill
    // 20 places.
    EXPECT_EQ(Run.Out, "Tournament: 2 rounds, base seed 5, small field\n"
                       "\n"
                       "slot  program          wins   share\n"
                       "   1  Spinner             0    0.0%\n"
                       "   2  Страж               0    0.0%\n"
                       "      draws               2  100.0%\n"
                       "\n"
                       "mean cycles per round: 50000.0\n");
}

// Programs of the same name are told apart by their files, in a column as
// wide as the longest; the others show none.
TEST(ArenaTournament, TextShowsTheFilesBesideNamesThatRepeat) {
    TRunLimits InFixtures;
    // Running inside the fixtures' folder allows bare file names, so the expected table can spell
    // them out with fixed column widths.
    InFixtures.Folder = KVIRLAN_ARENA_FIXTURES;
    // The first and the third argument are the same file written in two ways. The table has to
    // show each as it was given, which also gives the column its width of 17.
    const TArenaRun Run = RunArenaLimited({"tournament", "--seed", "5", "--rounds", "2", "--small",
                                           "idlespinner.prg", "guard.prg", "./idlespinner.prg"},
                                          InFixtures);
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Out, "Tournament: 2 rounds, base seed 5, small field\n"
                       "\n"
                       "slot  program                             wins   share\n"
                       "   1  Spinner     idlespinner.prg            0    0.0%\n"
                       "   2  Страж                                  0    0.0%\n"
                       "   3  Spinner     ./idlespinner.prg          0    0.0%\n"
                       "      draws                                  2  100.0%\n"
                       "\n"
                       "mean cycles per round: 50000.0\n");
}

// --- show --------------------------------------------------------------

struct TShowCase {
    std::vector<std::string> Args;
    // The whole output must equal this file, blanks included, so an edit that trims trailing
    // blanks there could break the test.
    const char* Expected; // a file in fixtures/
};

void PrintTo(const TShowCase& Case, std::ostream* Out) {
    *Out << Described(Case.Args);
}

class ArenaShow : public ::testing::TestWithParam<TShowCase> {};

TEST_P(ArenaShow, PrintsTheFieldAndTheRankedScoreboard) {
    // The command comes first and the case adds the rest, so test names show the arguments without
    // the repeated word.
    std::vector<std::string> Args = {"show"};
    Args.insert(Args.end(), GetParam().Args.begin(), GetParam().Args.end());
    const TArenaRun Run = RunArena(Args);
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Err, "");
    EXPECT_EQ(Run.Out, ReadWholeFile(Fixture(GetParam().Expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ArenaShow,
    ::testing::Values(
        // The breeder fills the field; equal counts of 1 rank 2 before 1.
        TShowCase{{"--seed", "7", "--cycles", "30", "--small", Hunter, Guard, Breeder},
                  "show-crowded.expected"},
        // The hunter has won: the others are out.
        TShowCase{{"--seed", "2", "--small", Hunter, Guard, Spinner}, "show-won.expected"}));

// Every process of run's final state stands in show's frame as its
// program's letter and its direction, and nothing else does.
TEST(ArenaShowGame, FrameIsRunsFinalState) {
    // One list of arguments feeds both commands, which makes them play the same game: the JSON of
    // run then serves as the truth against which the picture of show is read.
    const std::vector<std::string> Game = {"--seed", "11",    "--cycles", "120",
                                           Hunter,   Breeder, Guard};
    std::vector<std::string> RunArgs = {"run"}, ShowArgs = {"show"};
    RunArgs.insert(RunArgs.end(), Game.begin(), Game.end());
    ShowArgs.insert(ShowArgs.end(), Game.begin(), Game.end());
    const TArenaRun Run = RunArena(RunArgs), Show = RunArena(ShowArgs);
    ASSERT_EQ(Show.Status, 0) << Show.Err;
    const Json State = Json::parse(Run.Out);
    const std::vector<std::string> Lines = SplitLines(Show.Out);
    ASSERT_EQ(Lines.size(), 43u);
    EXPECT_EQ(Lines[0], "cycle 120");
    // Indexed by the direction, which counts from 1: 1 is '<', 2 is '^', 3 is '>' and 4 is 'v'.
    // The blank merely fills index 0.
    const char Marks[] = " <^>v";
    // Each cell takes two characters, the letter at 2x - 1 and the direction at 2x, so x = 1 uses
    // columns 1 and 2 and x = 40 uses 79 and 80. Everything that is not a dot in a letter's column
    // is counted.
    std::size_t Letters = 0;
    for (std::size_t y = 1; y <= 40; ++y)
        for (std::size_t x = 1; x <= 40; ++x)
            Letters += Lines[y + 1].at(2 * x - 1) != '.';
    // Equal counts, together with the check of every single cell below, show that the frame has no
    // letter where the state has no process.
    EXPECT_EQ(Letters, State["cells"].size());
    for (const Json& Cell : State["cells"]) {
        const std::string& Row = Lines[Cell["y"].get<std::size_t>() + 1];
        const std::size_t Column = 2 * Cell["x"].get<std::size_t>() - 1;
        // Owner 1 is shown as 'A', owner 2 as 'B' and so on.
        EXPECT_EQ(Row.at(Column), 'A' + Cell["owner"].get<int>() - 1) << Cell;
        EXPECT_EQ(Row.at(Column + 1), Marks[Cell["dir"].get<int>()]) << Cell;
    }
    // The scoreboard's rows give each program's processes and generation.
    for (const Json& Program : State["programs"]) {
        // Matches rank, letter, slot, name, processes and generation, with "out" allowed at the
        // end. The class A to O covers the 15 programs a game can have. std::regex counts bytes
        // here: the five Cyrillic letters of "Страж" already fill the ten of the name, and the "
        // +" after it takes up any padding.
        const std::regex Row("\\s+[0-9]+  [A-O] +" + std::to_string(Program["slot"].get<int>()) +
                             ": .{10} +" + std::to_string(Program["processes"].get<int>()) + " +" +
                             std::to_string(Program["max_generation"].get<int>()) + "( +out)?$");
        // The scoreboard is sorted by rank while the state lists programs by slot, so each program
        // is searched for in all three rows and must be found in exactly one.
        int Found = 0;
        for (std::size_t l = 2; l < 5; ++l)
            Found += std::regex_search(Lines[l].substr(84), Row);
        EXPECT_EQ(Found, 1) << Program;
    }
}

TEST(ArenaShowGame, EveryPrintsTheFramesOneAfterAnotherWhenNotATerminal) {
    // Frames are due at cycles 10 and 20 and for the final state at 25, which makes three.
    const TArenaRun Every = RunArena(
        {"show", "--seed", "5", "--cycles", "25", "--every", "10", "--small", Hunter, Guard});
    const TArenaRun Last =
        RunArena({"show", "--seed", "5", "--cycles", "25", "--small", Hunter, Guard});
    ASSERT_EQ(Every.Status, 0) << Every.Err;
    const std::size_t FrameSize = Last.Out.size();
    // Three frames with one empty line between neighbours give two additional newlines. The sum
    // works because all frames of this game have the same size, their cycle numbers having two
    // digits each.
    ASSERT_EQ(Every.Out.size(), 3 * FrameSize + 2);
    EXPECT_EQ(Every.Out.substr(0, 9), "cycle 10\n");
    // The first frame ends at FrameSize, so the separating newline is there and the second frame
    // starts one further on. The second separator follows at 2 * FrameSize + 1.
    EXPECT_EQ(Every.Out.substr(FrameSize, 10), "\ncycle 20\n");
    EXPECT_EQ(Every.Out.substr(2 * FrameSize + 1), "\n" + Last.Out);
    // The octal escape is the ESC character, with which terminal colour and cursor sequences
    // begin.
    EXPECT_EQ(Every.Out.find('\033'), std::string::npos); // no colours into a file
}

// --- hill --------------------------------------------------------------

TEST(ArenaHill, TableRanksByPointsAndListsThePairs) {
    const TArenaRun Run =
        RunArena({"hill", "--seed", "1", "--rounds", "6", "--small", Hunter, Guard, Spinner});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Err, ""); // no progress bar when stderr is no terminal
    // A win gives 3 points and a draw 1: Guard has 6 wins and 6 draws, so 24, Hunter has 6 wins,
    // so 18, and Spinner has 6 draws, so 6. Each pair uses up as many seeds as it has rounds,
    // which is why the three pairs start at 1, 7 and 13.
    EXPECT_EQ(Run.Out,
              "Hill: 3 programs, 6 rounds per pair, base seed 1, small field\n"
              "\n"
              "place  no  program     score   wins  draws  losses\n"
              "    1   2  Страж          24      6      6       0\n"
              "    2   1  Hunter         18      6      0       6\n"
              "    3   3  Spinner         6      0      6       6\n"
              "\n"
              "wins/draws/losses of each row's program against each column's:\n"
              "                   1      2      3\n"
              "1  Hunter          -  0/0/6  6/0/0\n"
              "2  Страж       6/0/0      -  0/6/0\n"
              "3  Spinner     0/0/6  0/6/0      -\n"
              "\n"
              "seeds: 'kvirlan-arena tournament --seed SEED --rounds 6 --small FILE-A FILE-B' "
              "replays the rounds of pair A - B\n"
              "  1 - 2  seed 1\n"
              "  1 - 3  seed 7\n"
              "  2 - 3  seed 13\n");
}

// One file given twice: the ranking and the matrix show the file beside
// the name, in a column as wide as the longest.
TEST(ArenaHill, TableShowsTheFilesBesideNamesThatRepeat) {
    TRunLimits InFixtures;
    InFixtures.Folder = KVIRLAN_ARENA_FIXTURES;
    const TArenaRun Run = RunArenaLimited({"hill", "--seed", "1", "--rounds", "2", "--small",
                                           "randomhunter.prg", "guard.prg", "randomhunter.prg"},
                                          InFixtures);
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    const std::vector<std::string> Lines = SplitLines(Run.Out);
    // Guards the iterators below, which would run past the end of a shorter output.
    ASSERT_GE(Lines.size(), 12u);
    // Takes the ten lines of ranking and matrix and leaves out the title, the empty line after it
    // and the seeds at the end. As both entries of the repeated file carry the same name and path,
    // only the number in the "no" column tells them apart.
    EXPECT_EQ(std::vector<std::string>(Lines.begin() + 2, Lines.begin() + 12),
              (std::vector<std::string>{
                  "place  no  program                       score   wins  draws  losses",
                  "    1   2  Страж                            12      4      0       0",
                  "    2   1  Hunter      randomhunter.prg      6      2      0       2",
                  "    3   3  Hunter      randomhunter.prg      0      0      0       4", "",
                  "wins/draws/losses of each row's program against each column's:",
                  "                                     1      2      3",
                  "1  Hunter      randomhunter.prg      -  0/0/2  2/0/0",
                  "2  Страж                         2/0/0      -  2/0/0",
                  "3  Hunter      randomhunter.prg  0/0/2  0/0/2      -"}));
}

TEST(ArenaHill, ResultDoesNotDependOnTheNumberOfJobs) {
    // Wins both ways, and a pair that always draws.
    auto Hill = [&](const char* Jobs) {
        // Four entries make 6 pairs, and with 3 rounds each there are 18 games to share out among
        // 1, 5 or 16 jobs.
        return RunArena({"hill", "--seed", "3", "--rounds", "3", "--jobs", Jobs, "--json",
                         "--small", Hunter, Guard, Hunter, Spinner});
    };
    const TArenaRun One = Hill("1");
    ASSERT_EQ(One.Status, 0) << One.Err;
    EXPECT_EQ(One.Out, Hill("5").Out);
    EXPECT_EQ(One.Out, Hill("16").Out);
}

// Every pair's rounds are the tournament rounds of its two files with the
// pair's seed; the standings add them up, 3 points a win and 1 a draw.
TEST(ArenaHill, PairsReplayAsTournamentsAndAddUpToTheStandings) {
    // Hunter is entered twice, so results have to be kept by entry number; keeping them by file
    // name would mix the two up.
    const std::vector<std::string> Files = {Hunter, Guard, Hunter, Spinner};
    std::vector<std::string> Args = {"hill", "--seed", "4294967290", "--rounds",
                                     "4",    "--json", "--small"};
    Args.insert(Args.end(), Files.begin(), Files.end());
    const TArenaRun Run = RunArena(Args);
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    ASSERT_EQ(SplitLines(Run.Out).size(), 1u);
    const Json Hill = Json::parse(Run.Out);
    EXPECT_EQ(KeysOf(Hill), (std::vector<std::string>{"rounds", "seed", "ranking", "pairs"}));
    // Four entries meet each other once: 4 * 3 / 2 = 6 pairs.
    ASSERT_EQ(Hill["pairs"].size(), 6u);
    // Indexed by the entry number, which starts at 1, so there are five elements for four entries.
    std::vector<std::uint64_t> Wins(5), Draws(5), Losses(5);
    // The expected seed is an unsigned 32-bit number so that adding to it wraps as the tool's
    // seeds do. The pairs start at 4294967290 and 4294967294, then at 2, 6, 10 and 14.
    std::uint32_t Seed = 4294967290u;
    for (const Json& Pair : Hill["pairs"]) {
        EXPECT_EQ(KeysOf(Pair), (std::vector<std::string>{"first", "second", "seed", "first_wins",
                                                          "draws", "second_wins", "cycles"}));
        EXPECT_EQ(Pair["seed"], Seed);
        Seed += 4;
        // Entry numbers count from 1, hence the subtraction when they index Files, but not when
        // they index the three totals.
        const auto i = Pair["first"].get<std::size_t>(), j = Pair["second"].get<std::size_t>();
        // The pair's first file is given first, so it takes slot 1 of the tournament. Swapping the
        // two would give a different game and not just swapped results.
        const TArenaRun Replay =
            RunArena({"tournament", "--seed", std::to_string(Pair["seed"].get<std::uint32_t>()),
                      "--rounds", "4", "--json", "--small", Files[i - 1], Files[j - 1]});
        const Json Tournament = Json::parse(Replay.Out);
        EXPECT_EQ(Tournament["programs"][0]["wins"], Pair["first_wins"]) << Pair;
        EXPECT_EQ(Tournament["programs"][1]["wins"], Pair["second_wins"]) << Pair;
        EXPECT_EQ(Tournament["draws"], Pair["draws"]) << Pair;
        std::uint64_t Cycles = 0;
        for (const Json& Game : Tournament["games"])
            Cycles += Game["cycles"].get<std::uint64_t>();
        // The pair's cycles are the sum over its rounds, counted as a tournament counts them.
        EXPECT_EQ(Pair["cycles"], Cycles) << Pair;
        // Every decided round is counted twice, as a win for one entry and a loss for the other,
        // and a draw once for each side. The ranking below has to agree with these totals.
        Wins[i] += Pair["first_wins"].get<std::uint64_t>();
        Wins[j] += Pair["second_wins"].get<std::uint64_t>();
        Losses[i] += Pair["second_wins"].get<std::uint64_t>();
        Losses[j] += Pair["first_wins"].get<std::uint64_t>();
        Draws[i] += Pair["draws"].get<std::uint64_t>();
        Draws[j] += Pair["draws"].get<std::uint64_t>();
    }
    // Starts at the largest value so that the first line of the ranking passes whatever its score
    // is.
    std::uint64_t LastScore = UINT64_MAX;
    for (const Json& Line : Hill["ranking"]) {
        EXPECT_EQ(KeysOf(Line), (std::vector<std::string>{"place", "entry", "name", "file", "score",
                                                          "wins", "draws", "losses"}));
        const auto e = Line["entry"].get<std::size_t>();
        EXPECT_EQ(Line["file"], Files[e - 1]);
        EXPECT_EQ(Line["wins"], Wins[e]);
        EXPECT_EQ(Line["draws"], Draws[e]);
        EXPECT_EQ(Line["losses"], Losses[e]);
        EXPECT_EQ(Line["score"], 3 * Wins[e] + Draws[e]);
        // Each entry meets 3 others in 4 rounds each, which makes 12 games.
        EXPECT_EQ(Wins[e] + Draws[e] + Losses[e], 12u);
        // Equal scores may follow each other; a higher score after a lower one may not.
        EXPECT_LE(Line["score"].get<std::uint64_t>(), LastScore);
        LastScore = Line["score"].get<std::uint64_t>();
    }
}

// Sixteen entries are one more than a single game accepts. The hill takes them because it plays
// two at a time.
TEST(ArenaHill, TakesMoreThanFifteenFilesAndTheSameFileTwice) {
    std::vector<std::string> Args = {"hill", "--seed", "1", "--rounds", "1", "--json", "--small"};
    for (int i = 0; i < 16; ++i)
        Args.push_back(Hunter);
    const TArenaRun Run = RunArena(Args);
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    const Json Hill = Json::parse(Run.Out);
    EXPECT_EQ(Hill["ranking"].size(), 16u);
    // 16 * 15 / 2 pairs. The same file in two entries still counts as two entries, which also play
    // each other.
    EXPECT_EQ(Hill["pairs"].size(), 120u);
}

// --- bad input ---------------------------------------------------------

struct TBadInputCase {
    std::vector<std::string> Args;
    int Status;
    // A case that gives just "kvirlan-arena: " pins the status and the sender but leaves the
    // wording of the message open.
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
    // If stderr is shorter than the expected start, substr returns what there is and the
    // comparison fails in the normal way.
    EXPECT_EQ(Run.Err.substr(0, Case.ErrStart.size()), Case.ErrStart) << Run.Err;
    // Status 2 stands for a wrong command line and comes with the usage text. Status 1 is for
    // files that cannot be loaded, where the usage would not help.
    if (Case.Status == 2) {
        EXPECT_NE(Run.Err.find("Usage: kvirlan-arena"), std::string::npos) << Run.Err;
    }
}

// The files do not exist on purpose. The cases that use them expect the message about the number
// of files and status 2, so the tool has to count the names before it tries to open any.
std::vector<std::string> MissingFiles(const std::string& Command, int Count) {
    std::vector<std::string> Args = {Command};
    for (int i = 0; i < Count; ++i)
        Args.push_back("missing" + std::to_string(i) + ".prg");
    return Args;
}

// Several values lie just outside a limit: 4294967296 is 2^32, one more than the largest seed, and
// 2147483648 is 2^31, one more than a signed 32-bit number holds. Others check the form: a sign, a
// leading blank, a hexadecimal prefix and a fraction are all refused. In "run --seed FILE" the
// path is taken as the option's value, so it fails too.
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
        TBadInputCase{MissingFiles("run", 16), 2,
                      "kvirlan-arena: at most 15 program files, not 16"},
        TBadInputCase{MissingFiles("show", 16), 2,
                      "kvirlan-arena: at most 15 program files, not 16"},
        TBadInputCase{MissingFiles("hill", 51), 2,
                      "kvirlan-arena: at most 50 program files, not 51"},
        TBadInputCase{{"show"}, 2, "kvirlan-arena: show needs at least one program file"},
        TBadInputCase{{"trace"}, 2, "kvirlan-arena: trace needs at least one program file"},
        TBadInputCase{MissingFiles("trace", 16), 2,
                      "kvirlan-arena: at most 15 program files, not 16"},
        TBadInputCase{{"trace", "--from", "0", Hunter}, 2, "kvirlan-arena: --from: \"0\""},
        TBadInputCase{{"trace", "--only", "0", Hunter}, 2, "kvirlan-arena: --only: \"0\""},
        // --only names one of the programs given.
        TBadInputCase{{"trace", "--only", "3", Hunter, Guard},
                      2,
                      "kvirlan-arena: --only: \"3\" is not a number in 1..2"},
        TBadInputCase{{"trace", "--every", "2", Hunter}, 2, "kvirlan-arena: "},
        TBadInputCase{{"run", "--from", "2", Hunter}, 2, "kvirlan-arena: "},
        TBadInputCase{
            {"trace", Hunter, "missing.prg"}, 1, "kvirlan-arena: missing.prg: File not found\n"},
        TBadInputCase{{"show", "--every", "0", Hunter}, 2, "kvirlan-arena: --every: \"0\""},
        TBadInputCase{{"show", "--rounds", "2", Hunter}, 2, "kvirlan-arena: "},
        TBadInputCase{
            {"show", Hunter, "missing.prg"}, 1, "kvirlan-arena: missing.prg: File not found\n"},
        TBadInputCase{{"hill", Hunter}, 2, "kvirlan-arena: hill needs at least two program files"},
        TBadInputCase{
            {"hill", "--rounds", "0", Hunter, Guard}, 2, "kvirlan-arena: --rounds: \"0\""},
        TBadInputCase{
            {"hill", "--jobs", "1025", Hunter, Guard}, 2, "kvirlan-arena: --jobs: \"1025\""},
        TBadInputCase{{"hill", "--every", "2", Hunter, Guard}, 2, "kvirlan-arena: "},
        TBadInputCase{
            {"hill", "--json=1", Hunter, Guard}, 2, "kvirlan-arena: --json takes no value"},
        TBadInputCase{
            {"hill", Hunter, "missing.prg"}, 1, "kvirlan-arena: missing.prg: File not found\n"},
        TBadInputCase{{"render", "--every", "2", "--out", "x.png", Hunter},
                      2,
                      "kvirlan-arena: --every applies only to --frames"},
        TBadInputCase{{"render", "--idle", "--frames", "dir"},
                      2,
                      "kvirlan-arena: --frames applies only to a rendered game"},
        TBadInputCase{{"render", "--tournament", "--frames", "dir", Hunter, Guard},
                      2,
                      "kvirlan-arena: --frames applies only to a rendered game"},
        TBadInputCase{{"render", "--frames=", Hunter}, 2, "kvirlan-arena: --frames needs a value"},
        TBadInputCase{
            {"render", "--frames", "", Hunter}, 2, "kvirlan-arena: --frames needs a value"},
        TBadInputCase{{"render", "--out", "", Hunter}, 2, "kvirlan-arena: --out needs a value"},
        TBadInputCase{{"render", "--frames", "dir", "--every", "0", Hunter},
                      2,
                      "kvirlan-arena: --every: \"0\""},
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
    // Permission bits do not stop root from reading, so under root the run would succeed and the
    // test would fail for no good reason.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const std::string Path = TemporaryPath(".prg");
    { std::ofstream(Path) << "Locked\njmp 0\n"; }
    // Done after the file is written and closed, because with no permissions left it could not be
    // opened for writing either.
    chmod(Path.c_str(), 0);
    const TArenaRun Run = RunArena({"run", Path});
    std::remove(Path.c_str());
    EXPECT_EQ(Run.Status, 1);
    // "kvirlan-arena: " has 15 characters and the colon and blank after the path are 2 more. The
    // reason that follows is not compared.
    EXPECT_EQ(Run.Err.substr(0, 15 + Path.size() + 2), "kvirlan-arena: " + Path + ": ");
}

TEST(ArenaHelp, HelpAndVersionExitZero) {
    // The first element is spelt out as a vector because the type of the whole list is deduced
    // from it; the bare braces after it could not supply one.
    for (const std::vector<std::string>& Args :
         {std::vector<std::string>{"--help"}, {"run", "--help"}, {"--version"}}) {
        const TArenaRun Run = RunArena(Args);
        EXPECT_EQ(Run.Status, 0);
        EXPECT_NE(Run.Out, "");
    }
}

// --- check -------------------------------------------------------------

TEST(ArenaCheck, CleanProgramsGiveNoWarningAndStatusZero) {
    // The odd name belongs to the clean programs: a quote, a control character or a byte without a
    // character in the name is no mistake in the eyes of check.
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
    // Each "fixtures/" of 9 characters is replaced by the real folder, and the search goes on
    // behind the inserted text. That step is needed because the real path may itself contain
    // "fixtures/", which would otherwise be found and replaced again without end.
    for (std::size_t At = 0; (At = Expected.find("fixtures/", At)) != std::string::npos;
         At += Folder.size())
        Expected.replace(At, 9, Folder);
    EXPECT_EQ(Run.Out, Expected);
}

TEST(ArenaCheck, GoesOnAfterAFileThatCannotBeRead) {
    // The missing file comes first, so the warning about the empty one can only appear if check
    // carries on. The failure goes to stderr and the findings to stdout.
    const TArenaRun Run = RunArena({"check", "missing.prg", Hunter, Fixture("empty.prg")});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Err, "kvirlan-arena: missing.prg: File not found\n");
    EXPECT_EQ(Run.Out, Fixture("empty.prg") +
                           ":1: warning: the file is empty: the program has no lines and "
                           "its process stalls at once\n");
}

TEST(ArenaCheck, TakesMoreThanFifteenFiles) {
    // Twenty files are more than a game takes, but check reads each by itself and has no use for
    // that limit.
    std::vector<std::string> Args = {"check"};
    for (int i = 0; i < 20; ++i)
        Args.push_back(Hunter);
    EXPECT_EQ(RunArena(Args).Status, 0);
}

// --- render ------------------------------------------------------------

#ifdef KVIRLAN_ARENA_RENDER
// Width and height from a PNG file's header.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& Bytes) {
    // Reads four bytes as a big-endian number, as PNG stores them. The cast to unsigned char
    // matters: where char is signed, a byte such as CE would be widened with ones and spoil the
    // higher bits. For 718 the bytes are 00 00 02 CE.
    auto Word = [&](std::size_t At) {
        std::uint32_t Value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            Value = Value << 8 | static_cast<unsigned char>(Bytes.at(At + i));
        return Value;
    };
    // A PNG starts with 8 signature bytes, then the length and the type of the header chunk with 4
    // bytes each. The width therefore begins at offset 16 and the height at 20.
    return {Word(16), Word(20)};
}

// The signature of a PNG file's picture: its size and every pixel's colour,
// hashed, so that two files compare by what they show.
std::string PixelSignature(const std::string& Path) {
    QImage Picture(QString::fromLocal8Bit(Path.c_str()));
    // An unreadable picture gives a text that matches no signature, and the failure message then
    // names the file.
    if (Picture.isNull())
        return "no picture in " + Path;
    // Brings every picture to the same pixel format first, so that a palette or another bit depth
    // in the file makes no difference to the signature.
    Picture = Picture.convertToFormat(QImage::Format_RGB32);
    // The size goes in front of the pixels, because the same run of colours could otherwise come
    // from two shapes, such as 2x3 and 3x2.
    std::string Pixels = std::to_string(Picture.width()) + "x" + std::to_string(Picture.height());
    for (int y = 0; y < Picture.height(); ++y)
        for (int x = 0; x < Picture.width(); ++x) {
            const QRgb P = Picture.pixel(x, y);
            Pixels += {static_cast<char>(qRed(P)), static_cast<char>(qGreen(P)),
                       static_cast<char>(qBlue(P))};
        }
    return Signature(Pixels);
}

struct TRenderCase {
    std::vector<std::string> Args;
    std::string Signature; // of the picture's pixels
};

void PrintTo(const TRenderCase& Case, std::ostream* Out) {
    *Out << Described(Case.Args);
}

class ArenaRender : public ::testing::TestWithParam<TRenderCase> {};

// The pictures are the window's: a change of the drawing shows as a changed
// signature. If it is meant, look at the picture, convince yourself it is
// right, and put the new number here.
TEST_P(ArenaRender, WritesAPngOfTheWindowPicture) {
    const std::string Out = TemporaryPath(".png");
    std::vector<std::string> Args = {"render", "--out", Out};
    Args.insert(Args.end(), GetParam().Args.begin(), GetParam().Args.end());
    const TArenaRun Run = RunArena(Args);
    // The file is read twice, as bytes for the header and as a picture for the pixels, and removed
    // before the first ASSERT can leave the test.
    const std::string Bytes = ReadWholeFile(Out);
    const std::string Pixels = PixelSignature(Out);
    std::remove(Out.c_str());
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Err, "");
    // PngSize reads up to byte 23, so a shorter file has to be turned away first.
    ASSERT_GE(Bytes.size(), 24u);
    EXPECT_EQ(Bytes.substr(0, 8), "\x89PNG\r\n\x1A\n");
    // The size is the same for all cases: neither the small field nor the idle or tournament mode
    // changes the picture's dimensions.
    EXPECT_EQ(PngSize(Bytes), (std::pair<std::uint32_t, std::uint32_t>{718, 534}));
    EXPECT_EQ(Pixels, GetParam().Signature);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ArenaRender,
    ::testing::Values(
        TRenderCase{{"--seed", "3", "--cycles", "40", Hunter, Breeder}, "0xc5ddab9b54135f5a"},
        TRenderCase{{"--idle"}, "0xb37bcdd0aa181a0e"},
        TRenderCase{{"--idle", "--small", Hunter}, "0x710100f3421d497c"},
        // The tournament's panel and counters show the cycles it reached.
        TRenderCase{{"--tournament", "--seed", "2", "--small", Hunter, Guard},
                    "0x53911eb7dce762c5"},
        TRenderCase{{"--seed", "2", "--small", Hunter, Guard, Spinner}, "0x9472a0d53e7c85c6"}));

TEST(ArenaRenderFailure, UnwritablePngIsReported) {
    const TArenaRun Run = RunArena({"render", "--idle", "--out", "/nonexistent-folder/x.png"});
    EXPECT_EQ(Run.Status, 1);
    // 42 is the length of this expected start: 15 for the tool's name, 25 for the path and 2 for
    // the colon and blank.
    EXPECT_EQ(Run.Err.substr(0, 42), "kvirlan-arena: /nonexistent-folder/x.png: ");
}

TEST(ArenaRenderFailure, FramesInAPlaceWhereNoFolderCanBeIsReported) {
    // An ordinary file takes the place of the parent folder, so no folder can be created beneath
    // it, whoever runs the test.
    const std::string File = TemporaryPath(".prg");
    { std::ofstream(File) << "not a folder\n"; }
    const TArenaRun Run = RunArena({"render", "--frames", File + "/frames", "--seed", "1", Hunter});
    std::remove(File.c_str());
    EXPECT_EQ(Run.Status, 1);
    // The 9 covers "/frames: ", which follows the file's path.
    EXPECT_EQ(Run.Err.substr(0, 15 + File.size() + 9), "kvirlan-arena: " + File + "/frames: ");

    // A symbolic link that leads nowhere is told as one.
    const std::string Link = TemporaryPath(".frames");
    std::filesystem::create_symlink(Link + ".nowhere", Link);
    const TArenaRun Dangling = RunArena({"render", "--frames", Link, "--seed", "1", Hunter});
    // Removes the link itself and not what it points to, so it works although the target does not
    // exist.
    std::remove(Link.c_str());
    EXPECT_EQ(Dangling.Status, 1);
    EXPECT_EQ(Dangling.Err, "kvirlan-arena: " + Link + ": a symbolic link to " + Link +
                                ".nowhere, which does not exist\n");
    // The tool must not have followed the link and created the folder at its far end.
    EXPECT_FALSE(std::filesystem::exists(Link + ".nowhere"));
}

struct TFramesCase {
    std::vector<std::string> Game;
    const char* Every;
    // The position in this list is the frame's number in its file name, so the list also tells how
    // many files to expect.
    std::vector<int> FrameCycles; // the cycle of every frame
};

void PrintTo(const TFramesCase& Case, std::ostream* Out) {
    *Out << Described(Case.Game) << " every " << Case.Every;
}

class ArenaRenderFrames : public ::testing::TestWithParam<TFramesCase> {};

// A frame is the picture that render draws after as many cycles; the first
// is the start of the game (--cycles 0), the last render's picture of the
// whole game.
TEST_P(ArenaRenderFrames, WritesTheStartThePictureAfterEveryKthCycleAndTheFinalOne) {
    const TFramesCase& Case = GetParam();
    const std::string Folder = TemporaryPath("-frames");
    const std::string Final = TemporaryPath(".png");
    std::vector<std::string> Args = {"render",   "--frames", Folder, "--every",
                                     Case.Every, "--out",    Final};
    Args.insert(Args.end(), Case.Game.begin(), Case.Game.end());
    const TArenaRun Run = RunArena(Args);
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(Run.Err, "");

    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
        Names.push_back(Entry.path().filename().string());
    // A directory is listed in no particular order. Sorting by text gives the order of the frames,
    // because the numbers are padded with zeros to six digits.
    std::sort(Names.begin(), Names.end());
    std::vector<std::string> Expected;
    for (std::size_t n = 0; n < Case.FrameCycles.size(); ++n) {
        char Name[32];
        // The name carries the number of the frame and not its cycle: at an interval of 7, cycle 7
        // is in frame-000001.png and cycle 14 in frame-000002.png.
        std::snprintf(Name, sizeof Name, "frame-%06zu.png", n);
        Expected.push_back(Name);
    }
    // Comparing all names also finds a file too many, such as a second picture of the final state.
    EXPECT_EQ(Names, Expected);
    // Has to come before the loop below, which reuses the path in Final for its own pictures.
    EXPECT_EQ(PixelSignature(Folder + "/" + Expected.back()), PixelSignature(Final));
    // The start and a frame in the middle are the pictures of games that
    // stop there.
    for (std::size_t n = 0; n < 2 && n + 1 < Case.FrameCycles.size(); ++n) {
        // Draws the same game again but stops at the frame's cycle. The loop leaves out the last
        // frame, which was compared above, so a game with a single frame does not enter it.
        std::vector<std::string> Shorter = {"render", "--out", Final};
        Shorter.insert(Shorter.end(), Case.Game.begin(), Case.Game.end());
        // If the case already has --cycles, the value after it is replaced, so that the option
        // stands there once; otherwise it is appended. In the first case 40 becomes 0 and then 7.
        const auto Cycles = std::find(Shorter.begin(), Shorter.end(), "--cycles");
        if (Cycles == Shorter.end())
            Shorter.insert(Shorter.end(), {"--cycles", std::to_string(Case.FrameCycles[n])});
        else
            Cycles[1] = std::to_string(Case.FrameCycles[n]);
        ASSERT_EQ(RunArena(Shorter).Status, 0);
        EXPECT_EQ(PixelSignature(Folder + "/" + Expected[n]), PixelSignature(Final)) << n;
    }
    // The frames' folder was created by the tool, and remove_all is needed because it is not
    // empty.
    std::filesystem::remove_all(Folder);
    std::remove(Final.c_str());
}

// An interval of 7 does not divide 40, so the final state adds a frame of its own after 35. With
// 30 cycles and an interval of 10, cycle 30 is both a multiple and the end and gets one frame.
INSTANTIATE_TEST_SUITE_P(
    Table, ArenaRenderFrames,
    ::testing::Values(TFramesCase{{"--seed", "3", "--cycles", "40", Hunter, Breeder},
                                  "7",
                                  {0, 7, 14, 21, 28, 35, 40}},
                      TFramesCase{{"--seed", "3", "--cycles", "30", "--small", Hunter, Breeder},
                                  "10",
                                  {0, 10, 20, 30}},
                      // A game of no cycle ends where it starts: one frame.
                      TFramesCase{{"--seed", "3", "--cycles", "0", Hunter, Breeder}, "1", {0}},
                      TFramesCase{{"--seed", "3", "--cycles", "1", Hunter, Breeder}, "1", {0, 1}},
                      // The hunter wins in cycle 1918, which ends the game.
                      TFramesCase{{"--seed", "2", "--small", Hunter, Guard, Spinner},
                                  "500",
                                  {0, 500, 1000, 1500, 1918}}));
#endif

// --- games seeded from the clock ----------------------------------------

struct TClockSeedCase {
    std::vector<std::string> Args; // without --seed
};

void PrintTo(const TClockSeedCase& Case, std::ostream* Out) {
    *Out << Described(Case.Args);
}

class ArenaClockSeed : public ::testing::TestWithParam<TClockSeedCase> {};

// Without --seed a game tells the seed it took, and --seed with that number
// plays the same game again (and tells nothing).
TEST_P(ArenaClockSeed, GameTellsItsSeedAndReplaysWithIt) {
    const TArenaRun Run = RunArena(GetParam().Args);
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    // The match refers to positions inside Run.Err and does not copy them, so Run has to stay
    // alive and unchanged until the seed has been read.
    std::smatch Seed;
    // regex_match has to cover all of stderr, so a progress bar or a second message beside the
    // seed would fail here.
    ASSERT_TRUE(std::regex_match(Run.Err, Seed, std::regex("seed: ([0-9]+)\n"))) << Run.Err;
    std::vector<std::string> Again = GetParam().Args;
    // The seed is appended behind the files, which works because options may follow them.
    Again.insert(Again.end(), {"--seed", Seed[1].str()});
    const TArenaRun Replay = RunArena(Again);
    EXPECT_EQ(Replay.Err, "");
    EXPECT_EQ(Replay.Out, Run.Out);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ArenaClockSeed,
    ::testing::Values(TClockSeedCase{{"run", "--cycles", "300", Hunter, Breeder, Guard}},
                      TClockSeedCase{{"show", "--cycles", "60", "--small", Hunter, Breeder}},
                      TClockSeedCase{{"trace", "--cycles", "40", "--small", Hunter, Breeder}},
                      TClockSeedCase{{"tournament", "--rounds", "3", "--small", Hunter, Guard}},
                      TClockSeedCase{
                          {"hill", "--rounds", "2", "--small", Hunter, Guard, Spinner}}));

#ifdef KVIRLAN_ARENA_RENDER
TEST(ArenaClockSeedRender, PictureTellsItsSeedAndReplaysWithIt) {
    // The form with "=" keeps option and value in one string, so that both modes fit the same
    // place in the argument list.
    for (const char* Mode : {"--cycles=200", "--tournament"}) {
        const std::string First = TemporaryPath(".png"), Second = TemporaryPath(".png");
        const TArenaRun Run = RunArena({"render", Mode, "--small", "--out", First, Hunter, Guard});
        std::smatch Seed;
        ASSERT_TRUE(std::regex_match(Run.Err, Seed, std::regex("seed: ([0-9]+)\n"))) << Run.Err;
        const TArenaRun Replay = RunArena(
            {"render", Mode, "--small", "--seed", Seed[1].str(), "--out", Second, Hunter, Guard});
        EXPECT_EQ(Replay.Err, "");
        // Compares what the pictures show and not the bytes of the files.
        EXPECT_EQ(PixelSignature(First), PixelSignature(Second)) << Mode;
        std::remove(First.c_str());
        std::remove(Second.c_str());
    }
    // A picture without a game takes no seed.
    const std::string Idle = TemporaryPath(".png");
    // Nothing is played with --idle, even when a program is given, so there is no seed to report
    // and stderr stays empty.
    EXPECT_EQ(RunArena({"render", "--idle", "--out", Idle, Hunter}).Err, "");
    std::remove(Idle.c_str());
}
#endif

// --- the golden games --------------------------------------------------

// Fixed programs, seed and cycle bound; the signature is the FNV-1a hash of
// the run's output. A change in the engine's behaviour shows as a changed
// number: if the change is meant, read the new output, convince yourself it
// is right, and put the new number here. The games run in the fixtures'
// folder, so that an output that names its files names them the same in
// every checkout.
struct TGoldenCase {
    // The fixtures are named without a folder, which requires the run to start inside theirs.
    std::vector<std::string> Args;
    std::string Signature;
};

void PrintTo(const TGoldenCase& Case, std::ostream* Out) {
    *Out << Described(Case.Args);
}

class ArenaGoldenGame : public ::testing::TestWithParam<TGoldenCase> {};

TEST_P(ArenaGoldenGame, FinalStateKeepsItsSignature) {
    TRunLimits InFixtures;
    InFixtures.Folder = KVIRLAN_ARENA_FIXTURES;
    const TArenaRun Run = RunArenaLimited(GetParam().Args, InFixtures);
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    // The hash covers the entire stdout, so a single changed character, the final newline
    // included, gives another number. As a hash says nothing about what changed, the first 400
    // bytes of the output are shown.
    EXPECT_EQ(Signature(Run.Out), GetParam().Signature) << Run.Out.substr(0, 400);
}

INSTANTIATE_TEST_SUITE_P(Signatures, ArenaGoldenGame,
                         ::testing::Values(
                             // The hunter wins in cycle 1918.
                             TGoldenCase{{"run", "--seed", "2", "--small", "randomhunter.prg",
                                          "guard.prg", "idlespinner.prg"},
                                         "0x1c36be14e6416658"},
                             // The breeder fills the large field around the others.
                             TGoldenCase{{"run", "--seed", "7", "--cycles", "300",
                                          "randomhunter.prg", "spiralbreeder.prg", "guard.prg"},
                                         "0x8a5c4127bcfbc0f1"},
                             TGoldenCase{{"tournament", "--seed", "1", "--rounds", "40", "--json",
                                          "--small", "randomhunter.prg", "guard.prg",
                                          "idlespinner.prg"},
                                         "0x3511096d81b3ec7a"}));

} // namespace
} // namespace kvirlan::tests
