// The trace command: a fixture game told line by line, its filters, and the
// game it plays, which is run's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "cli/game.h"
#include "cli/trace.h"
#include "tests/arena/arena_runner.h"

namespace kvirlan::testing {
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
        {{"spiralbreeder.prg", "mistakes.prg", "randomhunter.prg"}, 5, true, 800, {300, 2}},
        {{"stepper.prg", "edger.prg", "budder.prg", "stuck.prg"}, 32, true, 400, {1, 4}},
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
} // namespace kvirlan::testing
