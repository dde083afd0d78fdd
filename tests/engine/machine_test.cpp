#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "engine/loader.h"
#include "engine/machine.h"
#include "engine/random.h"
#include "engine/rules.h"
#include "tests/support/fixtures.h"

namespace kvirlan {
namespace {

using tests::AddProgram;
using tests::NewState;
using tests::PlaceProcess;

// The example from the rules: a three-line program that keeps creating
// copies of itself to the right and, once turned, below.
TEST(Machine, CrtExampleFourCycles) {
    auto S = NewState();
    AddProgram(*S, "breeder", {"crt 0,2", "trn 1", "jmp -2"});
    TCell& P = PlaceProcess(*S, 10, 10, 1, DirRight);

    struct TExpect {
        int Count, MaxGeneration;
    };
    const TExpect After[] = {{2, 2}, {3, 3}, {4, 4}, {6, 5}};
    for (const TExpect& E : After) {
        SweepField(*S);
        EXPECT_EQ(S->ProcessCount[1], E.Count);
        EXPECT_EQ(S->Programs[1].MaxGeneration, E.MaxGeneration);
    }
    // P is back on line 2 after its second "crt", facing down.
    EXPECT_EQ(P.IP, 2);
    EXPECT_EQ(P.Dir, DirDown);
    for (int x = 11; x <= 14; ++x) {
        const TCell& Q = S->Field[x][10];
        ASSERT_FALSE(Q.Free) << x;
        EXPECT_EQ(Q.Generation, x - 9);
        EXPECT_EQ(S->Field.CodeOf(Q)[3], S->Field.CodeOf(P)[3]);
    }
    EXPECT_EQ(S->Field[11][10].IP, 1); // Q1 jumped back
    EXPECT_EQ(S->Field[11][10].Dir, DirDown);
    EXPECT_EQ(S->Field[12][10].IP, 3); // Q2 turned
    EXPECT_EQ(S->Field[14][10].IP, 1); // Q4 has not acted yet
    const TCell& R1 = S->Field[10][11];
    ASSERT_FALSE(R1.Free);
    EXPECT_EQ(R1.Generation, 2);
    EXPECT_EQ(R1.Dir, DirDown);
    EXPECT_EQ(R1.IP, 1);
    EXPECT_TRUE(S->Field[15][10].Free);
}

// One process alone on the field executes one instruction per sweep.
struct TSingleCase {
    std::string_view Name;
    std::vector<std::string_view> Code;
    std::map<int, int> Regs; // registers before the first sweep
    int Sweeps;
    int IP;
    // Names just the registers that change; the test holds the rest to their starting values.
    std::map<int, int> RegsAfter;
    int Dir = DirRight;
    int DirAfter = DirRight;
};
// googletest finds this function through the argument's namespace and prints the case by name
// instead of dumping the bytes of the struct.
void PrintTo(const TSingleCase& C, std::ostream* Os) {
    *Os << "\"" << C.Name << "\"";
}

class SingleProcessTest : public ::testing::TestWithParam<TSingleCase> {};

TEST_P(SingleProcessTest, Executes) {
    const TSingleCase& C = GetParam();
    auto S = NewState();
    TProgramText Text;
    for (auto L : C.Code)
        Text.Lines.emplace_back(L);
    StoreProgram(*S, Text);
    TCell& P = PlaceProcess(*S, 20, 20, 1, C.Dir);
    for (auto [r, v] : C.Regs)
        P.Prog.Regs[r] = static_cast<std::uint8_t>(v);
    // Copied after the starting values are set and then overlaid with RegsAfter, so a stray write
    // fails too. For "set #3,7" with register 3 at 5, register 5 must become 7 and register 3 must
    // still be 5.
    TRegisters Expected = P.Prog.Regs;
    for (auto [r, v] : C.RegsAfter)
        Expected[r] = static_cast<std::uint8_t>(v);
    for (int i = 0; i < C.Sweeps; ++i)
        SweepField(*S);
    EXPECT_EQ(P.IP, C.IP);
    EXPECT_EQ(P.Dir, C.DirAfter);
    EXPECT_EQ(P.Prog.Regs, Expected);
    EXPECT_EQ(S->ProcessCount[1], 1);
}

INSTANTIATE_TEST_SUITE_P(
    Instructions, SingleProcessTest,
    ::testing::Values(
        TSingleCase{"JmpZeroForever", {"jmp 0"}, {}, 5, 1, {}},
        TSingleCase{"JmpForward", {"jmp 3"}, {}, 1, 4, {}},
        TSingleCase{"JmpBackWraps", {"jmp -1"}, {}, 1, 0, {}},
        TSingleCase{"CmpEqual", {"cmp 7,7"}, {}, 1, 2, {}},
        TSingleCase{"CmpEqualAsBytes", {"cmp 200,-56"}, {}, 1, 2, {}},
        TSingleCase{"CmpUnequalSkips", {"cmp 1,2"}, {}, 1, 3, {}},
        TSingleCase{"CmpRegisters", {"cmp #1,#2"}, {{1, 9}, {2, 9}}, 1, 2, {}},
        TSingleCase{"TrnClockwise", {"trn 1"}, {}, 1, 2, {}, DirDown, DirLeft},
        TSingleCase{"TrnCounterClockwise", {"trn 0"}, {}, 1, 2, {}, DirLeft, DirDown},
        TSingleCase{"TrnOtherNoTurn", {"trn 2", "trn -1"}, {}, 2, 3, {}, DirUp, DirUp},
        TSingleCase{"Set", {"set 5,7"}, {}, 1, 2, {{5, 7}}},
        TSingleCase{"SetIndirectTarget", {"set #3,7"}, {{3, 5}}, 1, 2, {{5, 7}}},
        TSingleCase{"SetIndirectValue", {"set 4,#12"}, {{12, 77}}, 1, 2, {{4, 77}}},
        TSingleCase{"AddWraps", {"add 1,100"}, {{1, 200}}, 1, 2, {{1, 44}}},
        TSingleCase{"JmpIndirect", {"jmp #2"}, {{2, 3}}, 1, 4, {}},
        TSingleCase{
            "RndRangeZero", {"rnd 2,0", "rnd 3,1"}, {{2, 9}, {3, 9}}, 2, 3, {{2, 0}, {3, 0}}},
        TSingleCase{"ScnFree", {"scn 5,5"}, {{1, 9}}, 1, 2, {{1, 0}}},
        // Not one of the ten mnemonics: the process stalls without advancing.
        TSingleCase{"StallCapitals", {"MOV"}, {}, 3, 1, {}},
        TSingleCase{"StallEmpty", {""}, {}, 3, 1, {}},
        TSingleCase{"StallShort", {"mo"}, {}, 3, 1, {}},
        TSingleCase{"StallLeadingBlank", {" mov"}, {}, 3, 1, {}},
        TSingleCase{"RunsIntoEmptyLine", {"set 1,1", "add 1,1"}, {}, 5, 3, {{1, 2}}},
        // Register numbers outside 1..12 read as 0 and are never written.
        TSingleCase{"WriteRegisterOutOfRange", {"set 13,5", "set 0,5", "add -1,5"}, {}, 3, 4, {}},
        TSingleCase{"ReadRegisterOutOfRange", {"set 1,#13"}, {{1, 9}}, 1, 2, {{1, 0}}},
        TSingleCase{"IndirectThroughOutOfRange", {"set #-5,4"}, {}, 1, 2, {}},
        // An IP outside 1..100 fetches an empty instruction: the process stalls.
        TSingleCase{"IpZeroStalls", {"jmp -1"}, {}, 4, 0, {}},
        TSingleCase{"IpPastHundredStalls", {"jmp 120"}, {}, 4, 121, {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The machine executes the rules that the checker and the tracer explain
// (engine/rules.h), for every operand value: one process, one sweep.
TEST(Machine, ExecutesTheRulesFunctions) {
    auto After = [](const std::string& Line, int Dir, int Regs1 = 0) {
        auto S = NewState();
        AddProgram(*S, "rule", {"set 1,0", Line});
        TCell& P = PlaceProcess(*S, 5, 5, 1, Dir);
        P.IP = 2;
        P.Prog.Regs[1] = static_cast<std::uint8_t>(Regs1);
        SweepField(*S);
        return P;
    };
    for (int Value = -128; Value <= 127; ++Value) {
        const auto V = static_cast<std::int8_t>(Value);
        const std::string N = std::to_string(Value);
        for (std::uint8_t Dir = DirLeft; Dir <= DirDown; ++Dir) {
            const std::uint8_t Turned = After("trn " + N, Dir).Dir;
            EXPECT_EQ(Turned, TurnedDir(Dir, V)) << N;
            EXPECT_EQ(Turned != Dir, Turns(V)) << N;
        }
        EXPECT_EQ(After("jmp " + N, DirUp).IP, JumpLine(2, V)) << N;
        EXPECT_EQ(After("cmp #1," + N, DirUp, 7).IP, CompareLine(2, CompareEqual(7, V))) << N;
    }
    // A child's lines are the slice's, counted from the "crt" line.
    for (const auto& [A, B] : {std::pair{0, 2}, {-1, 0}, {1, 0}, {-2, 1}}) {
        auto S = NewState();
        AddProgram(*S, "parent", {"set 1,1", "set 1,2", "crt 0,0", "set 1,4"});
        S->Programs[1].Code[3].A = static_cast<std::int8_t>(A);
        S->Programs[1].Code[3].B = static_cast<std::int8_t>(B);
        TCell& P = PlaceProcess(*S, 5, 5, 1, DirRight);
        P.IP = 3;
        SweepField(*S);
        const TSlice Slice =
            CreatedSlice(3, static_cast<std::int8_t>(A), static_cast<std::int8_t>(B));
        const TCell& Child = S->Field[6][5];
        ASSERT_FALSE(Child.Free);
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(S->Field.CodeOf(Child)[n],
                      n <= Slice.Kept ? S->Field.CodeOf(P)[Slice.First + n - 1] : TInstruction{})
                << A << "," << B << " line " << n;
    }
}

// What "rnd A,B" can give, as the checker and the tracer tell it
// (RandomValues), is what the machine gives: for every B, thousands of
// draws reach the lowest and the highest value and nothing beyond.
TEST(Machine, RndGivesExactlyItsRange) {
    for (int Value = -128; Value <= 127; ++Value) {
        auto S = NewState();
        AddProgram(*S, "draw", {"rnd 3," + std::to_string(Value), "jmp -1"});
        TCell& P = PlaceProcess(*S, 5, 5, 1, DirUp);
        // The multiplier is odd, so modulo 2^32 each value starts the generator from a different
        // state, and the same one in each run.
        S->RandomSeed = static_cast<std::uint32_t>(Value) * 2654435761u;
        // Starting from the opposite ends of a byte lets the first draw set both bounds.
        int Low = 255, High = 0;
        for (int Draw = 0; Draw < 4096; ++Draw) {
            SweepField(*S);
            Low = std::min(Low, int{P.Prog.Regs[3]});
            High = std::max(High, int{P.Prog.Regs[3]});
            // Executes the "jmp -1" that returns to the "rnd", so one draw costs two sweeps.
            SweepField(*S);
        }
        const TValueRange Told = RandomValues(static_cast<std::int8_t>(Value));
        EXPECT_EQ(std::pair(Told.Low, Told.High), std::pair(Low, High)) << "rnd 3," << Value;
    }
}

TEST(Machine, StalledProcessKeepsDoneClear) {
    auto S = NewState();
    AddProgram(*S, "stall", {"Mov"});
    TCell& P = PlaceProcess(*S, 5, 5, 1, DirRight);
    SweepField(*S);
    // Executing an instruction sets Done; a line that is no instruction must leave the mark alone.
    EXPECT_FALSE(P.Done);
    EXPECT_EQ(P.IP, 1);
}

TEST(Machine, RndAdvancesGeneratorOncePerExecution) {
    // The generator must step even when the draw has no visible effect: ranges 0 and 1 give
    // nothing but 0, and registers 13 and 20 do not exist. A skipped step would shift the later
    // draws of a game.
    for (std::string_view Line : {"rnd 1,0", "rnd 1,1", "rnd 1,-1", "rnd 13,10", "rnd #20,5"}) {
        auto S = NewState();
        AddProgram(*S, "r", {Line});
        PlaceProcess(*S, 5, 5, 1, DirRight);
        S->RandomSeed = 77;
        SweepField(*S);
        // Unsigned arithmetic wraps as the generator's state does: 77 * 134775813 + 1 =
        // 10377737602, which leaves 1787803010 modulo 2^32.
        EXPECT_EQ(S->RandomSeed, 77u * 134775813u + 1u) << Line;
    }
}

TEST(Machine, RndNegativeRangeIsWideUnsigned) {
    auto S = NewState();
    AddProgram(*S, "r", {"rnd 4,-1", "rnd 5,100"});
    TCell& P = PlaceProcess(*S, 5, 5, 1, DirRight);
    S->RandomSeed = 1000;
    // A second state with the same seed serves as the reference generator. Its calls must come in
    // program order, the wide range first, since each one advances the seed.
    auto Copy = NewState();
    Copy->RandomSeed = 1000;
    // The operand -1 widens to the range 2^32 - 1, and the result is cut to a byte. Seed 1000
    // steps to 1631826825, the draw is 1631826824, and its low byte is 136.
    const std::uint8_t Wide = static_cast<std::uint8_t>(GameRandom(*Copy, 0xFFFFFFFFu));
    const std::uint8_t Small = static_cast<std::uint8_t>(GameRandom(*Copy, 100));
    SweepField(*S);
    SweepField(*S);
    EXPECT_EQ(P.Prog.Regs[4], Wide);
    EXPECT_EQ(P.Prog.Regs[5], Small);
    EXPECT_LT(P.Prog.Regs[5], 100);
}

TEST(Machine, MoveCopiesWholeCellAndLeavesItBehind) {
    auto S = NewState();
    AddProgram(*S, "walker", {"mov", "jmp -1"});
    TCell& From = PlaceProcess(*S, 5, 5, 1, DirRight);
    From.Prog.Regs[7] = 42;
    From.Generation = 9;
    SweepField(*S);
    const TCell& To = S->Field[6][5];
    EXPECT_FALSE(To.Free);
    EXPECT_TRUE(From.Free);
    TCell Left = From;
    Left.Free = false;
    // Same owner, direction, registers, IP, Done, generation, and the code,
    // which both share.
    EXPECT_TRUE(SameRecord(Left, To));
    EXPECT_EQ(Left.CodeBlock, To.CodeBlock);
    EXPECT_EQ(S->Field.CodeOf(To), S->Programs[1].Code);
    EXPECT_EQ(To.IP, 2); // moved right into a cell still ahead in the scan, not executed again
    EXPECT_EQ(S->ProcessCount[1], 1);
}

TEST(Machine, MoveDownIsNotExecutedAgainInNextRow) {
    auto S = NewState();
    // The scan reaches row 6 after row 5 and meets the process again. If it acted twice, the
    // second "mov" would take it to (5, 7).
    AddProgram(*S, "faller", {"mov", "mov"});
    PlaceProcess(*S, 5, 5, 1, DirDown);
    SweepField(*S);
    EXPECT_EQ(S->Field[5][6].IP, 2);
    EXPECT_TRUE(S->Field[5][7].Free);
}

TEST(Machine, ScanOrderDecidesContestedCells) {
    auto S = NewState();
    AddProgram(*S, "walker", {"mov"});
    // Two processes go for the free (6, 5): the left one, earlier in the scan, gets it.
    PlaceProcess(*S, 5, 5, 1, DirRight);
    TCell& Right = PlaceProcess(*S, 7, 5, 1, DirLeft);
    // A cell vacated earlier in the sweep can be entered later in it.
    PlaceProcess(*S, 10, 10, 1, DirUp);
    PlaceProcess(*S, 11, 10, 1, DirLeft);
    SweepField(*S);
    EXPECT_FALSE(S->Field[6][5].Free);
    EXPECT_EQ(S->Field[6][5].Dir, DirRight);
    EXPECT_FALSE(Right.Free);
    // A "mov" into an occupied cell leaves the process where it is but still uses up the line.
    EXPECT_EQ(Right.IP, 2);
    EXPECT_FALSE(S->Field[10][9].Free);
    EXPECT_FALSE(S->Field[10][10].Free);
    // The direction tells the newcomer from (11, 10), which faces left, from the process that
    // stood here facing up.
    EXPECT_EQ(S->Field[10][10].Dir, DirLeft);
    EXPECT_TRUE(S->Field[11][10].Free);
}

TEST(Machine, ScanReportsWhatIsAhead) {
    auto S = NewState();
    // "scn" reports in register 1: 0 for a free cell, 1 for a process of the same program, 2 for
    // one of another program. The edge gives 3, as the next test shows.
    AddProgram(*S, "a", {"scn"});
    AddProgram(*S, "b", {"xxx"});
    TCell& Own = PlaceProcess(*S, 5, 5, 1, DirRight);
    PlaceProcess(*S, 6, 5, 1, DirUp);
    TCell& Other = PlaceProcess(*S, 5, 8, 1, DirDown);
    PlaceProcess(*S, 5, 9, 2, DirLeft); // a stalled process counts like any other
    SweepField(*S);
    EXPECT_EQ(Own.Prog.Regs[1], 1);
    // This process faces up, toward the free cell (6, 4).
    EXPECT_EQ(S->Field[6][5].Prog.Regs[1], 0);
    EXPECT_EQ(Other.Prog.Regs[1], 2);
}

TEST(Machine, ScanAndMoveAtTheEdge) {
    auto S = NewState();
    AddProgram(*S, "edge", {"scn", "mov"});
    TCell& P = PlaceProcess(*S, 1, 7, 1, DirLeft);
    SweepField(*S);
    SweepField(*S);
    EXPECT_EQ(P.Prog.Regs[1], 3);
    EXPECT_FALSE(P.Free);
    EXPECT_EQ(P.IP, 3);
}

// A process attacked from behind or from the side is removed; two processes
// face to face cannot kill each other.
TEST(Machine, KillRules) {
    struct TCase {
        int VictimDir;
        int VictimOwner;
        bool Removed;
    };
    for (TCase C : {TCase{DirRight, 2, true}, TCase{DirUp, 2, true}, TCase{DirDown, 2, true},
                    TCase{DirLeft, 2, false}, TCase{DirUp, 1, true}}) {
        auto S = NewState();
        AddProgram(*S, "killer", {"kll"});
        AddProgram(*S, "victim", {"xxx"});
        TCell& K = PlaceProcess(*S, 5, 5, 1, DirRight);
        TCell& V = PlaceProcess(*S, 6, 5, C.VictimOwner, C.VictimDir);
        V.Prog.Regs[3] = 33;
        const TCell Before = V;
        const int Counts = S->ProcessCount[C.VictimOwner];
        SweepField(*S);
        EXPECT_EQ(K.IP, 2);
        EXPECT_EQ(V.Free, C.Removed);
        EXPECT_EQ(S->ProcessCount[C.VictimOwner], Counts - (C.Removed ? 1 : 0));
        TCell After = V;
        After.Free = false;
        // Nothing but Free changes, the code's block included.
        EXPECT_TRUE(SameRecord(After, Before));
        EXPECT_EQ(After.CodeBlock, Before.CodeBlock);
    }
}

TEST(Machine, KillTowardEdgeOrFreeCellOnlyAdvances) {
    auto S = NewState();
    AddProgram(*S, "killer", {"kll", "kll"});
    TCell& AtEdge = PlaceProcess(*S, 1, 1, 1, DirLeft);
    TCell& Open = PlaceProcess(*S, 10, 10, 1, DirDown);
    // Each sweep uses up one "kll": without a target it neither stalls nor changes a count.
    SweepField(*S);
    SweepField(*S);
    EXPECT_EQ(AtEdge.IP, 3);
    EXPECT_EQ(Open.IP, 3);
    EXPECT_EQ(S->ProcessCount[1], 2);
}

// What a child's code holds, by the line of the "crt" and its offsets.
TEST(Machine, CrtSlices) {
    struct TCase {
        int Line;
        std::string Crt;
        int First, Last;
    };
    for (const TCase& C :
         {TCase{1, "crt 0,2", 1, 3}, TCase{4, "crt -3,5", 1, 9}, TCase{5, "crt 1,3", 6, 8}}) {
        auto S = NewState();
        TProgramText Text;
        for (int i = 1; i <= 12; ++i)
            Text.Lines.push_back(i == C.Line ? C.Crt : "set 1," + std::to_string(i));
        StoreProgram(*S, Text);
        TCell& P = PlaceProcess(*S, 5, 5, 1, DirRight);
        P.IP = static_cast<std::uint8_t>(C.Line);
        SweepField(*S);
        const TCell& Child = S->Field[6][5];
        ASSERT_FALSE(Child.Free);
        for (int k = C.First; k <= C.Last; ++k)
            EXPECT_EQ(S->Field.CodeOf(Child)[k - C.First + 1], S->Field.CodeOf(P)[k])
                << C.Crt << " line " << k;
        EXPECT_EQ(S->Field.CodeOf(Child)[C.Last - C.First + 2], TInstruction{}) << C.Crt;
        EXPECT_EQ(Child.IP, 1);
        EXPECT_EQ(Child.Dir, DirRight);
        EXPECT_EQ(Child.Prog.Color, P.Prog.Color);
        EXPECT_EQ(P.IP, C.Line + 1);
    }
}

TEST(Machine, CrtBlockedMakesNoChild) {
    auto S = NewState();
    AddProgram(*S, "p", {"crt 0,0"});
    AddProgram(*S, "wall", {"xxx"});
    // Column 40 is the last one of the large field, so this process faces the edge, while the
    // other faces an occupied cell. Both use up their line without raising a count or the highest
    // generation.
    TCell& AtEdge = PlaceProcess(*S, 40, 3, 1, DirRight);
    TCell& Blocked = PlaceProcess(*S, 5, 5, 1, DirRight);
    PlaceProcess(*S, 6, 5, 2, DirRight);
    SweepField(*S);
    EXPECT_EQ(AtEdge.IP, 2);
    EXPECT_EQ(Blocked.IP, 2);
    EXPECT_EQ(S->ProcessCount[1], 2);
    EXPECT_EQ(S->ProcessCount[2], 1);
    EXPECT_EQ(S->Programs[1].MaxGeneration, 1);
}

TEST(Machine, CrtWithEmptySliceMakesStallingChild) {
    auto S = NewState();
    AddProgram(*S, "p", {"crt 2,1"});
    PlaceProcess(*S, 5, 5, 1, DirDown);
    SweepField(*S);
    const TCell& Child = S->Field[5][6];
    ASSERT_FALSE(Child.Free);
    EXPECT_TRUE(Child.Done);
    EXPECT_EQ(Child.Generation, 2);
    EXPECT_EQ(S->Field.CodeOf(Child)[1], TInstruction{});
    EXPECT_EQ(S->ProcessCount[1], 2);
    EXPECT_EQ(S->Programs[1].MaxGeneration, 2);
    SweepField(*S);
    EXPECT_EQ(Child.IP, 1);
}

// A child finds what the cell's last occupant left: its registers and the
// lines beyond the copied slice.
TEST(Machine, ChildInheritsKilledProcessLeftovers) {
    auto S = NewState();
    AddProgram(*S, "maker", {"kll", "crt 0,0"});
    AddProgram(*S, "victim", {"xxx", "set 1,1", "set 2,2"});
    PlaceProcess(*S, 5, 5, 1, DirRight);
    TCell& V = PlaceProcess(*S, 6, 5, 2, DirUp);
    V.Prog.Regs[4] = 99;
    SweepField(*S);
    ASSERT_TRUE(V.Free);
    SweepField(*S);
    ASSERT_FALSE(V.Free);
    EXPECT_EQ(V.Owner, 1);
    EXPECT_EQ(S->Field.CodeOf(V)[1], ParseInstruction("crt 0,0"));
    EXPECT_EQ(S->Field.CodeOf(V)[2], ParseInstruction("set 1,1"));
    EXPECT_EQ(S->Field.CodeOf(V)[3], ParseInstruction("set 2,2"));
    EXPECT_EQ(V.Prog.Regs[4], 99);
    EXPECT_EQ(V.Prog.Name.View(), "victim");
    EXPECT_EQ(S->ProcessCount[1], 2);
    EXPECT_EQ(S->ProcessCount[2], 0);
}

// Cells share the block of their lines (TField): a process that moves
// shares it with the cell it left, a child that takes all its parent's
// lines shares its parent's, and a child with lines of its own writes them
// into a block of its own, leaving the lines of every other cell as they
// were.
TEST(Machine, CellsShareTheirLinesUntilAChildWritesItsOwn) {
    auto S = NewState();
    AddProgram(*S, "walker", {"mov", "jmp 0"});
    AddProgram(*S, "maker", {"set 1,1", "crt 0,0", "jmp 0"});
    AddProgram(*S, "breeder", {"crt 0,2", "jmp 0"});
    const TCell& Walker = S->Field[6][5];
    PlaceProcess(*S, 5, 5, 1, DirRight);
    PlaceProcess(*S, 5, 4, 2, DirDown); // above the walker, facing its cell
    const TCell& Breeder = PlaceProcess(*S, 20, 20, 3, DirDown);
    SweepField(*S); // the walker moves on, the breeder's child is born
    const TCell& Left = S->Field[5][5];
    EXPECT_EQ(Walker.CodeBlock, Left.CodeBlock);
    const TCell& Bred = S->Field[20][21];
    ASSERT_FALSE(Bred.Free);
    EXPECT_EQ(Bred.CodeBlock, Breeder.CodeBlock);
    SweepField(*S); // the maker's child is born where the walker stood
    const TCell& Made = S->Field[5][5];
    ASSERT_FALSE(Made.Free);
    EXPECT_NE(Made.CodeBlock, Walker.CodeBlock);
    EXPECT_EQ(S->Field.CodeOf(Made)[1], ParseInstruction("crt 0,0"));
    EXPECT_EQ(S->Field.CodeOf(Made)[2], ParseInstruction("jmp 0")); // the walker's line 2
    EXPECT_EQ(S->Field.CodeOf(Walker), S->Programs[1].Code);
    EXPECT_EQ(S->Field.CodeOf(S->Field[5][4]), S->Programs[2].Code);
    EXPECT_EQ(S->Field.CodeOf(Bred), S->Programs[3].Code);
    EXPECT_TRUE(S->Field.BlocksAgree());
}

TEST(Machine, CrtOutsideTheRecordsStaysInside) {
    auto S = NewState();
    TProgramText Text;
    Text.Lines = {"crt -5,2", "set 1,2", "set 1,3"};
    StoreProgram(*S, Text);
    TCell& P = PlaceProcess(*S, 5, 5, 1, DirRight);
    SweepField(*S);
    const TCell& Low = S->Field[6][5];
    // Source lines -4..0 copy as empty lines; lines 1..3 follow them.
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(S->Field.CodeOf(Low)[k], TInstruction{});
    EXPECT_EQ(S->Field.CodeOf(Low)[6], S->Field.CodeOf(P)[1]);
    EXPECT_EQ(S->Field.CodeOf(Low)[8], S->Field.CodeOf(P)[3]);

    // From line 100, lines past 100 copy as empty lines and child lines past
    // 100 are not written.
    auto T = NewState();
    StoreProgram(*T, Text);
    TCell& Q = PlaceProcess(*T, 5, 5, 1, DirDown);
    T->Field.OwnCode(Q)[100] = ParseInstruction("crt 0,127");
    Q.IP = 100;
    T->Field.OwnCode(5, 6)[100] = ParseInstruction("kll");
    SweepField(*T);
    const TCell& High = T->Field[5][6];
    EXPECT_EQ(T->Field.CodeOf(High)[1], T->Field.CodeOf(Q)[100]);
    EXPECT_EQ(T->Field.CodeOf(High)[2], TInstruction{});
    EXPECT_EQ(T->Field.CodeOf(High)[100], TInstruction{});
}

TEST(Machine, MaxGenerationSurvivesItsProcesses) {
    auto S = NewState();
    // The child faces away from its parent, so the parent can kill it.
    AddProgram(*S, "maker", {"crt 0,-1", "kll"});
    PlaceProcess(*S, 5, 5, 1, DirRight);
    SweepField(*S);
    SweepField(*S);
    EXPECT_TRUE(S->Field[6][5].Free);
    EXPECT_EQ(S->ProcessCount[1], 1);
    // The surviving parent is of generation 1; the record keeps the highest generation reached,
    // not the highest still alive.
    EXPECT_EQ(S->Programs[1].MaxGeneration, 2);
}

TEST(Machine, SmallFieldLeavesTheRestAlone) {
    auto S = NewState();
    SetSmallField(*S);
    AddProgram(*S, "walker", {"mov"});
    PlaceProcess(*S, 20, 20, 1, DirRight);
    TCell& Outside = PlaceProcess(*S, 30, 30, 1, DirRight);
    Outside.Done = true;
    const TCell Before = Outside;
    SweepField(*S);
    EXPECT_FALSE(S->Field[20][20].Free); // the edge of the small field
    EXPECT_EQ(S->Field[20][20].IP, 2);
    EXPECT_TRUE(S->Field[21][20].Free);
    EXPECT_TRUE(SameRecord(Outside, Before));
    EXPECT_EQ(Outside.CodeBlock, Before.CodeBlock);
    ClearField(*S);
    EXPECT_TRUE(S->Field[20][20].Free);
    EXPECT_FALSE(Outside.Free);
}

} // namespace
} // namespace kvirlan
