// The trace command: a fixture game told line by line, its filters, and the
// game it plays, which is run's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "arena/game.h"
#include "cli/trace.h"
#include "engine/loader.h"
#include "tests/arena/arena_runner.h"

namespace kvirlan::tests {
namespace {

// A mover, a killer facing the edge, a process that creates a child, and
// one that stalls on its first line; seed 32 puts them where each shows.
const std::vector<std::string> Fixtures = {Fixture("stepper.prg"), Fixture("edger.prg"),
                                           Fixture("budder.prg"), Fixture("stuck.prg")};

std::vector<std::string> TraceArgs(std::vector<std::string> Options) {
    std::vector<std::string> Args = {"trace", "--seed", "32", "--small", "--cycles", "3"};
    Args.insert(Args.end(), Options.begin(), Options.end());
    Args.insert(Args.end(), Fixtures.begin(), Fixtures.end());
    return Args;
}

const std::string Outcome =
    "after cycle 3: no winner; processes: 1 Stepper 1, 2 Edger 1, 3 Budder 2, 4 Stuck 1";

TEST(ArenaTrace, TellsEveryInstructionOfAFixtureGame) {
    const TArenaRun Run = RunArena(TraceArgs({}));
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(Run.Err, "");
    const std::vector<std::string> Expected = {
        "cycle 1  (10, 1)    2 Edger       line 2    kll        could not kill (the edge)",
        "cycle 1  (1, 12)    1 Stepper     line 2    mov        moved to (1, 13)",
        "cycle 1  (9, 14)    4 Stuck       line 2    MOV 1      stalls for good: \"MOV\" is not "
        "an instruction",
        "cycle 1  (6, 18)    3 Budder      line 2    crt 1,1    created a child at (5, 18) with "
        "line 3, generation 2",
        "cycle 2  (10, 1)    2 Edger       line 3    jmp -1     jumped to line 2",
        "cycle 2  (1, 13)    1 Stepper     line 3    jmp -1     jumped to line 2",
        // The child runs the one line it was given, which was line 3 of its
        // parent and is its own line 2.
        "cycle 2  (5, 18)    3 Budder      line 2    jmp 0      jumped to line 2",
        "cycle 2  (6, 18)    3 Budder      line 3    jmp 0      jumped to line 3",
        "cycle 3  (10, 1)    2 Edger       line 2    kll        could not kill (the edge)",
        "cycle 3  (1, 13)    1 Stepper     line 2    mov        moved to (1, 14)",
        "cycle 3  (5, 18)    3 Budder      line 2    jmp 0      jumped to line 2",
        "cycle 3  (6, 18)    3 Budder      line 3    jmp 0      jumped to line 3",
        Outcome,
    };
    EXPECT_EQ(SplitLines(Run.Out), Expected);
}

// A register operand is told as it named a register before the instruction
// wrote it, and a line past the program's end stalls its process.
TEST(ArenaTrace, TellsRegistersAsTheInstructionNamedThem) {
    const TArenaRun Run = RunArena({"trace", "--seed", "1", "--cycles", "6", "--only", "1",
                                    Fixture("registers.prg"), Fixture("stuck.prg")});
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(
        SplitLines(Run.Out),
        (std::vector<std::string>{
            "cycle 1  (2, 35)    1 Registers   line 2    set 3,3    r3 := 3",
            "cycle 2  (2, 35)    1 Registers   line 3    set #3,5   r3 := 5",
            "cycle 3  (2, 35)    1 Registers   line 4    add #3,-6  r5 := 250",
            "cycle 4  (2, 35)    1 Registers   line 5    rnd 13,4   r13 does not exist: "
            "nothing written",
            "cycle 5  (2, 35)    1 Registers   line 6    cmp #3,0   compared 5 and 0, goes on "
            "at line 8",
            "cycle 6  (2, 35)    1 Registers   line 8    (empty)    stalls for good: the line "
            "is empty",
            "after cycle 6: no winner; processes: 1 Registers 1, 2 Stuck 1"}));
}

// --from and --only choose the lines told, not the game; a stalled process
// is told once, at the first cycle told.
TEST(ArenaTrace, FromAndOnlyChooseTheLinesTold) {
    const std::vector<std::string> All = SplitLines(RunArena(TraceArgs({})).Out);
    std::vector<std::string> BudderFrom2;
    for (const std::string& Line : All)
        if (Line.starts_with("cycle ") && !Line.starts_with("cycle 1 ") &&
            Line.find(" 3 Budder ") != std::string::npos)
            BudderFrom2.push_back(Line);
    BudderFrom2.push_back(Outcome);
    EXPECT_EQ(SplitLines(RunArena(TraceArgs({"--from", "2", "--only", "3"})).Out), BudderFrom2);

    EXPECT_EQ(SplitLines(RunArena(TraceArgs({"--only", "4", "--from=2"})).Out),
              (std::vector<std::string>{"cycle 2  (9, 14)    4 Stuck       line 2    MOV 1      "
                                        "stalls for good: \"MOV\" is not an instruction",
                                        Outcome}));
    EXPECT_EQ(SplitLines(RunArena(TraceArgs({"--from", "4"})).Out),
              std::vector<std::string>{Outcome});
}

// The last line tells what run's state object says.
TEST(ArenaTrace, EndsWhereRunEnds) {
    const std::vector<std::string> Files = {Fixture("randomhunter.prg"), Fixture("guard.prg"),
                                            Fixture("idlespinner.prg")};
    std::vector<std::string> Args = {"--seed", "2", "--small"};
    Args.insert(Args.end(), Files.begin(), Files.end());
    std::vector<std::string> Run = {"run"}, Trace = {"trace"};
    Run.insert(Run.end(), Args.begin(), Args.end());
    Trace.insert(Trace.end(), Args.begin(), Args.end());
    const nlohmann::json State = nlohmann::json::parse(RunArena(Run).Out);
    const std::vector<std::string> Told = SplitLines(RunArena(Trace).Out);
    ASSERT_FALSE(Told.empty());
    std::string Expected = "after cycle " + std::to_string(State["cycle"].get<int>()) + ": ";
    const int Winner = State["winner"];
    Expected += Winner != 0 ? "won by " + std::to_string(Winner) + " " +
                                  State["programs"][Winner - 1]["name"].get<std::string>()
                            : "no winner";
    Expected += "; processes:";
    for (const auto& Program : State["programs"])
        Expected += std::string(Program["slot"] == 1 ? " " : ", ") +
                    std::to_string(Program["slot"].get<int>()) + " " +
                    Program["name"].get<std::string>() + " " +
                    std::to_string(Program["processes"].get<int>());
    EXPECT_EQ(Told.back(), Expected);
    EXPECT_GT(Told.size(), 100u);
}

// --- what a step did, from the machine's report alone -------------------

struct TStepCase {
    const char* What;
    TExecuted Step;
    std::string Told;
};

void PrintTo(const TStepCase& Case, std::ostream* Out) {
    *Out << Case.What;
}

// A step of line n (IP n, file line n + 1) holding Text, as the machine
// reports it; the fields each instruction gives a meaning are set by the
// row.
TExecuted Step(std::uint8_t n, const char* Text, TOutcome Result = TOutcome::Done) {
    TExecuted E;
    E.x = 4;
    E.y = 6;
    E.Owner = 1;
    E.Line = n;
    E.Instruction = ParseInstruction(Text);
    E.Outcome = Result;
    E.A = E.Instruction.A;
    E.B = E.Instruction.B;
    E.NextIP = static_cast<std::uint8_t>(n + 1);
    E.Dir = DirRight;
    E.AheadX = 5;
    E.AheadY = 6;
    return E;
}

TExecuted Turned(const char* Text, std::uint8_t Dir) {
    TExecuted E = Step(1, Text);
    E.Dir = Dir;
    return E;
}

TExecuted Wrote(const char* Text, int Register, bool Written, std::uint8_t Value) {
    TExecuted E = Step(1, Text);
    E.Register = Register;
    E.Written = Written;
    E.Value = Value;
    return E;
}

TExecuted Went(std::uint8_t n, const char* Text, std::int8_t A, std::int8_t B, std::uint8_t Next) {
    TExecuted E = Step(n, Text);
    E.A = A;
    E.B = B;
    E.NextIP = Next;
    return E;
}

TExecuted Killed(std::uint8_t Victim) {
    TExecuted E = Step(1, "kll");
    E.Victim = Victim;
    return E;
}

TExecuted Created(std::uint8_t n, const char* Text, std::int32_t Generation) {
    TExecuted E = Step(n, Text);
    E.Generation = Generation;
    return E;
}

TExecuted Scanned(std::uint8_t Seen) {
    return Wrote("scn", ScanRegister, true, Seen);
}

class ArenaTraceStep : public ::testing::TestWithParam<TStepCase> {};

TEST_P(ArenaTraceStep, TellsWhatTheMachineReported) {
    EXPECT_EQ(DescribeStep(GetParam().Step), GetParam().Told);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArenaTraceStep,
    ::testing::Values(
        TStepCase{"MovMoved", Step(1, "mov"), "moved to (5, 6)"},
        TStepCase{"MovEdge", Step(1, "mov", TOutcome::Edge), "blocked by the edge"},
        TStepCase{"MovOccupied", Step(1, "mov", TOutcome::Occupied),
                  "blocked by a process at (5, 6)"},
        TStepCase{"TrnClockwise", Turned("trn 1", DirDown), "turned, now faces down"},
        TStepCase{"TrnCounterClockwise", Turned("trn 0", DirUp), "turned, now faces up"},
        TStepCase{"TrnNoTurn", Turned("trn 5", DirLeft),
                  "no turn (5 is neither 0 nor 1), still faces left"},
        TStepCase{"TrnNoTurnNegative", Turned("trn -1", DirRight),
                  "no turn (-1 is neither 0 nor 1), still faces right"},
        TStepCase{"Jmp", Went(4, "jmp -2", -2, 0, 2), "jumped to line 3"},
        TStepCase{"Rnd", Wrote("rnd 4,20", 4, true, 17), "r4 := 17"},
        TStepCase{"Set", Wrote("set #2,200", 7, true, 200), "r7 := 200"},
        TStepCase{"Add", Wrote("add 5,-6", 5, true, 250), "r5 := 250"},
        TStepCase{"NoSuchRegister", Wrote("set 13,1", 13, false, 0),
                  "r13 does not exist: nothing written"},
        TStepCase{"CmpEqual", Went(3, "cmp 7,7", 7, 7, 4), "compared 7 and 7, goes on at line 5"},
        TStepCase{"CmpAsEightBits", Went(3, "cmp #3,-1", 5, -1, 5),
                  "compared 5 and 255, goes on at line 6"},
        TStepCase{"KllKilled", Killed(3), "killed program 3's process at (5, 6)"},
        TStepCase{"KllFacesUs", Step(1, "kll", TOutcome::FacesUs),
                  "could not kill (the process at (5, 6) faces us)"},
        TStepCase{"KllFree", Step(1, "kll", TOutcome::Free),
                  "could not kill (the cell (5, 6) is free)"},
        TStepCase{"KllEdge", Step(1, "kll", TOutcome::Edge), "could not kill (the edge)"},
        // The parent's lines 3..8 of the code are its file lines 4..9.
        TStepCase{"CrtSlice", Created(5, "crt -2,3", 4),
                  "created a child at (5, 6) with lines 4..9, generation 4"},
        TStepCase{"CrtOneLine", Created(5, "crt 1,1", 2),
                  "created a child at (5, 6) with line 7, generation 2"},
        TStepCase{"CrtNoLine", Created(5, "crt 3,2", 2),
                  "created a child at (5, 6) with no lines, generation 2"},
        // A child holds 100 lines at most: the first 100 of the slice.
        TStepCase{"CrtLongSlice", Created(10, "crt -5,120", 3),
                  "created a child at (5, 6) with lines 6..105, generation 3"},
        TStepCase{"CrtEdge", Step(1, "crt 0,1", TOutcome::Edge),
                  "could not create a child (the edge)"},
        TStepCase{"CrtOccupied", Step(1, "crt 0,1", TOutcome::Occupied),
                  "could not create a child (a process at (5, 6))"},
        TStepCase{"ScnFree", Scanned(0), "scanned: free, r1 := 0"},
        TStepCase{"ScnOwn", Scanned(1), "scanned: own, r1 := 1"},
        TStepCase{"ScnOther", Scanned(2), "scanned: other, r1 := 2"},
        TStepCase{"ScnEdge", Scanned(3), "scanned: edge, r1 := 3"},
        TStepCase{"StallNoInstruction", Step(2, "MOV 1", TOutcome::Stalled),
                  "stalls for good: \"MOV\" is not an instruction"},
        TStepCase{"StallControlCharacter", Step(2, "m\x1Bv", TOutcome::Stalled),
                  "stalls for good: \"m?v\" is not an instruction"},
        TStepCase{"StallEmpty", Step(2, "", TOutcome::Stalled),
                  "stalls for good: the line is empty"},
        TStepCase{"StallPastTheEnd", Step(101, "", TOutcome::Stalled),
                  "stalls for good: line 102 is past the end of the code (line 101)"},
        TStepCase{"StallOnTheName", Step(0, "", TOutcome::Stalled),
                  "stalls for good: line 1 is the name, not code"}),
    [](const auto& Info) { return std::string(Info.param.What); });

// A stall is told once while its process stays; a kill in its cell makes
// the next stall there another process's, told again.
TEST(ArenaTraceStalls, AreToldOncePerProcess) {
    auto StallAt = [](int x, int y) {
        TExecuted E = Step(2, "MOV", TOutcome::Stalled);
        E.x = x;
        E.y = y;
        return E;
    };
    auto KillOf = [](int x, int y, TOutcome Result) {
        TExecuted E = Step(1, "kll", Result);
        E.AheadX = x;
        E.AheadY = y;
        return E;
    };
    TStallsTold Stalls;
    std::vector<bool> Told;
    auto Hear = [&](const TExecuted& E) {
        Stalls.Hear(E);
        Told.push_back(Stalls.Tell(E));
    };
    Hear(StallAt(3, 4));
    Hear(StallAt(3, 4));
    Hear(StallAt(40, 40));
    Hear(KillOf(3, 4, TOutcome::Done));
    Hear(StallAt(3, 4));
    Hear(KillOf(40, 40, TOutcome::FacesUs));
    Hear(StallAt(40, 40));
    Hear(Step(1, "mov"));
    EXPECT_EQ(Told, (std::vector<bool>{true, false, true, true, true, true, false, true}));
}

// The columns hold whatever the line holds: a mnemonic in Russian letters
// takes three columns on screen like any other.
TEST(ArenaTrace, PadsTheInstructionByTheCharactersShown) {
    const std::string Path = TemporaryPath(".prg");
    { std::ofstream(Path, std::ios::binary) << "Rus\n\xFC\xF9\xEC\n"; }
    const TArenaRun Run = RunArena({"trace", "--seed", "1", "--cycles", "1", Path});
    std::remove(Path.c_str());
    EXPECT_EQ(SplitLines(Run.Out).at(0), "cycle 1  (2, 35)    1 Rus         line 2    ьщм        "
                                         "stalls for good: \"ьщм\" is not an instruction");
}

// The columns stay in place: the cycle as wide as the --cycles bound, the
// instruction as the longest line of the programs; and a mnemonic typed in
// UTF-8 shows as written, not as the three bytes the machine holds.
TEST(ArenaTrace, KeepsItsColumnsAndShowsLinesAsWritten) {
    const std::string Wide = TemporaryPath(".prg"), Russian = TemporaryPath(".prg");
    { std::ofstream(Wide, std::ios::binary) << "Wide\nset 12,-100\njmp -1\n"; }
    { std::ofstream(Russian, std::ios::binary) << "Rus\nьщм 1,2\n"; }
    const TArenaRun Run = RunArena({"trace", "--seed", "32", "--small", "--cycles", "10", "--from",
                                    "9", Wide, Fixture("stepper.prg"), Russian});
    std::remove(Wide.c_str());
    std::remove(Russian.c_str());
    EXPECT_EQ(SplitLines(Run.Out),
              (std::vector<std::string>{
                  "cycle  9  (10, 1)    2 Stepper     line 2    mov          blocked by the edge",
                  "cycle  9  (1, 12)    1 Wide        line 2    set 12,-100  r12 := 156",
                  "cycle  9  (6, 18)    3 Rus         line 2    ьщм 0,2      stalls for good: "
                  "\"ьщм\" is not an instruction",
                  "cycle 10  (10, 1)    2 Stepper     line 3    jmp -1       jumped to line 2",
                  "cycle 10  (1, 12)    1 Wide        line 3    jmp -1       jumped to line 2",
                  "after cycle 10: no winner; processes: 1 Wide 1, 2 Stepper 1, 3 Rus 1"}));
}

// A line that a process holds is looked up among the programs' lines: its
// own program's line first, then any line of that program, then of any
// program that holds the same; the machine's bytes when none does.
TEST(ArenaTraceMnemonics, AreFoundWhereTheLineCameFrom) {
    const std::vector<TProgramText> Sources = {
        {"One", {"jmp 0", "ьщм", "ьщь"}}, // the last two hold the same three bytes
        {"Two", {"лдд 5"}},
    };
    const TWrittenMnemonics Mnemonics(Sources);
    const TInstruction Mov = ParseInstruction("ьщм"), Kll = ParseInstruction("лдд 5");
    EXPECT_EQ(Mnemonics.Of(Mov, 1, 2), "ьщм");
    EXPECT_EQ(Mnemonics.Of(Mov, 1, 3), "ьщь");
    EXPECT_EQ(Mnemonics.Of(Mov, 1, 1), "ьщм");
    EXPECT_EQ(Mnemonics.Of(Kll, 1, 2), "лдд"); // a child's line from another program's cell
    EXPECT_EQ(Mnemonics.Of(ParseInstruction("ддд"), 2, 1), "РґР"); // found nowhere
}

struct TSameGameCase {
    std::vector<std::string> Files;
    std::uint32_t Seed;
    bool Small;
    std::int32_t Cycles;
    TTraceOptions Options;
};

// Traced or not, filtered or not, a game ends in the very same state, every
// cell's every field included.
TEST(ArenaTraceGame, EndsInRunsState) {
    const std::vector<TSameGameCase> Cases = {
        {{"randomhunter.prg", "spiralbreeder.prg", "guard.prg"}, 7, false, 600, {}},
        {{"randomhunter.prg", "guard.prg", "idlespinner.prg"}, 2, true, 50000, {}},
        {{"spiralbreeder.prg", "mistakes.prg", "randomhunter.prg"}, 5, true, 800, {300, 2, {}}},
        {{"stepper.prg", "edger.prg", "budder.prg", "stuck.prg"}, 32, true, 400, {1, 4, {}}},
    };
    for (const TSameGameCase& Case : Cases) {
        std::vector<std::string> Paths;
        for (const std::string& File : Case.Files)
            Paths.push_back(Fixture(File));
        auto Played = std::make_unique<TGameState>(), Traced = std::make_unique<TGameState>();
        for (TGameState* S : {Played.get(), Traced.get()}) {
            if (Case.Small)
                SetSmallField(*S);
            ASSERT_FALSE(LoadPrograms(*S, Paths));
        }
        PlayTimedGame(*Played, Case.Seed, Case.Cycles);
        std::string Text;
        std::size_t Told = 0;
        TraceGame(*Traced, Case.Seed, Case.Cycles, Case.Options, Text, [&](std::string& Piece) {
            Told += Piece.size();
            Piece.clear();
        });
        EXPECT_GT(Told + Text.size(), 0u);
        EXPECT_TRUE(*Played == *Traced) << Case.Files[0] << " seed " << Case.Seed;
    }
}

} // namespace
} // namespace kvirlan::tests
